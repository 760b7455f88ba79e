// SPDX-License-Identifier: MIT
// The message shown when a stage's level files fail their check.
#pragma once

// Tells the player the data files were changed, waits for Enter or Escape and ends the
// program with status 0; nothing is saved.
[[noreturn]] void show_tamper_screen();
