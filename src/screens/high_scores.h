// SPDX-License-Identifier: MIT
// The high-score table screen.
#pragma once

#include <string>

#include "assets/high_score_file.h"

// notice, when not empty: a short line shown over the table (why a new score was not saved).
void show_high_scores(const std::string& notice = {});
