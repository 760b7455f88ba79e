// SPDX-License-Identifier: MIT
#include "screens/options.h"

#include <array>
#include <string>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/menu_backdrop.h"
#include "screens/menu_pointer.h"
#include "sound/sound.h"

namespace {

// Runs the options menu, whose choices change the global settings at once. Each frame moves the
// wobble, handles the keys and then draws the lines afresh from the settings, so a change shows in
// the frame that made it. OptionsState carries the pointer, the Enter latch and the scroll
// position between frames. Lines are numbered from 1, and that order has to agree between
// change_setting, back_line and the list in draw_options.
constexpr int line_count = 7;
constexpr int back_line = 7;
constexpr int text_x = 80;
constexpr int pointer_x = 54;
constexpr int first_line_y = 50;
// Must equal the length of one pointer glide, 25 frames of 0.4 pixels, or the '*' comes to rest
// beside the wrong height.
constexpr int line_spacing_px = 10;
constexpr int pointer_glyph = 10;      // the '*' glyph

struct OptionsState {
    MenuPointer pointer{.y = static_cast<float>(first_line_y)};
    // Set when Enter acts and cleared once Enter and Space are both up, so holding Enter changes a
    // setting only once.
    bool latch = false;
    int sx = 0;
};

// Enter on a setting line; the values are switched in place and live only in memory.
void change_setting(int line) {
    switch (line) {
        case 1:
            settings.game_speed = settings.game_speed == 1 ? 2 : 1;
            break;
        case 2:
            settings.palette_file = settings.palette_file == "NORMAL.PAL" ? "BRIGHT.PAL" : "NORMAL.PAL";
            // Loaded at once, so the new colours show while the menu is still open.
            load_palette(base_path + settings.palette_file);
            break;
        case 3:
            settings.detail_level = settings.detail_level == 1 ? 0 : 1;
            break;
        case 4:
            // Steps through 0 to 4, shown as 25% each: from 3 (75%) to 4 (100%), then back to 0.
            settings.volume_level = settings.volume_level >= 4 ? 0 : settings.volume_level + 1;
            break;
        case 5:
            settings.music_enabled = settings.music_enabled == 1 ? 0 : 1;
            break;
        case 6:
            settings.scroll_continuous = settings.scroll_continuous == 1 ? 0 : 1;
            break;
        default:
            break;
    }
    // The levels first, so the change is heard at the new one.
    set_sound_levels(settings.volume_level, settings.music_enabled == 1);
    raise_cue(Cue::option_change);
}

// Arrows, glide, Enter and the latch; returns true when BACK TO MAIN MENU was chosen.
bool handle_keys(OptionsState& menu) {
    if (!move_pointer(menu.pointer, line_count)) return false;  // straight to drawing, no latch
    // move_pointer has already run, so in the last frame of a glide moving is false again and
    // Enter counts for the line just reached.
    if (!menu.pointer.moving && !menu.latch && key_down(key::enter)) {
        menu.latch = true;
        if (menu.pointer.selected == back_line) {
            raise_cue(Cue::menu_select);
            return true;
        }
        change_setting(menu.pointer.selected);
    }
    if (!key_down(key::enter) && !key_down(key::space)) menu.latch = false;
    return false;
}

void draw_options(OptionsState& menu) {
    const std::array<std::string, line_count> lines = {
        std::string("GAME SPEED: ") + (settings.game_speed == 1 ? "NORMAL" : "SLOW"),
        std::string("PALETTE: ") + (settings.palette_file == "NORMAL.PAL" ? "NORMAL" : "BRIGHT"),
        std::string("DETAIL LEVEL: ") + (settings.detail_level == 1 ? "FULL" : "STRIPPED"),
        "VOLUME: " + std::to_string(25 * settings.volume_level) + "%",
        std::string("MUSIC: ") + (settings.music_enabled == 1 ? "YES" : "NO"),
        std::string("SCROLLING: ") + (settings.scroll_continuous == 1 ? "CONTINUOUS" : "LIMITED"),
        "BACK TO MAIN MENU",
    };
    draw_scrolling_backdrop(menu.sx);
    // The wobble goes sideways here, between x 53 and 55, while y is left to the glide. The
    // backdrop call before it clears the page, so it has to come first.
    draw_image(pointer_x + wobble_offset(), menu.pointer.y, frame_image(font_sprites, pointer_glyph),
               DrawMode::transparent);
    for (int i = 0; i < line_count; ++i) draw_text(text_x, first_line_y + line_spacing_px * i, lines[i]);
}

}  // namespace

void show_options() {
    wait_keys_released({key::enter, key::space});
    OptionsState menu;
    clear_screen();
    load_backdrop("Graphic/INST1.bgr");
    // Escape is not read here: only BACK TO MAIN MENU leaves.
    for (;;) {
        advance_wobble();
        // Leaves without drawing another frame.
        if (handle_keys(menu)) break;
        draw_options(menu);
        present_frame();
    }
    // The Enter that chose the last line is still down; waiting keeps it from counting again in
    // the menu.
    wait_keys_released({key::enter, key::space});
    clear_screen();
    load_backdrop("Graphic/MMENU.bgr");
}
