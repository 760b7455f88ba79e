// SPDX-License-Identifier: MIT
// What play changes from frame to frame, held in one record: small and trivially copyable, so
// a look-ahead can keep thousands. The names the code uses are references into it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "stage/play_state.h"
#include "stage/stage_data.h"

struct PlayRecords {
    StageTables stage_tables;
    PlayState play;
    AnimCounters counters;
    std::uint32_t random = 0;  // in a snapshot: the platform generator's state
    bool operator==(const PlayRecords&) const = default;
};
static_assert(std::is_trivially_copyable_v<PlayRecords>);
inline PlayRecords play_records;

inline StageTables& stage_tables = play_records.stage_tables;
inline PlayState& play = play_records.play;
inline AnimCounters& counters = play_records.counters;
