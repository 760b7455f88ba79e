// SPDX-License-Identifier: MIT
// The high-score table screen.
#pragma once

#include <string>

#include "assets/high_score_file.h"

// notice, when not empty: a short line shown over the table (why a new score was not saved).
void show_high_scores(const std::string& notice = {});

// What the table screen keeps while a save waits for another game.
struct SavingScreen {
    bool open = false;
    int sx = 0;
    HighScoreTable table{};
};
// One frame of the table as the file holds it, with "SAVING...": shown only while a save waits.
void show_saving_frame(SavingScreen& screen);
