// SPDX-License-Identifier: MIT
// What --wav and --record may write: never the script, each other, or a file the game reads
// or keeps in its folders.
#pragma once

#include <string>

#include "platform/files.h"
#include "shell/command_line.h"

Result<void> check_output_files(const CommandLine& options, const FileFolderChoice& folders);
