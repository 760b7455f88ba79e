// SPDX-License-Identifier: MIT
// Loading a stage: world files, tables, level files and their check.
#pragma once

#include <cstdint>

#include "platform/result.h"

constexpr std::int32_t load_full = 1;     // the stage begins: food placed, files checked
constexpr std::int32_t load_respawn = 2;  // restart after a lost life: food kept, no check

// Fails when a fresh start finds level files other than the shipped ones (the shell then
// shows the tamper screen); a respawn never fails.
Result<void> load_stage(std::int32_t mode);
// The liquid strip's tiles at their starting places, for the current stage.
void reset_liquid_tiles();
