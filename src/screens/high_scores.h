// SPDX-License-Identifier: MIT
// The high-score table screen.
#pragma once

#include "assets/high_score_file.h"

void show_high_scores();
