// SPDX-License-Identifier: MIT
// The run: the session's keys kept in memory with what its result depends on, so that a
// score service can replay a game and take its result from the replay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/result.h"
#include "platform/runtime.h"
#include "shell/run_head.h"


// A digest of the data files that decide play (not the table, the settings, the programs or
// the player's pictures), as 16 hex digits: equal digests, equal data.
Result<std::string> digest_data_folder(const std::string& folder);

// Starts keeping the session's keys from the current retrace; start and head name what the
// session began with.
void start_run_record(const SessionStart& start, const RunHead& head);
bool is_run_record_on();
// The run of a game that just ended with a name entry: the head (with the GAME line where the
// game began after the session's start), every key change from the game's start, and an END
// one retrace on, where the replay has left the entry as the game did.
std::string finish_run_record(const GameResult& result);

// Told by the game's flow where each game begins and where its play ends (its name entry
// follows): a run holds the game from its start, whatever came before in the session.
void note_game_start();
void note_play_frame();  // after each frame of play, for the game's course
void note_game_end();
// The game begun last, as those two saw it.
const PlayedGame& played_game();
// Plays a run's game from where its GAME line says it began: the clock, the generator and the
// settings put back, the keys from that retrace on.
void play_recorded_game(const GameStart& game, const KeyScript& script);

// Fails when a run names a version or data other than this game's: its replay here would not
// be the game that was played.
Result<void> check_run_head(const RunHead& head, const std::string& data_folder);

// What the program does when a game ends with a name entry (print it, send the run); the
// game's flow reports here and never waits for it.
void set_game_entry_handler(std::function<void(const GameResult&)> handler);
void report_game_entry(const GameResult& result);
