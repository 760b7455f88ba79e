// SPDX-License-Identifier: MIT
#include "screens/menu_pointer.h"

#include "platform/input.h"
#include "sound/sound.h"

namespace {

// Moves a menu pointer line by line, spreading each move over several frames. place_pointer puts
// it at rest, then move_pointer runs once a frame: an arrow changes selected at once, and y
// catches up during the glide. An arrow still held when the glide ends starts the next one.
void start_glide(MenuPointer& pointer, float step) {
    pointer.moving = true;
    pointer.frames_left = glide_frames;
    pointer.step = step;
    raise_cue(Cue::menu_move);
}

}  // namespace

void place_pointer(MenuPointer& pointer, int selected, float y) {
    pointer = MenuPointer{};
    pointer.selected = selected;
    pointer.y = y;
}

bool move_pointer(MenuPointer& pointer, int line_count) {
    if (!pointer.moving && key_down(key::down)) {
        if (pointer.selected + 1 > line_count) {
            pointer.selected = line_count;
            return false;
        }
        ++pointer.selected;
        start_glide(pointer, glide_step_px);
    }
    // If Down was just taken, moving is already true and Up is skipped, so one frame never starts
    // two glides.
    if (!pointer.moving && key_down(key::up)) {
        if (pointer.selected - 1 < 1) {
            pointer.selected = 1;
            return false;
        }
        --pointer.selected;
        start_glide(pointer, -glide_step_px);
    }
    if (pointer.moving) {
        // The first step falls in the frame of the key press itself.
        pointer.y = pointer.y + pointer.step;
        if (--pointer.frames_left < 1) pointer.moving = false;
    }
    return true;
}
