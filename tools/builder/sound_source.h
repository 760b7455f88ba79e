// SPDX-License-Identifier: MIT
// Sound sources: effects as parameter lines (content/sound/effects.txt) and music as note
// patterns (content/sound/music/NAME.txt), turned into the sound data file.
#pragma once

#include <filesystem>
#include <vector>

#include "sound/sound_bank.h"
#include "source_text.h"

// One line per effect layer, a "+" line adding a layer to the effect above:
//   pod_bounce  pulse duty=50 vol=60 env=1,40,50,40 notes=C5>G5:80 count=1
std::array<Effect, cue_count> parse_effects(const SourceText& source);
Theme parse_theme(const SourceText& source);
// Reads root/effects.txt and root/music/NAME.txt for every piece of music.
SoundBank load_sound_sources(const std::filesystem::path& root, const std::string& shown_root);
std::vector<std::uint8_t> sound_file_bytes(const SoundBank& bank);
