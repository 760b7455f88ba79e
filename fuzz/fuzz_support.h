// SPDX-License-Identifier: MIT
// What the fuzz targets share: a scratch copy of the game folder to work in, inputs handed to
// the loaders from memory, and headless runs that end after a set number of retraces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The first call makes a fresh temporary copy of the built game folder the working
// directory (removed when the process exits) and has every file of it read from memory;
// later calls do nothing.
void enter_game_copy();
// The game reads bytes for name from now on, without a file: inputs cost no disk.
void use_input(const std::string& name, std::string_view bytes);

std::string_view as_text(const std::uint8_t* data, std::size_t size);
// Before and after the first NUL byte; all of text both times when it holds none.
std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text);
// Writes bytes to a file below the working directory, replacing what it held: for the target
// of the file-reading path itself.
void write_input(const std::string& name, std::string_view bytes);

// A fresh headless run whose retrace number frame_limit ends the program, with keys from
// script_file when one is named.
void start_headless_run(std::int64_t frame_limit, const std::string& script_file = {});
// Runs body; the game ending the program (ProgramEnd) is a clean outcome.
void run_to_end(const std::function<void()>& body);
