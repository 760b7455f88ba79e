// SPDX-License-Identifier: MIT
// Frames of play run on the game's records without showing them: the look-ahead of the
// autoplay tool, over snapshots of the play records (stage/game_state.h).
#pragma once

#include <cstdint>

#include "platform/runtime.h"
#include "platform/video.h"
#include "stage/game_state.h"

// The update steps of one frame of play with these keys held, as play_frame runs them;
// nothing is shown and no retrace passes.
void run_hidden_frame(KeySet keys);

// Keeps the work page, the held keys and the play records as they are across look-ahead,
// which changes the records; the frames in between draw nothing and raise no sound.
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
    PlayRecords game_;
    std::uint8_t page_[page_bytes];
};
