// SPDX-License-Identifier: MIT
#include "pictures.h"

#include <array>

#include "front_pictures.h"
#include "world_pictures.h"

namespace {

// Ties a game picture file to its height and to the function that paints it, in a table fixed at
// compile time. A caller walks the table through code_pictures and needs no knowledge of the
// single painters. A new picture takes a row here and a matching array size: with a size too
// large, the leftover entries would hold null pointers.
constexpr std::array<CodePicture, 27> pictures{{
    {"Graphic/MMENU.bgr", 200, draw_menu_picture},
    {"Graphic/W11.bgr", 200, draw_stage1_layer1}, {"Graphic/W12.bgr", 74, draw_stage1_layer2}, {"Graphic/W13.bgr", 200, draw_stage1_layer3},
    {"Graphic/W21.bgr", 200, draw_stage2_layer1}, {"Graphic/W22.bgr", 74, draw_stage2_layer2}, {"Graphic/W23.bgr", 200, draw_stage2_layer3},
    {"Graphic/W31.bgr", 200, draw_stage3_layer1}, {"Graphic/W32.bgr", 74, draw_stage3_layer2}, {"Graphic/W33.bgr", 200, draw_stage3_layer3},
    {"Graphic/W41.bgr", 200, draw_stage4_layer1}, {"Graphic/W42.bgr", 74, draw_stage4_layer2}, {"Graphic/W43.bgr", 200, draw_stage4_layer3},
    {"Graphic/W51.bgr", 200, draw_stage5_layer1}, {"Graphic/W52.bgr", 74, draw_stage5_layer2}, {"Graphic/W53.bgr", 200, draw_stage5_layer3},
    {"Graphic/W61.bgr", 200, draw_stage6_layer1}, {"Graphic/W62.bgr", 74, draw_stage6_layer2}, {"Graphic/W63.bgr", 200, draw_stage6_layer3},
    {"Graphic/W3FRONT.bgr", 14, draw_stage3_front}, {"Graphic/W5FRONT.bgr", 37, draw_stage5_front},
    {"Graphic/INST1.bgr", 200, draw_scrolling_backdrop},
    {"Graphic/INST2.bgr", 200, draw_instruction_picture_2}, {"Graphic/INST3.bgr", 200, draw_instruction_picture_3},
    {"Graphic/INST4.bgr", 200, draw_instruction_picture_4}, {"Graphic/INST5.bgr", 200, draw_instruction_picture_5},
    {"Graphic/INST6.bgr", 200, draw_instruction_picture_6},
}};

}  // namespace

// The view points into an array with static storage, so it stays valid for the whole run and the
// caller has nothing to free.
std::span<const CodePicture> code_pictures() { return pictures; }
