// SPDX-License-Identifier: MIT
// The stage pictures of the three worlds, drawn by code: for each stage its layer 1
// (320 x 200, transparent sky), layer 2 (the 320 x 74 strip above layer 1) and layer 3 (the
// far picture, opaque), and the two front pictures of stages 3 and 5.
#pragma once

#include "../canvas.h"

struct Content;

void draw_stage1_layer1(Canvas& canvas, const Content& content);
void draw_stage1_layer2(Canvas& canvas, const Content& content);
void draw_stage1_layer3(Canvas& canvas, const Content& content);
void draw_stage2_layer1(Canvas& canvas, const Content& content);
void draw_stage2_layer2(Canvas& canvas, const Content& content);
void draw_stage2_layer3(Canvas& canvas, const Content& content);
void draw_stage3_layer1(Canvas& canvas, const Content& content);
void draw_stage3_layer2(Canvas& canvas, const Content& content);
void draw_stage3_layer3(Canvas& canvas, const Content& content);
void draw_stage3_front(Canvas& canvas, const Content& content);
void draw_stage4_layer1(Canvas& canvas, const Content& content);
void draw_stage4_layer2(Canvas& canvas, const Content& content);
void draw_stage4_layer3(Canvas& canvas, const Content& content);
void draw_stage5_layer1(Canvas& canvas, const Content& content);
void draw_stage5_layer2(Canvas& canvas, const Content& content);
void draw_stage5_layer3(Canvas& canvas, const Content& content);
void draw_stage5_front(Canvas& canvas, const Content& content);
void draw_stage6_layer1(Canvas& canvas, const Content& content);
void draw_stage6_layer2(Canvas& canvas, const Content& content);
void draw_stage6_layer3(Canvas& canvas, const Content& content);
