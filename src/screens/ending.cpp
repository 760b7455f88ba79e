// SPDX-License-Identifier: MIT
#include "screens/ending.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/menu_backdrop.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"

namespace {

constexpr std::int32_t slow_speed = 2;
constexpr std::int32_t last_t = 3560;  // the scene ends once t passes it
constexpr std::int32_t belt_shown_after_t = 2299;
constexpr float walk_px_per_frame = 0.8f;
constexpr float hero_start_y = 70.0f;
// Frame indexes of the ending's sprite set.
constexpr std::int32_t standing_frame = 4;
constexpr std::int32_t belt_last_step_frame = 11;
constexpr std::int32_t belt_frame = 12;
constexpr std::int32_t beltless_standing_frame = 16;
constexpr std::int32_t sky_picture_frame = 21;
constexpr std::int32_t belt_step_aux_phase = 4;  // aux_phase runs 1..18: one step in 18 frames

enum class Pose {
    walk_in,       // walk_phase - 1, moving right
    stand,         // frame 4
    talk,          // 12 + bob_phase
    pause,         // frame 4, and t runs at double pace
    belt_off,      // from 4 up to 11, one step when aux_phase is 4
    talk_beltless, // 14 + bob_phase
    stand_beltless,
    walk_off,      // walk_phase + 16, moving right
};

struct TimelineRow {
    std::int32_t first_t = 0;
    std::int32_t last_t = 0;
    Pose pose = Pose::stand;
    std::string_view line1, line2, line3;
};

constexpr std::int32_t forever = std::numeric_limits<std::int32_t>::max();

constexpr std::array<TimelineRow, 21> timeline{{
    {1, 179, Pose::walk_in, "", "", ""},
    {180, 209, Pose::stand, "", "", ""},
    {210, 479, Pose::talk, "CONGRATULATIONS!", "YOU HAVE FINISHED THE GAME.", ""},
    {480, 519, Pose::stand, "", "", ""},
    {520, 559, Pose::talk, "", "RIGHT.", ""},
    {560, 659, Pose::stand, "", "", ""},
    {660, 999, Pose::talk, "DUE THE LIMITED PRODUCTION", "BUDGET WE WERE UNABLE TO PROVIDE", "A BETTER ENDING."},
    {1000, 1340, Pose::talk, "BUT WE KNOW WHAT YOU REALLY", "WANT AND HAVE BEEN WAITING FOR", "DURING THE ENTIRE GAME."},
    {1341, 1399, Pose::stand, "", "", ""},
    {1400, 1549, Pose::talk, "", "HARD-CORE NUDITY!", ""},
    {1550, 1609, Pose::stand, "", "", ""},
    {1610, 1919, Pose::talk, "SO I'M GOING TO TAKE MY BELT OFF.", "YES, ON THIS VERY PLACE.", ""},
    {1920, 2059, Pose::pause, "", "", ""},
    {2060, 2299, Pose::belt_off, "", "", ""},
    {2300, 2419, Pose::talk_beltless, "", "THERE. LAVISH IN MY NUDITY!", ""},
    {2420, 2500, Pose::stand_beltless, "", "", ""},
    {2501, 2719, Pose::talk_beltless, "", "AND THE LAST MESSAGE WOULD BE...", ""},
    {2720, 3039, Pose::talk_beltless, "UPON FINISHING THIS GAME YOU", "HAVE JUST KISSED MY ASS.",
     "AND YES, I CAME UP WITH THAT JOKE."},
    {3040, 3138, Pose::stand_beltless, "", "", ""},
    {3139, 3299, Pose::talk_beltless, "", "BYE NOW.", ""},
    {3300, forever, Pose::walk_off, "", "", ""},
}};

struct Scene {
    std::int32_t t = 0;
    float hero_x = 0.0f;
    float hero_y = hero_start_y;
    std::int32_t hero_frame = 0;
    float belt_x = 0.0f;
    float belt_y = 0.0f;
    std::array<std::string_view, 3> lines;
    Pose pose = Pose::walk_in;  // of the last row applied
};

// The scene's own pace: anim_tick runs 1..10 here, aux_phase 1..18.
void advance_ending_counters() {
    AnimCounters& c = counters;
    c.anim_tick = c.anim_tick % 10 + 1;
    c.aux_phase = c.aux_phase % 18 + 1;
    if (c.anim_tick == 7) c.walk_phase = (c.walk_phase & 3) + 1;
    if (c.anim_tick == 6) c.bob_phase = (c.bob_phase & 1) + 1;
    if (c.walk_phase == 0) c.walk_phase = 1;
    if (c.bob_phase == 0) c.bob_phase = 1;
}

void apply_row(Scene& s, const TimelineRow& row) {
    s.lines = {row.line1, row.line2, row.line3};
    s.pose = row.pose;
    switch (row.pose) {
    case Pose::walk_in:
        s.hero_frame = counters.walk_phase - 1;
        s.hero_x = s.hero_x + walk_px_per_frame;
        break;
    case Pose::stand:
        s.hero_frame = standing_frame;
        break;
    case Pose::talk:
        s.hero_frame = 12 + counters.bob_phase;
        break;
    case Pose::pause:
        s.hero_frame = standing_frame;
        s.t += 1;  // later rows of this frame see the new t
        break;
    case Pose::belt_off:
        // Builds on the 4 the pause left.
        if (counters.aux_phase == belt_step_aux_phase && s.hero_frame < belt_last_step_frame) s.hero_frame += 1;
        s.belt_x = s.hero_x;
        s.belt_y = s.hero_y;
        break;
    case Pose::talk_beltless:
        s.hero_frame = 14 + counters.bob_phase;
        break;
    case Pose::stand_beltless:
        s.hero_frame = beltless_standing_frame;
        break;
    case Pose::walk_off:
        s.hero_frame = counters.walk_phase + 16;
        s.hero_x = s.hero_x + walk_px_per_frame;
        break;
    }
}

// Rows are tested in order, each against the t of that moment.
void apply_timeline(Scene& s) {
    for (const TimelineRow& row : timeline) {
        if (s.t >= row.first_t && s.t <= row.last_t) apply_row(s, row);
    }
}

// Each new line of text has its sound, and so has the walk off.
void sound_scene_changes(const Scene& last, const Scene& now) {
    const bool text = !now.lines[0].empty() || !now.lines[1].empty() || !now.lines[2].empty();
    if (text && now.lines != last.lines) raise_cue(Cue::ending_line);
    if (now.pose == Pose::walk_off && last.pose != Pose::walk_off) raise_cue(Cue::ending_walk_off);
}

void draw_scene(const Scene& s) {
    draw_backdrop();
    // Shown for 20 frames, hidden for 20.
    if (counters.walk_phase == 3 || counters.walk_phase == 4) {
        draw_image(39, 39, frame_image(main_sprites, sky_picture_frame), DrawMode::transparent);
    }
    draw_text(centre_text, 135, s.lines[0]);
    draw_text(centre_text, 145, s.lines[1]);
    draw_text(centre_text, 155, s.lines[2]);
    draw_image(s.hero_x, s.hero_y, frame_image(main_sprites, s.hero_frame), DrawMode::transparent);
    if (s.t > belt_shown_after_t) {
        draw_image(s.belt_x, s.belt_y, frame_image(main_sprites, belt_frame), DrawMode::transparent);
    }
    draw_image(49, 90, layer2_image.data(), DrawMode::transparent);  // in front of the hero
}

void load_main_sprites(const char* file) {
    main_sprites.file_name = base_path + file;
    load_sprite_set(main_sprites);
}

}  // namespace

void play_ending() {
    // No palette is loaded: the scene keeps the one in use.
    clear_screen();
    Scene scene;
    load_main_sprites("Graphic/END.spr");
    set_pages(1, 0);
    clear_screen();
    load_picture(base_path + "Graphic/END.bgr", backdrop_image);
    clear_screen();
    load_picture(base_path + "Graphic/ENDFRONT.bgr", layer2_image, 215, 27);
    wait_keys_released({key::escape});
    play_music(Music::ending);
    do {
        advance_ending_counters();
        const Scene last = scene;
        scene.lines = {};
        scene.t += 1;
        apply_timeline(scene);
        sound_scene_changes(last, scene);
        draw_scene(scene);
        present_frame();
        if (settings.game_speed == slow_speed) wait_retrace();
    } while (!key_down(key::escape) && scene.t <= last_t);
    clear_screen();
    // Play and the menus find their own sprites again, however the scene ended.
    load_main_sprites("Graphic/MAIN.spr");
    wait_keys_released({key::escape});
}
