// SPDX-License-Identifier: MIT
// What --wav and --record may write: never the script, each other, the program, or a file the
// game reads or keeps in its folders, however the name reaches it (compared by identity).
#pragma once

#include <string>

#include "platform/files.h"
#include "shell/command_line.h"

// program_path: the running program ("/proc/self/exe").
Result<void> check_output_files(const CommandLine& options, const FileFolderChoice& folders,
                                const std::string& program_path = "/proc/self/exe");
