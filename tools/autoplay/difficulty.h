// SPDX-License-Identifier: MIT
// The difficulty report's measurements of one stage from its first frame of play: how long a
// player who does nothing survives, at the start and after each respawn, and what the
// planner needs to clear it.
#pragma once

#include <string>
#include <vector>

#include "planner.h"

struct StageMeasure {
    // Frames from the start, then from each respawn, to the hero's death; idle_cap when it
    // was still alive then.
    std::vector<int> idle_frames;
    bool planned = false;
    bool cleared = false;
    int food = 0;
    std::size_t frames = 0;  // of the plan's keys
    int lives_lost = 0;
    int steps_back = 0;
    long long hidden_frames = 0;
    // A novice who presses the arrows at random, novice_runs times through every life.
    int novice_lives_lost = 0;
    long long novice_frames = 0;  // alive
};

constexpr int idle_cap = 60 * 60;  // a minute of frames
constexpr int novice_runs = 32;

// Measures the stage loaded and about to be played; the game is left as it was. Each start
// gives the novice other dice.
StageMeasure measure_stage(bool run_planner, const PlannerOptions& options, int start);

// The novice's seconds alive per life lost over a stage's starts, and twice the standard
// error of the starts' own figures.
struct NoviceFigure {
    double seconds = 0;
    double spread = 0;
};
NoviceFigure novice_figure(const std::vector<StageMeasure>& seeds);

// The stages whose novice does not die measurably sooner than on the stage before: the two
// figures' ranges (± spread) overlap, or the order is the wrong way. Stages without measures
// are passed over.
std::vector<int> stages_not_harder(const std::vector<std::vector<StageMeasure>>& by_stage);

// The report's table, one row per stage, from the measures of its seeds.
std::string difficulty_table(const std::vector<std::vector<StageMeasure>>& by_stage);
