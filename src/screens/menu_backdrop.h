// SPDX-License-Identifier: MIT
// What the menu-like screens share: the one-pixel bob, their picture in backdrop_image, the
// backdrop, still or scrolling sideways and wrapping.
#pragma once

#include <string>

// anim_tick runs 1..12; wobble_phase advances when it reaches 10, so once every 12 frames.
void advance_wobble();
// -1, 0, +1, 0 for wobble_phase 1..4, 0 for any other value.
int wobble_offset();
// The picture onto the work page (page 1 work, page 0 visible), captured whole into
// backdrop_image, then the current palette file.
void load_backdrop(const std::string& picture);
// Page 1 cleared, backdrop_image drawn at -sx and 320 - sx; then sx moves on by 2 and
// returns to 0 after 318, one turn every 160 frames.
void draw_scrolling_backdrop(int& sx);
// Page 1 cleared, backdrop_image drawn at 0, 0.
void draw_backdrop();
