// SPDX-License-Identifier: MIT
// How the program ends and how it tells the player of a problem it plays on after.
#pragma once

#include <string>
#include <string_view>

// Ending the program is an exception that unwinds to main (or to a test), so every
// screen can end it without exit() and a test can watch it happen.
struct ProgramEnd {
    int status = 0;
    std::string message;  // when not empty, the one line main prints, naming the file
};
[[noreturn]] void end_program(int status);
// For a file nothing can go on without: ends with status 1, main printing the message.
[[noreturn]] void end_program_failed(const std::string& message);
// One line on stderr for a failure the game plays on after (a screenshot, a save).
void report_problem(const std::string& message);
// Text from files and the command line made safe for a terminal: control characters, bytes
// that are no UTF-8 and C1 controls as \xNN, a byte-order mark as <BOM>; the rest as it is.
std::string printable_text(std::string_view text);
