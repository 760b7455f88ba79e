// SPDX-License-Identifier: MIT
// A 16-bit stereo WAV written as a run plays: its header follows the data, so a run killed at
// any moment leaves a file that plays to within one retrace of its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file.h"

// A RIFF header counts bytes in 32 bits: past this many frames the sizes would wrap.
constexpr std::uint32_t max_wav_frames = (UINT32_C(0xFFFFFFFF) - 36) / 4;

struct WavWriter {
    OutputFile file;
    bool open = false;
    bool header_written = false;  // with the first frames, so a failed write ends the run
    std::uint32_t frames = 0;
    std::uint32_t frame_limit = max_wav_frames;
};

std::string wav_header(std::uint32_t frames);
Result<void> open_wav(WavWriter& wav, const std::string& file);
// Writes the frames (count stereo pairs); a write that fails ends the program, and the WAV
// stops whole at its frame limit while the run goes on.
void write_wav_frames(WavWriter& wav, const std::int16_t* frames, std::size_t count);
// Completes the WAV where it is; a WAV that cannot be kept ends the program.
void finish_wav(WavWriter& wav);
