// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/input.h"
#include "sound/sound.h"
#include "sound/sound_bank.h"
#include "support/test_support.h"

namespace {

// Holds the sound file's decoder to the shipped file: first a round trip through the encoder, then
// damaged copies that must be refused with a message or still decode to voices within their
// limits. The decoding tests each read the shipped bytes afresh and work on their own copies, so
// no damage carries over from one test to the next. The last test goes through the loader and the
// sound start instead, with files it writes in a scoped work directory.
std::vector<std::uint8_t> shipped_bytes() {
    Result<std::vector<std::uint8_t>> bytes = read_file_bytes(std::string(TUVAK_GAME_DIR) + "/" + sound_file_name);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    // The failed expectation above does not stop the calling test, so a failed read hands it an
    // empty vector.
    return bytes ? std::move(bytes).value() : std::vector<std::uint8_t>{};
}

TEST(SoundBank, TheShippedFileReadsAndWritesBackTheSame) {
    const std::vector<std::uint8_t> bytes = shipped_bytes();
    const Result<SoundBank> decoded = decode_sound_bank(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const SoundBank& bank = decoded.value();
    // Comparing bytes also catches a field the decoder reads but the encoder drops or writes
    // differently.
    EXPECT_EQ(encode_sound_bank(bank), bytes);
    for (std::size_t m = 0; m < music_count; ++m) {
        SCOPED_TRACE(std::string(music_names[m]));
        EXPECT_FALSE(bank.themes[m].order.empty());
    }
}

// Every cut of the file, a file grown past the limit, and garbage: a message, never a crash.
TEST(SoundBank, TruncatedOversizedAndGarbageFilesGiveAMessage) {
    const std::vector<std::uint8_t> bytes = shipped_bytes();
    // Starts at the empty file and stops one byte short of the whole one, which must decode.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const Result<SoundBank> cut = decode_sound_bank(std::span(bytes.data(), n));
        ASSERT_FALSE(cut.ok()) << "cut to " << n << " bytes";
        ASSERT_FALSE(cut.error().empty()) << n;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    const std::string longer_error = decode_sound_bank(longer).error();
    EXPECT_NE(longer_error.find("unexpected bytes after"), std::string::npos) << longer_error;

    // The shipped bytes lead and zeros follow, so this file also has bytes left over; the size
    // message must win over the one for trailing bytes.
    std::vector<std::uint8_t> huge(sound_limits::file_bytes + 1, 0);
    std::copy(bytes.begin(), bytes.end(), huge.begin());
    const std::string huge_error = decode_sound_bank(huge).error();
    EXPECT_NE(huge_error.find("more than a sound file holds"), std::string::npos) << huge_error;

    std::vector<std::uint8_t> garbage(bytes.size());
    std::uint32_t x = 12345;
    // The fixed seed and unsigned wraparound give the same bytes on every run. The first is 211,
    // not the magic's T, hence the error at byte 0.
    for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(decode_sound_bank(garbage).error(), "byte 0: not a sound file");
}

// Any single byte changed after the magic: read or refused, and what is read is in range.
TEST(SoundBank, EveryByteChangedIsReadWithinLimitsOrRefused) {
    const std::vector<std::uint8_t> bytes = shipped_bytes();
    int refused = 0;
    for (std::size_t at = 8; at < bytes.size(); ++at) {
        for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            std::vector<std::uint8_t> bad = bytes;
            bad[at] = value;
            const Result<SoundBank> decoded = decode_sound_bank(bad);
            if (!decoded) {
                ++refused;
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test.
                ASSERT_EQ(decoded.error().rfind("byte ", 0), 0u) << decoded.error();
                continue;
            }
            for (const Effect& e : decoded.value().effects) {
                for (const Layer& l : e.layers) ASSERT_TRUE(check_voice(l.voice).ok()) << "byte " << at;
            }
        }
    }
    // Guards against a decoder that lets every change through.
    EXPECT_GT(refused, 0);
}

TEST(SoundBank, NamedErrorsForCountsAndValuesOutOfRange) {
    const std::vector<std::uint8_t> good = shipped_bytes();
    struct Case {
        // Where the bad byte goes, which need not be where the error points: 101 at byte 14 is
        // reported at byte 12, where the layer's voice begins.
        std::size_t at;
        std::uint8_t value;
        std::string message;
    };
    // Byte 8 is the cue count, 9 the theme count, 10 the first effect's count step, 11 its
    // layer count, 12 the first layer's wave.
    const std::vector<Case> cases = {
        {8, 3, "byte 8: cue count 3, expected 26 to 26"},
        {9, 200, "byte 9: theme count 200, expected 9 to 9"},
        {11, 0, "byte 11: layer count 0, expected 1 to 3"},
        {12, 9, "byte 12: unknown wave 9"},
        {14, 101, "byte 12: a level above 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(decode_sound_bank(bad).error(), c.message);
    }
}

TEST(SoundBank, TheLoaderNamesAMissingOrBrokenFile) {
    ScopedWorkDir dir;
    EXPECT_EQ(load_sound_bank("data/sound.dat").error(),
              "cannot read the sound data file: data/sound.dat: cannot find the file");
    // These eight bytes are the magic alone, so decoding passes it and fails at byte 8, where the
    // cue count should be.
    write_file("data/sound.dat", "TVKSND02");
    EXPECT_EQ(load_sound_bank("data/sound.dat").error(), "data/sound.dat: byte 8: the file ends early");
    EXPECT_EQ(start_sound(3, true).error(), "data/sound.dat: byte 8: the file ends early; playing without sound");
    stop_sound();
}

}  // namespace
