// A copy of a running game's program-wide state, and frames of play run on it without
// showing them: the look-ahead of the autoplay tool.
#pragma once

#include <cstdint>

#include "platform/runtime.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

struct GameCopy {
    StageTables tables;
    PlayState play_state;
    AnimCounters anim;
    std::uint32_t random = 0;
};

GameCopy take_game_copy();
void put_back_game_copy(const GameCopy& copy);

// The update steps of one frame of play with these keys held, as the frame loop runs them,
// the end-of-stage count included; nothing is shown and no retrace passes.
void run_hidden_frame(KeySet keys);

// Keeps the work page as it is across look-ahead, which draws on it.
class WorkPageGuard {
public:
    WorkPageGuard();
    ~WorkPageGuard();
    WorkPageGuard(const WorkPageGuard&) = delete;
    WorkPageGuard& operator=(const WorkPageGuard&) = delete;

private:
    int work_ = 0;
    int visible_ = 0;
    KeySet keys_ = 0;
    GameCopy game_;
    std::uint8_t page_[page_bytes];
};
