#include "pictures.h"

#include <array>

namespace {

constexpr std::array<CodePicture, 1> pictures{{
    {"Graphic/MMENU.bgr", 200, draw_menu_picture},
}};

}  // namespace

std::span<const CodePicture> code_pictures() { return pictures; }
