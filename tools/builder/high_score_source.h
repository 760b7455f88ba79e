// SPDX-License-Identifier: MIT
// The first high-score table: four places as "NAME SCORE" lines, best first, turned into
// the scrambled "data/hs.DAT" the game reads.
#pragma once

#include <cstdint>
#include <vector>

#include "source_text.h"

// Fails on a line without a name or score, a score that is not a whole number from 0 up,
// a character outside the printable ASCII range, a score above the one before it, or a count
// of places other than four.
std::vector<std::uint8_t> high_score_file_bytes(const SourceText& source);
