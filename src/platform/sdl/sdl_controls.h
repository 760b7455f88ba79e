// SPDX-License-Identifier: MIT
// The controls a player adds in controls.txt (in the player's folder, else the game folder):
// more keyboard keys, and other keys for a pad's buttons or a plain joystick's. The arrows and
// the game's own keys always stay.
//
//   key W = UP             a keyboard key by its name on a US layout (key Keypad 8, key Tab)
//   pad leftshoulder = ESC a pad's button by its name (a b x y back start guide leftstick
//                          rightstick leftshoulder rightshoulder dpup dpdown dpleft dpright)
//   joy 9 = ENTER          a plain joystick's button by number, from 1
//   pad x = NONE           the button does nothing
//
// The game keys are UP DOWN LEFT RIGHT ENTER ESC SPACE Y N S; '#' starts a comment.
#pragma once

#include <SDL.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char* controls_file = "controls.txt";
inline constexpr int max_joystick_buttons = 32;

struct Controls {
    std::vector<std::pair<SDL_Scancode, int>> keys;          // beside the built-in keys
    std::array<int, SDL_CONTROLLER_BUTTON_MAX> pad_buttons{};  // key code per button, 0 none
    std::array<int, max_joystick_buttons> joystick_buttons{};     // the same for plain joysticks
};

// A pad: A and Start Enter, B and Back Escape, Y and X the answers Y and N, the d-pad the
// arrows. A plain joystick: its first four buttons as a pad's A, B, X and Y.
Controls default_controls();
// The defaults with the lines of text applied; a line that cannot be read is left out and
// gives one problem, "FILE:LINE: found ..., expected ...".
Controls parse_controls(std::string_view text, const std::string& file_name, std::vector<std::string>& problems);
// controls.txt as the player's folder or the game folder holds it; its problems go to stderr.
Controls load_controls();
