// SPDX-License-Identifier: MIT
// The platform's own state, shared among its source files and reset by reset_platform.
#pragma once

#include "platform/video.h"

void reset_screen_state();
void reset_random_state();
void clear_both_pages();
// Sets an entry from 8-bit intensities, shown as they are (palette blocks of picture files).
void set_palette_color(int index, Rgb8 color);
