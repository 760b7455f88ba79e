// SPDX-License-Identifier: MIT
// The screen before a stage: its number, its title and the food to eat.
#pragma once

// Shows the current stage's intro until Enter or Space is pressed and let go.
void show_stage_intro();
