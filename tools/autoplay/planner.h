// SPDX-License-Identifier: MIT
// The autoplay's look-ahead: from the game as it stands, a search over the hero's choices
// (turn on a floor, which row to step onto from a shaft) played out on copies of the game,
// for keys that eat all the food without losing a life.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "floor_map.h"
#include "game_copy.h"

struct PlannerOptions {
    int beam = 24;             // copies kept per slice of time
    int horizon_frames = 700;  // how far each search looks ahead
    int commit_frames = 120;   // how much of the best line is kept before searching again
    int walk_frames = 16;      // a turn can come every this many frames
    long long frame_budget = 15'000'000;  // hidden frames for the whole stage
    std::size_t stuck_frames = 2400;      // this long without eating: step back
    int max_widen = 3;                    // how much wider a search from one root may get
    int max_backs = 40;
    bool trace = false;  // each kept stretch on standard error
};

struct StagePlan {
    bool cleared = false;
    bool skipped = false;  // cleared by the skip pickup, not by eating
    std::vector<KeySet> keys;  // one per frame, from the frame after the search began
    std::vector<PlayRecords> checkpoints;  // the game after each kept stretch, to compare with
    std::vector<std::size_t> checkpoint_frames;  // keys.size() at each checkpoint
    long long hidden_frames = 0;
    int steps_back = 0;  // searches that went back to an earlier root
    std::string why;  // when not cleared
};

// Plans the whole stage from the game's current state; the game is left as it was.
StagePlan plan_stage(const PlannerOptions& options);
