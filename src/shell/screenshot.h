// SPDX-License-Identifier: MIT
// The S key's screenshots, from the main menu and from play.
#pragma once

// Writes the work page to "screenshot" + number + ".bmp", then waits for S to be let go,
// so one press gives one file.
void take_screenshot();
