// SPDX-License-Identifier: MIT
// A file a run writes as it goes (a WAV, a key recording): into a new file beside the target,
// renamed over it only when the run ends, so a run that dies leaves the old file whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

struct OutputFile {
    std::string target;
    std::string temp;  // empty when written straight to the target (a pipe or a device)
    int fd = -1;
    bool seekable = false;
};

// A plain file or a name not yet taken gets a temporary file beside it; a pipe or a device
// named on purpose (/dev/stdout) is written as it is.
Result<OutputFile> open_output_file(const std::string& target);
Result<void> write_output(OutputFile& file, std::string_view bytes);
// Overwrites bytes at a place already written (a header); nothing on a pipe.
Result<void> rewrite_output(OutputFile& file, std::uint64_t offset, std::string_view bytes);
// Synced and renamed over the target; the file is closed either way.
Result<void> commit_output_file(OutputFile& file);
// Closed and the temporary file removed: the target stays as it was.
void abandon_output_file(OutputFile& file);
