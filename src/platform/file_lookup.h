// SPDX-License-Identifier: MIT
// For the platform's own file code: what the lookup knows beyond files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

// The name below base, each component matched without regard to case. Below "." the name
// keeps its relative form.
std::string resolve_below(const std::string& base, const std::string& name);
// Set when there is no folder the game may save in: every write fails with it.
const std::string& no_save_reason();
// The file at path, as read_file_bytes reads it (no lookup, no stand-in); shown names it in
// messages. any_named also reads a pipe or a device to its end, waiting for it.
enum class FileKinds { plain_only, any_named };
Result<std::vector<std::uint8_t>> read_path_bytes(const std::string& path, const std::string& shown,
                                                  IfMissing if_missing, std::size_t max_bytes,
                                                  FileKinds kinds = FileKinds::plain_only);
