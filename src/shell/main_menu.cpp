// SPDX-License-Identifier: MIT
#include "shell/main_menu.h"

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"
#include "screens/high_scores.h"
#include "screens/instructions.h"
#include "screens/menu_backdrop.h"
#include "screens/menu_pointer.h"
#include "screens/options.h"
#include "shell/credits.h"
#include "shell/game_flow.h"
#include "shell/screenshot.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

// Runs the main menu as an endless loop: each frame moves the leaping hero, handles the keys, then
// draws and presents. Choosing an entry runs that screen to its end inside open_entry, and the
// Dispatch it returns tells the loop whether to set the menu up afresh or just resume it. Pointer,
// hero and Enter latch live in one MenuState, while the clouds use slots 1 to 4 of the shared
// stage_tables.decorations.
constexpr int entry_count = 6;
constexpr int entry_x = 71;
constexpr float first_entry_y = 42.0f;
constexpr int pointer_glyph = 10;  // the '*' glyph

struct MenuEntry {
    const char* text;
    int y;
};
// The order is the entry number open_entry switches on, counted from 1. Rows are 10 apart from
// first_entry_y; the pointer's 62.0f for OPTIONS must match its row here.
constexpr MenuEntry entries[entry_count] = {
    {"START GAME", 42}, {"HIGHSCORES", 52},   {"OPTIONS", 62},
    {"INSTRUCTIONS", 72}, {"CREDITS", 82}, {"QUIT", 92},
};

struct MenuState {
    MenuPointer pointer{.y = first_entry_y};
    int hero_active = 0;
    float hero_x = 0;
    float hero_y = 0;
    float hero_speed = 0;
    int hero_frame = 0;
    // Survives restarts and resumes: only a frame that sees Enter released clears it.
    int enter_latched = 0;
};

// At the start a cloud may land across the screen: t = 120 gives x 100. Later ones begin off the
// left edge: t = 1 gives x -51.
void place_cloud(ObjectRecord& cloud, bool at_start) {
    cloud.y = static_cast<float>(1 + random_below(100));
    if (at_start) {
        const int t = 1 + random_below(320);
        cloud.x = static_cast<float>(t - 20);
    } else {
        const int t = 1 + random_below(100);
        cloud.x = static_cast<float>(-50 - t);
    }
    const int a = 1 + random_below(4);
    const int b = 1 + random_below(3);
    cloud.speed = 0.1f * static_cast<float>(a);
    // Counted from 1, as draw_menu takes one off: b = 1 stores 24 and draws image 23.
    cloud.frame = 23 + b;
}

void start_menu(MenuState& menu) {
    seed_random(timer_seconds());
    for (int slot = 1; slot <= 4; ++slot) place_cloud(stage_tables.decorations[slot], true);
    place_pointer(menu.pointer, 1, first_entry_y);
    load_backdrop("Graphic/MMENU.bgr");
    play_music(Music::menu);
}

// Waits for the Enter that closed the last screen, and drops a leap under way so the next frame
// begins a new one.
void resume_menu(MenuState& menu) {
    wait_keys_released({key::enter});
    menu.hero_active = 0;
    play_music(Music::menu);  // plays on when it already does
}

void update_leaping_hero(MenuState& menu) {
    if (menu.hero_active == 0) {
        menu.hero_active = 1;
        menu.hero_x = static_cast<float>(5 + random_below(300));
        menu.hero_speed = random_below(2) == 0 ? 2.0f : 2.3f;
        menu.hero_y = 240.0f;
    }
    // Speed falls by 0.02 a frame and turns negative on the way down. Starting at 2.0, the hero
    // rises for about 100 frames to near y 141; at 2.3, to near y 109.
    menu.hero_speed = menu.hero_speed - 0.02f;
    menu.hero_y = menu.hero_y - menu.hero_speed;
    if (menu.hero_y > 240.0f) menu.hero_active = 0;
    // The tests run from the lowest height up and the last match wins: y 160 sets 11, then 12.
    if (menu.hero_y < 250.0f) menu.hero_frame = 11;
    if (menu.hero_y < 170.0f) menu.hero_frame = 12;
    if (menu.hero_y < 150.0f) menu.hero_frame = 13;
}

enum class Dispatch { none, restart, resume };

Dispatch open_entry(MenuState& menu) {
    // Set before the screen runs, so an Enter still held on return cannot open the entry again.
    menu.enter_latched = 1;
    raise_cue(Cue::menu_select);
    switch (menu.pointer.selected) {
        case 1:
            run_game();
            // A restart reloads the picture, scatters the clouds and puts the pointer back on
            // START GAME.
            return Dispatch::restart;
        case 2:
            show_high_scores();
            menu.pointer.selected = 2;
            return Dispatch::resume;
        case 3:
            show_options();
            place_pointer(menu.pointer, 3, 62.0f);
            return Dispatch::resume;
        case 4:
            show_instructions();
            menu.pointer.selected = 4;
            return Dispatch::resume;
        case 5:
            show_credits();
            menu.pointer.selected = 5;
            return Dispatch::resume;
        default:
            // Does not return, so QUIT needs no Dispatch.
            end_program(0);
    }
}

// Arrows and Enter; returns how the menu goes on after a dispatched entry.
Dispatch handle_keys(MenuState& menu) {
    if (!move_pointer(menu.pointer, entry_count)) return Dispatch::none;  // straight to drawing
    // A dispatched entry goes straight on to the restart or resume, latch still set.
    if (!menu.pointer.moving && menu.enter_latched == 0 && key_down(key::enter)) return open_entry(menu);
    if (!key_down(key::enter)) menu.enter_latched = 0;
    return Dispatch::none;
}

void draw_menu(const MenuState& menu) {
    draw_backdrop();
    for (int slot = 1; slot <= 4; ++slot) {
        ObjectRecord& cloud = stage_tables.decorations[slot];
        // The clouds move as they are drawn, so they stand still on frames that open an entry.
        cloud.x = cloud.x + cloud.speed;
        if (cloud.x > 324.0f) place_cloud(cloud, false);
        draw_image(cloud.x, cloud.y, frame_image(main_sprites, cloud.frame - 1), DrawMode::transparent);
    }
    draw_image(201, 60, frame_image(main_sprites, 25 - 1), DrawMode::transparent);
    draw_image(224, 102, frame_image(main_sprites, 24 - 1), DrawMode::transparent);
    // pointer_glyph already counts from 0, unlike the sprite numbers around it, so nothing is
    // taken off.
    draw_image(45 + wobble_offset(), menu.pointer.y, frame_image(font_sprites, pointer_glyph),
               DrawMode::transparent);
    for (const MenuEntry& entry : entries) draw_text(entry_x, entry.y, entry.text);
    if (menu.hero_active == 1 && menu.hero_frame >= 1) {
        draw_image(menu.hero_x, menu.hero_y, frame_image(main_sprites, menu.hero_frame - 1),
                   DrawMode::transparent);
    }
}

}  // namespace

void run_main_menu() {
    MenuState menu;
    start_menu(menu);
    resume_menu(menu);
    for (;;) {
        advance_wobble();
        update_leaping_hero(menu);
        const Dispatch dispatch = handle_keys(menu);
        if (dispatch == Dispatch::restart) {
            start_menu(menu);
            resume_menu(menu);
            // Skips the drawing; the next turn handles the keys again before anything is shown.
            continue;
        }
        if (dispatch == Dispatch::resume) {
            resume_menu(menu);
            continue;
        }
        draw_menu(menu);
        present_frame();
        if (key_down(key::s)) take_screenshot();
    }
}
