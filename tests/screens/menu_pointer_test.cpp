// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>

#include "platform/runtime.h"
#include "screens/menu_pointer.h"
#include "support/test_support.h"

namespace {

struct PointerCase {
    const char* name;
    int from;
    int arrow;
    bool moves_on;   // move_pointer's answer
    int selected;    // the line chosen after the arrow
    float end_y;     // where the pointer rests once its glide is over
};

// Six lines, as the main menu has: the last line is reached like any other, the ends hold.
constexpr PointerCase pointer_cases[] = {
    {"DownToLastLine", 5, key::down, true, 6, 100.0f + glide_frames * glide_step_px},
    {"DownPastLastLine", 6, key::down, false, 6, 100.0f},
    {"UpToFirstLine", 2, key::up, true, 1, 100.0f - glide_frames * glide_step_px},
    {"UpPastFirstLine", 1, key::up, false, 1, 100.0f},
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class MenuPointerTest : public PlatformTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(MenuPointerTest, ArrowChoosesAndGlidesToTheSameLine) {
    const PointerCase& c = GetParam();
    MenuPointer pointer;
    place_pointer(pointer, c.from, 100.0f);
    set_held_keys(key_bit(c.arrow));
    EXPECT_EQ(move_pointer(pointer, 6), c.moves_on);
    EXPECT_EQ(pointer.selected, c.selected);
    set_held_keys(0);
    for (int frame = 1; frame < glide_frames; ++frame) move_pointer(pointer, 6);
    EXPECT_FALSE(pointer.moving);
    // The pointer is drawn where it rests: it must rest on the chosen line.
    EXPECT_NEAR(pointer.y, c.end_y, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Lines, MenuPointerTest, ::testing::ValuesIn(pointer_cases),
                         [](const ::testing::TestParamInfo<PointerCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
