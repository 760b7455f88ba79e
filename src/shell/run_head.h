// SPDX-License-Identifier: MIT
// The head of a recording, the game's own lines before its first frame: where the session
// starts (STAGE N, PLACE N NAME SCORE for places 1 to 4) and, in a run sent to a score
// service, what its result depends on (VERSION V, DATA DIGEST, TIMING 0|1, and GAME ... where
// the run holds one game of a session). Words are escaped by format_script_word. Also the
// lines a replay prints about the game it played, which a score service reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
// Where a run's game began inside its session, so the run holds that game alone:
// GAME FRAME SLEPT RANDOM SPEED DETAIL SCROLL PALETTE, the clock (retraces and milliseconds
// slept), the generator's state and the options menu's settings at START GAME.
struct GameStart {
    bool named = false;
    std::int64_t frame = 0;
    std::int64_t slept_ms = 0;
    std::uint32_t random = 0;
    std::int32_t game_speed = 1;         // 1 NORMAL, 2 SLOW
    std::int32_t detail_level = 1;       // 1 FULL, 0 STRIPPED
    std::int32_t scroll_continuous = 0;  // 1 CONTINUOUS, 0 LIMITED
    std::string palette_file = "NORMAL.PAL";
    bool operator==(const GameStart&) const = default;
};
struct RecordingHead {
    SessionStart session;
    RunHead run;
    GameStart game;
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
std::string format_game_start(const GameStart& game);

// What a game that ended with a name entry gave: the name as entered, the score and stage.
struct GameResult {
    std::string name;
    std::int32_t score = 0;
    std::int32_t stage = 0;
    bool operator==(const GameResult&) const = default;
};
// "entry stage=S score=N name=WORD": the line --entries prints, the name as a script word.
std::string entry_line(const GameResult& result);

// A game as its replay saw it: the retraces it began and ended at (the last before its name
// entry), the settings it was played with, and a digest of its course (the hero, the enemies,
// score and lives after every frame of play): two games that went alike have one digest.
struct PlayedGame {
    std::int64_t start_frame = 0;
    std::int64_t end_frame = 0;
    std::int32_t stage = 1;
    std::int32_t game_speed = 1;
    std::int32_t detail_level = 1;
    std::int32_t scroll_continuous = 0;
    std::int32_t timing = 0;
    std::string course;  // 16 hex digits
    bool operator==(const PlayedGame&) const = default;
};
// "game start=A end=F stage=S speed=G detail=D scroll=C timing=T course=HEX": --entries prints
// it just before the game's entry line.
std::string played_game_line(const PlayedGame& game);
// The same line read back; fails on anything else.
Result<PlayedGame> parse_played_game_line(std::string_view line);
