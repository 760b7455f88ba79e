// SPDX-License-Identifier: MIT
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Checks how sound frames get from the mixer to a WAV file or a device. A test starts a run with a
// backend and options, installs numbering_mixer, and advances time with wait_retrace, or pulls
// frames itself through DeviceBackend. The mixer numbers its frames from the shared next_frame, so
// tests that look at numbers reset it first. finish_run completes the WAV, and parse_wav then
// takes it apart for comparison.
class AudioTest : public PlatformTest {};

// A mixer whose every sample is its own frame number (left) and its negation (right), so a
// WAV shows which frames were made and in what order.
std::int32_t next_frame = 0;
// Frames are stereo pairs, so count frames fill 2 * count samples. next_frame carries on between
// calls, which makes a gap or a repeat between two calls visible. The numbers stay distinct up to
// 32767, where the 16-bit sample ends; the longest numbered comparison here needs 4000.
void numbering_mixer(std::int16_t* frames, int count) {
    for (int i = 0; i < count; ++i, ++next_frame) {
        frames[2 * i] = static_cast<std::int16_t>(next_frame);
        frames[2 * i + 1] = static_cast<std::int16_t>(-next_frame);
    }
}

struct Wav {
    std::string riff, wave, fmt, data;
    std::uint32_t riff_size = 0, fmt_size = 0, rate = 0, byte_rate = 0, data_size = 0;
    std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Reads the fields at the fixed offsets of a 44-byte header. A shorter file gives a default Wav
// with empty tags and zero sizes, so the caller's checks fail without reading out of bounds.
Wav parse_wav(const std::string& bytes) {
    Wav w;
    const auto u16 = [&](std::size_t at) {
        // The cast to unsigned char matters where char is signed: a byte such as 0x80 would
        // otherwise extend its sign over the high byte.
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    if (bytes.size() < 44) return w;
    w.riff = bytes.substr(0, 4);
    w.riff_size = u32(4);
    w.wave = bytes.substr(8, 4);
    w.fmt = bytes.substr(12, 4);
    w.fmt_size = u32(16);
    w.format = u16(20);
    w.channels = u16(22);
    w.rate = u32(24);
    w.byte_rate = u32(28);
    w.block_align = u16(32);
    w.bits = u16(34);
    w.data = bytes.substr(36, 4);
    w.data_size = u32(40);
    // Samples run to the end of the file and not to data_size, so a header that miscounts its data
    // shows up as a mismatch between the two.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) w.samples.push_back(static_cast<std::int16_t>(u16(at)));
    return w;
}

// A device that takes frames only when the test pulls them, as a callback thread would.
struct FakeDevice {
    // Stays null until open_audio succeeds; a test checks it before calling through it.
    AudioMixer pull = nullptr;
    bool works = true;
    bool closed = false;
};
// start_run takes ownership of the backend, so what the test wants to see lives in a FakeDevice
// outside it. That device must outlive the calls made on the backend.
class DeviceBackend final : public Backend {
public:
    explicit DeviceBackend(FakeDevice& device) : device_(device) {}
    Result<void> open(int) override { return {}; }
    void retrace(std::int64_t, const std::uint8_t*, const std::array<Rgb8, 256>&) override {}
    Result<bool> open_audio(AudioMixer pull) override {
        if (!device_.works) return failure("no sound: no device here");
        // Keeping the callback without calling it puts the test in charge of when frames are
        // taken, with no second thread involved.
        device_.pull = pull;
        return true;
    }
    void close_audio() override { device_.closed = true; }

private:
    FakeDevice& device_;
};

TEST_F(AudioTest, HeadlessWavHoldsExactly800FramesPerRetraceInOrderAndIsCompletedAtProgramEnd) {
    ScopedWorkDir dir;
    next_frame = 0;
    RunOptions options;
    options.wav_file = "out.wav";
    // At 800 frames a retrace this bounds the recording to 4000 frames, or 16000 data bytes.
    options.frame_limit = 5;
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    set_audio_mixer(numbering_mixer);
    EXPECT_TRUE(start_audio().ok()) << "headless is silent by nature and says nothing";
    EXPECT_EQ(run_until_end([] {
                  // The loop has no exit of its own; the frame limit has to end the program from
                  // inside wait_retrace, with status 0.
                  for (;;) wait_retrace();
              }),
              0);
    finish_run();

    const Wav w = parse_wav(read_file("out.wav"));
    EXPECT_EQ(w.riff, "RIFF");
    EXPECT_EQ(w.wave, "WAVE");
    EXPECT_EQ(w.fmt, "fmt ");
    EXPECT_EQ(w.data, "data");
    EXPECT_EQ(w.fmt_size, 16u);
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000u);
    // 48000 frames of 4 bytes each, two channels of 16 bits.
    EXPECT_EQ(w.byte_rate, 192000u);
    EXPECT_EQ(w.block_align, 4);
    EXPECT_EQ(w.bits, 16);
    ASSERT_EQ(w.samples.size(), 2u * 800 * 5) << "five retraces of 800 frames";
    EXPECT_EQ(w.data_size, 4u * 800 * 5);
    // The RIFF size leaves out its own tag and size field, 8 bytes, so it is the 44-byte header
    // less 8 plus the data.
    EXPECT_EQ(w.riff_size, 36u + w.data_size);
    // A step of 397 does not divide 800, so the samples fall at different places within the
    // retraces: 0, 397, 794, then 391 in the second one.
    for (std::size_t f = 0; f < w.samples.size() / 2; f += 397) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(w.samples[2 * f], static_cast<std::int16_t>(f));
        EXPECT_EQ(w.samples[2 * f + 1], static_cast<std::int16_t>(-static_cast<int>(f)));
    }
}

