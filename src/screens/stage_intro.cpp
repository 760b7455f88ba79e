// SPDX-License-Identifier: MIT
#include "screens/stage_intro.h"

#include <string>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

namespace {

// Shows the card before a stage, with its number, its title and the food to eat, until Enter or
// Space is pressed. It reads the shared play and stage_tables, so the stage number and food frame
// must be set before the call.
constexpr float food_image_x = 105;

}  // namespace

void show_stage_intro() {
    // Space still held from leaving the last stage must not skip this one.
    wait_keys_released({key::enter, key::space});
    clear_screen();
    const std::string heading = "STAGE " + std::to_string(play.stage);
    for (;;) {
        // The intro counts anim_tick to 12; play counts it to 14.
        counters.anim_tick = counters.anim_tick % 12 + 1;
        // Reached once in 12 frames, so the bob changes phase at that pace.
        if (counters.anim_tick == 11) counters.bob_phase = advance_phase(counters.bob_phase);
        const int b = bob_offset(counters.bob_phase);

        clear_screen();
        draw_text(centre_text, 38 - b, heading);
        draw_text(centre_text, 68 - b, stage_kind(play.stage).title);
        // The run of spaces leaves room for the food picture at food_image_x; the text is centred,
        // so rewording it shifts the gap.
        draw_text(centre_text, 128 - b, "EAT ALL       TO PASS THE STAGE");
        // food_frame is one higher than the index passed to frame_image.
        draw_image(food_image_x, 122 - b, frame_image(base_sprites, stage_tables.food_frame - 1),
                   DrawMode::transparent);
        present_frame();
        if (key_down(key::enter) || key_down(key::space)) break;
    }
    raise_cue(Cue::menu_select);
    wait_keys_released({key::enter, key::space});
}
