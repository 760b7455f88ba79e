// SPDX-License-Identifier: MIT
// Start-up: settings file, screen, the sprite sets and palette every screen needs.
#pragma once

#include "platform/result.h"

struct StartOptions {
    int form_override = -1;  // -1: the settings file decides; 0 window; 1 full screen
    int timing_override = -1;  // -1: the settings file decides; else the no-sleep flag a run names
};

// Reads the settings and opens the screen; fails when the game cannot run (a missing sprite
// file, no display).
Result<void> start_up(const StartOptions& options);
// The settings file's fields into settings (the timing field replaced when the override is
// 0 or more); a file that is there but cannot be read ends the program.
void read_setup_file(std::int32_t timing_override = -1);
