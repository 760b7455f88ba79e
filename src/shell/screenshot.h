// SPDX-License-Identifier: MIT
// The S key's screenshots, from the main menu and from play.
#pragma once

// Writes the work page to "screenshot" + number + ".bmp", the first number from the last one
// taken whose file does not exist, then waits for S to be let go, so one press gives one file.
// A screenshot that cannot be written is reported on stderr and play goes on.
void take_screenshot();
