// SPDX-License-Identifier: MIT
// controls.txt: each kind of line, and lines that cannot be read named and left out while
// the rest still apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_controls.h"

namespace {

// The one text mixes letter cases, a CRLF ending, a trailing comment, a blank line and a line of
// comment alone, so an empty problem list shows that none of these counts as a fault.
TEST(Controls, EachKindOfLineApplies) {
    std::vector<std::string> problems;
    const Controls c = parse_controls("key W = up   # a comment\n"
                                      "KEY Keypad 8=UP\n"
                                      "pad leftshoulder = ESC\r\n"
                                      "pad x = NONE\n"
                                      "joy 9 = enter\n"
                                      "joy 1 = none\n"
                                      "\n# only a comment\n",
                                      "controls.txt", problems);
    // The message is built only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The vectors are compared element by element, so the bindings must come in the order of their
    // lines, and two keyboard keys may share one game key.
    const std::vector<std::pair<SDL_Scancode, int>> keys{{SDL_SCANCODE_W, key::up}, {SDL_SCANCODE_KP_8, key::up}};
    EXPECT_EQ(c.keys, keys);
    EXPECT_EQ(c.pad_buttons[SDL_CONTROLLER_BUTTON_LEFTSHOULDER], key::escape);
    // NONE is stored as 0, which takes a button's game key away.
    EXPECT_EQ(c.pad_buttons[SDL_CONTROLLER_BUTTON_X], 0);
    EXPECT_EQ(c.pad_buttons[SDL_CONTROLLER_BUTTON_A], key::enter) << "the defaults stay";
    // The file counts joystick buttons from 1 and the array from 0: joy 9 lands in element 8, joy
    // 1 in element 0.
    EXPECT_EQ(c.joystick_buttons[8], key::enter);
    EXPECT_EQ(c.joystick_buttons[0], 0);
    EXPECT_EQ(c.joystick_buttons[1], key::escape) << "the defaults stay";
}

TEST(Controls, LinesThatCannotBeReadAreNamedAndLeftOut) {
    struct Case {
        std::string line;
        std::string problem;
    };
    // Each line breaks one rule only. 0 and 33 sit just outside the range 1 to 32, and 2x shows
    // that a number with anything after it is refused whole.
    const std::vector<Case> cases{
        {"key W UP", "controls.txt:1: found no '='"},
        {"key W = JUMP", "controls.txt:1: found 'JUMP', expected a game key"},
        {"key NoSuchKey = UP", "controls.txt:1: found 'NoSuchKey', expected a keyboard key's name"},
        {"key W = NONE", "controls.txt:1: found NONE for a keyboard key"},
        {"pad trigger = UP", "controls.txt:1: found 'trigger', expected a pad button"},
        {"joy 0 = UP", "controls.txt:1: found '0', expected a button number from 1 to 32"},
        {"joy 33 = UP", "controls.txt:1: found '33', expected a button number from 1 to 32"},
        {"joy 2x = UP", "controls.txt:1: found '2x', expected a button number"},
        {"mouse 1 = UP", "controls.txt:1: found 'mouse', expected key, pad or joy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> problems;
        const Controls controls = parse_controls(c.line + "\njoy 5 = S\n", "controls.txt", problems);
        ASSERT_EQ(problems.size(), 1u);
        // rfind from position 0 tests for a prefix, so a message may say more after the expected
        // words.
        EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
        EXPECT_TRUE(controls.keys.empty());
        EXPECT_EQ(controls.joystick_buttons[4], key::s) << "the next line still applies";
        EXPECT_EQ(controls.pad_buttons, default_controls().pad_buttons);
    }
}

}  // namespace