TEST_F(AudioTest, FramesOfARetraceAreMixedAtItsEndSoWhatItRaisedIsInThem) {
    ScopedWorkDir dir;
    next_frame = 0;
    RunOptions options;
    options.wav_file = "out.wav";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    set_audio_mixer(numbering_mixer);
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(next_frame, 1600) << "retraces 0 and 1 made, nothing of retrace 2 yet";
    finish_run();
    // Closing the run adds no frames: 44 header bytes and 1600 frames of 4 bytes, 6444 in all.
    EXPECT_EQ(read_file("out.wav").size(), 44u + 1600 * 4);
}

TEST_F(AudioTest, WithoutAMixerTheWavIsSilentAndWithoutAWavNothingIsMixed) {
    ScopedWorkDir dir;
    RunOptions options;
    options.wav_file = "quiet.wav";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    for (int i = 0; i < 3; ++i) wait_retrace();
    finish_run();
    const Wav w = parse_wav(read_file("quiet.wav"));
    ASSERT_EQ(w.samples.size(), 2u * 2400);
    for (const std::int16_t s : w.samples) ASSERT_EQ(s, 0);

    next_frame = 0;
    // Default options name no WAV file, and a headless run has no device, so nobody needs the
    // frames.
    ASSERT_TRUE(start_run(make_headless_backend(), {}).ok());
    set_audio_mixer(numbering_mixer);
    for (int i = 0; i < 3; ++i) wait_retrace();
    EXPECT_EQ(next_frame, 0) << "a headless run that keeps no WAV spends nothing on sound";
}

TEST_F(AudioTest, ADeviceTakesFramesOnItsOwnTimeAndTheWavKeepsWhatItPlayed) {
    ScopedWorkDir dir;
    next_frame = 0;
    FakeDevice device;
    RunOptions options;
    options.wav_file = "device.wav";
    ASSERT_TRUE(start_run(std::make_unique<DeviceBackend>(device), options).ok());
    set_audio_mixer(numbering_mixer);
    ASSERT_TRUE(start_audio().ok());
    ASSERT_NE(device.pull, nullptr);
    std::vector<std::int16_t> buffer(2 * 512);
    device.pull(buffer.data(), 512);
    // If the clock also mixed while a device is open, this retrace would add 800 frames and the
    // total would be 1924.
    wait_retrace();
    device.pull(buffer.data(), 512);
    device.pull(buffer.data(), 100);
    EXPECT_EQ(next_frame, 1124) << "only what the device asked for is mixed";
    // The last pull overwrote frames 0 to 99 of the buffer, so its final frame carries the number
    // 1123, the 1124th made.
    EXPECT_EQ(buffer[2 * 99], 1123);
    finish_run();
    EXPECT_TRUE(device.closed);
    const Wav w = parse_wav(read_file("device.wav"));
    ASSERT_EQ(w.samples.size(), 2u * 1124);
    EXPECT_EQ(w.samples[2 * 1123], 1123);
}

