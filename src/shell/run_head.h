// SPDX-License-Identifier: MIT
// The head of a recording, the game's own lines before its first frame: where the session
// starts (STAGE N, PLACE N NAME SCORE for places 1 to 4) and, in a run sent to a score
// service, what its result depends on (VERSION V, DATA DIGEST, TIMING 0|1). Words are
// escaped by format_script_word.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/runtime.h"

// What a session starts from, named at the head of its recording so that it plays back
// alone: the stage START GAME begins at and the high-score table (names of places 1 to 4,
// then their scores, as the table file's reader gives them).
struct SessionStart {
    std::int32_t stage = 0;  // 0: not named
    bool has_table = false;
    std::array<std::string, 8> table{};
    bool operator==(const SessionStart&) const = default;
};
// What a run sent to a score service names beside, so that it plays back only where its
// result is the same: the game's version, the digest of its data, setup.dat's timing field.
struct RunHead {
    std::string version;      // empty: not named
    std::string data_digest;  // empty: not named
    std::int32_t timing = -1;  // -1: not named, else the no-sleep flag
    bool operator==(const RunHead&) const = default;
};
struct RecordingHead {
    SessionStart session;
    RunHead run;
};
// The reader keeps at most this many bytes of a table entry; a recording holds no longer one.
constexpr std::size_t max_table_entry_bytes = 1024;

// Reads a script's head; a malformed line fails with "FILE:LINE: what was found, what was
// expected". A script with a table is a recording and must end with END: one without was
// cut short.
Result<RecordingHead> read_recording_head(const KeyScript& script);
// The head lines of a recording that starts from session.
std::string format_session_start(const SessionStart& session);
std::string format_run_head(const RunHead& head);
