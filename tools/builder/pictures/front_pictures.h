// SPDX-License-Identifier: MIT
// The front-end pictures: INST1 behind the options, the high-score table, name entry and the
// credits (it scrolls sideways, so it repeats every 320 columns without a seam), and INST2 to
// INST6 behind the instruction pages.
#pragma once

#include "../canvas.h"

struct Content;

void draw_scrolling_backdrop(Canvas& canvas, const Content& content);
void draw_instruction_picture_2(Canvas& canvas, const Content& content);
void draw_instruction_picture_3(Canvas& canvas, const Content& content);
void draw_instruction_picture_4(Canvas& canvas, const Content& content);
void draw_instruction_picture_5(Canvas& canvas, const Content& content);
void draw_instruction_picture_6(Canvas& canvas, const Content& content);
