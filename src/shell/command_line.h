// SPDX-License-Identifier: MIT
// The program's command line: options for players and for automation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/loaded_records.h"
#include "platform/result.h"

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    int form_override = -1;  // -1: data/setup.dat decides; 0 window; 1 full screen
    std::string script_file;
    std::int64_t frame_limit = 0;  // 0: no limit
    bool summary = false;
    int start_stage = 1;
    std::string record_file;
    std::string wav_file;
    int window_scale = 0;              // 0: as large as the screen allows, up to 3
    std::string scores_url;            // the score service runs are sent to; empty: none named
    bool entries = false;              // print every name entered with its score and stage
    std::vector<std::string> ignored;  // arguments the game does not know
};

// Parses the arguments after the program name; fails on a bad value, saying which. Arguments
// it does not know are collected in ignored.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args);
const char* usage_text();
// --help: the usage, the folders and files this copy reads and writes, the environment and
// the exit statuses, safe for a terminal.
struct FileFolderChoice;
std::string help_text(const FileFolderChoice& folders);
// "frames=F stage=S lives=L score=N"
std::string summary_line();
