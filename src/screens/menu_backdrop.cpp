// SPDX-License-Identifier: MIT
#include "screens/menu_backdrop.h"

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/video.h"
#include "stage/play_records.h"
#include "stage/play_state.h"

// Moves the shared bob and loads and draws the shared backdrop, keeping their state in the global
// counters and backdrop_image. load_backdrop has to fill backdrop_image before either draw
// function is used. Both draw functions clear the work page, so text and sprites must be drawn
// after them.
void advance_wobble() {
    counters.anim_tick = counters.anim_tick % 12 + 1;
    if (counters.anim_tick == 10) counters.wobble_phase = advance_phase(counters.wobble_phase);
}

int wobble_offset() {
    switch (counters.wobble_phase) {
        case 1: return -1;
        case 3: return 1;
        default: return 0;
    }
}

void load_backdrop(const std::string& picture) {
    set_pages(1, 0);
    load_picture(base_path + picture, backdrop_image);
    load_palette(base_path + settings.palette_file);
}

void draw_scrolling_backdrop(int& sx) {
    set_pages(1, 0);
    clear_screen();
    draw_image(-sx, 0, backdrop_image.data(), DrawMode::opaque);
    // The second copy starts where the first ends: at sx 100 the first begins at -100 and the
    // second at 220, which leaves no gap.
    draw_image(screen_width - sx, 0, backdrop_image.data(), DrawMode::opaque);
    sx += 2;
    if (sx > 318) sx = 0;
}

void draw_backdrop() {
    set_pages(1, 0);
    clear_screen();
    draw_image(0, 0, backdrop_image.data(), DrawMode::opaque);
}
