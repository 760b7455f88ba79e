// SPDX-License-Identifier: MIT
// The end of every game: the prompt, the name entry and the table when the score places.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/result.h"

// Returns the name entered, or empty when the score did not place or the player said no.
std::string enter_high_score();

// Puts a finished name entry into the table as the file holds it at that moment, under the
// save lock: outranked when the games saved since have left the score no place. While another
// game holds the lock, while_waiting is called between tries (one frame each); it never gives
// up on a busy lock.
enum class SaveOutcome { saved, outranked };
Result<SaveOutcome> commit_high_score(const std::string& name, std::int32_t score,
                                      const std::function<void()>& while_waiting);
// The short line the player sees over the table when a save failed this way.
std::string unsaved_notice(FailureKind kind);

// The name-entry screen: a grid of 50 characters, delete and finish. Returns the name:
// never empty.
std::string enter_name();

// What one name-entry screen keeps from frame to frame. Entry 0 of the alphabet is always
// empty; slot 0 is never filled.
struct NameEntry {
    std::array<std::string, 53> alphabet;  // 1-50 the grid, 51 delete, 52 finish
    std::array<std::string, 9> slots;      // 1-8
    int count = 0;
    int column = 1;  // 1-10
    int row = 1;     // 1-6; row 6 has two cells
    int selected = 0;
    int blink_tick = 0;
    int blink_phase = 0;
    std::string name;  // set when finish is chosen
    bool releasing = false;  // a key acted and is still held: the screen waits, undrawn
    bool finishing = false;  // finish chosen, Enter still held
};
// Its picture, palette and alphabet loaded, nothing selected yet.
NameEntry open_name_entry();
// One frame of the screen, at most one retrace; true when finish was chosen and Enter let go
// (name then holds the name).
bool run_name_entry_frame(NameEntry& entry);

// A score line's value: its leading decimal number to the nearest integer, 0 when none.
std::int32_t score_of_line(const std::string& line);