TEST_F(AudioTest, AFailingDeviceGivesOneLineAndTheWavFallsBackToTheClock) {
    ScopedWorkDir dir;
    next_frame = 0;
    FakeDevice device;
    device.works = false;
    RunOptions options;
    options.wav_file = "fallback.wav";
    ASSERT_TRUE(start_run(std::make_unique<DeviceBackend>(device), options).ok());
    set_audio_mixer(numbering_mixer);
    // The error is reported, but the run stays usable: the next retrace must add its 800 frames to
    // the WAV by the clock.
    EXPECT_EQ(start_audio().error(), "no sound: no device here");
    wait_retrace();
    finish_run();
    EXPECT_EQ(parse_wav(read_file("fallback.wav")).samples.size(), 2u * 800);
}

TEST_F(AudioTest, AnUnwritableWavIsAnErrorOfTheRun) {
    RunOptions options;
    options.wav_file = "/nonexistent-folder/x.wav";
    EXPECT_EQ(start_run(make_headless_backend(), options).error(), "cannot create the sound file /nonexistent-folder: cannot write in the folder: No such file or directory");
}

}  // namespace

namespace {

// The WAV as the run leaves it: in the temporary file while it runs, at its name when it ends;
// at the most a header can count it stops, complete, and the run goes on.
TEST_F(AudioTest, TheWavHeaderCountsItsDataAsItGrowsAndStopsAtTheLimit) {
    ScopedWorkDir dir;
    write_file("out.wav", "old");
    RunOptions options;
    options.wav_file = "out.wav";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    set_audio_mixer(numbering_mixer);
    // 2500 frames put the limit inside the fourth retrace, so the writer has to cut a retrace
    // short and not merely stop between two.
    set_wav_frame_limit(3 * 800 + 100);
    for (int retrace = 1; retrace <= 2; ++retrace) {
        wait_retrace();
        const std::vector<std::string> temps = others_in(".", {"out.wav"});
        ASSERT_EQ(temps.size(), 1u);
        // The file is read while the run still has it open, so data and header sizes must both
        // have reached it by the end of each retrace: 3200 bytes, then 6400.
        const Wav growing = parse_wav(read_file(temps[0]));
        EXPECT_EQ(growing.data_size, 800u * 4 * retrace) << "retrace " << retrace;
        EXPECT_EQ(growing.riff_size, 36 + growing.data_size);
        EXPECT_EQ(read_file("out.wav"), "old") << "the old file stays until the run ends";
    }
    // Retrace 3 brings the total to 2400 and retrace 4 adds the last 100; 5 and 6 add no sound.
    for (int retrace = 3; retrace <= 6; ++retrace) wait_retrace();
    // Checked before finish_run, so it is reaching the limit that renames the file.
    EXPECT_EQ(others_in(".", {"out.wav"}), std::vector<std::string>{}) << "stopped at the limit and renamed";
    const Wav full = parse_wav(read_file("out.wav"));
    EXPECT_EQ(full.data_size, (3u * 800 + 100) * 4);
    EXPECT_EQ(full.samples.size(), 2u * (3 * 800 + 100));
    EXPECT_EQ(retrace_count(), 6) << "the run went on";
    finish_run();
}

TEST_F(AudioTest, AWavThatCannotBeWrittenEndsTheRunWithItsReason) {
    RunOptions options;
    // On Linux this device opens normally but refuses writes for lack of space, so start_run
    // succeeds and the failure surfaces in wait_retrace.
    options.wav_file = "/dev/full";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    std::string said;
    try {
        wait_retrace();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
        said = end.message;
    }
    EXPECT_EQ(said, "cannot write the sound file /dev/full: cannot write the file (No space left on device)");
    // The run must still close normally after the failed write; a second ProgramEnd from here
    // would fail the test.
    finish_run();
}

}  // namespace
