#include "pictures.h"

#include <array>

#include "world_pictures.h"

namespace {

constexpr std::array<CodePicture, 7> pictures{{
    {"Graphic/MMENU.bgr", 200, draw_menu_picture},
    {"Graphic/W11.bgr", 200, draw_stage1_layer1}, {"Graphic/W12.bgr", 74, draw_stage1_layer2}, {"Graphic/W13.bgr", 200, draw_stage1_layer3},
    {"Graphic/W21.bgr", 200, draw_stage2_layer1}, {"Graphic/W22.bgr", 74, draw_stage2_layer2}, {"Graphic/W23.bgr", 200, draw_stage2_layer3},
}};

}  // namespace

std::span<const CodePicture> code_pictures() { return pictures; }
