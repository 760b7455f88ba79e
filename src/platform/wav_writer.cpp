// SPDX-License-Identifier: MIT
#include "platform/wav_writer.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/program.h"

namespace {

// Writes a run's sound as 16-bit stereo PCM, low byte first as WAV requires. A WavWriter goes
// through open_wav, then any number of write_wav_frames calls, then finish_wav, which commits the
// file. Each write appends samples and then rewrites the header at offset 0 with the new total.
// Once open is false, writing and finishing do nothing.
void put_u16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

std::string wav_header(std::uint32_t frames) {
    // A frame is two 2-byte samples. For 100 frames the data size is 400 and the RIFF size 436,
    // which leaves out the first 8 of the 44 header bytes.
    const std::uint32_t data_bytes = frames * 4;
    std::string h = "RIFF";
    put_u32(h, 36 + data_bytes);
    h += "WAVEfmt ";
    put_u32(h, 16);
    put_u16(h, 1);  // PCM
    put_u16(h, 2);
    put_u32(h, audio_rate_hz);
    put_u32(h, audio_rate_hz * 4);
    put_u16(h, 4);
    put_u16(h, 16);
    h += "data";
    put_u32(h, data_bytes);
    return h;
}

Result<void> open_wav(WavWriter& wav, const std::string& file) {
    Result<OutputFile> opened = open_output_file(file);
    if (!opened) return failure("cannot create the sound file " + opened.error(), opened.kind());
    wav.file = std::move(opened).value();
    wav.open = true;
    wav.header_written = false;
    return {};
}

void finish_wav(WavWriter& wav) {
    if (!wav.open) return;
    wav.open = false;
    if (Result<void> done = commit_output_file(wav.file); !done) {
        abandon_output_file(wav.file);
        end_program_failed("the sound file was not kept: " + done.error());
    }
}

void write_wav_frames(WavWriter& wav, const std::int16_t* frames, std::size_t count) {
    if (!wav.open) return;
    const std::size_t room = wav.frame_limit - wav.frames;
    // Decided before count is cut: with room for 2 frames and 5 offered, 2 are written and the
    // file is then finished.
    const bool at_limit = count >= room;
    count = std::min(count, room);
    std::string bytes;
    bytes.reserve(count * 4);
    for (std::size_t i = 0; i < 2 * count; ++i) put_u16(bytes, static_cast<std::uint16_t>(frames[i]));
    wav.frames += static_cast<std::uint32_t>(count);
    // The first write puts down a header for 0 frames to reserve its 44 bytes, so the samples land
    // behind it.
    Result<void> written = wav.header_written ? Result<void>{} : write_output(wav.file, wav_header(0));
    wav.header_written = true;
    if (written) written = write_output(wav.file, bytes);
    if (written) written = rewrite_output(wav.file, 0, wav_header(wav.frames));
    if (!written) {
        wav.open = false;
        abandon_output_file(wav.file);
        end_program_failed("cannot write the sound file " + written.error());
    }
    if (at_limit) {
        report_problem("the sound file " + wav.file.target + " reached the most a WAV can hold (" +
                       std::to_string(wav.frames) + " frames); the rest of the run is not in it");
        finish_wav(wav);
    }
}
