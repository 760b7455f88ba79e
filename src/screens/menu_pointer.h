// SPDX-License-Identifier: MIT
// The '*' pointer of the main menu and the options: Up and Down move it to the next line with
// a cue, gliding 0.4 pixels a frame for 25 frames, one 10-pixel line; while it glides no
// arrow and no Enter counts.
#pragma once

inline constexpr int glide_frames = 25;
inline constexpr float glide_step_px = 0.4f;

struct MenuPointer {
    int selected = 1;  // 1 .. the number of lines
    bool moving = false;
    int frames_left = 0;
    float step = glide_step_px;
    float y = 0;
};

// At rest on a line.
void place_pointer(MenuPointer& pointer, int selected, float y);
// The arrows of this frame, then one glide step. False when an arrow pushed past the first
// or the last line: that frame goes straight to drawing, with no glide step and no Enter.
bool move_pointer(MenuPointer& pointer, int line_count);
