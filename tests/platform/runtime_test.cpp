// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

class RuntimeTest : public PlatformTest {};

// A back end standing in for a window: what it is shown, and keys and a close request to give.
struct FakeDisplay {
    std::vector<std::int64_t> retraces;
    std::vector<std::uint8_t> first_pixels;
    // Tests change this while a run is going on. The run sees the change only when it next asks
    // the back end.
    KeySet keys = 0;
    bool close = false;
    int slept_ms = 0;
    std::vector<KeySet> read;  // the keys read before each retrace
};

// The run takes the back end by unique_ptr, so a test can no longer reach it afterwards. What it
// sees is therefore kept in a FakeDisplay that the test holds, and that object must stay alive for
// as long as the back end is called.
class FakeBackend final : public Backend {
public:
    explicit FakeBackend(FakeDisplay& display) : display_(display) {}
    Result<void> open(int) override { return {}; }
    void retrace(std::int64_t n, const std::uint8_t* page, const std::array<Rgb8, 256>&) override {
        display_.retraces.push_back(n);
        // One pixel is enough to tell which page was handed over, provided the test writes its
        // mark at offset 0.
        display_.first_pixels.push_back(page[0]);
    }
    // Adds up the time instead of waiting, so tests can check pauses without taking that long.
    void sleep(int ms) override { display_.slept_ms += ms; }
    KeySet held_keys() const override { return display_.keys; }
    bool close_requested() const override { return display_.close; }
    void keys_read(KeySet keys) override { display_.read.push_back(keys); }

private:
    FakeDisplay& display_;
};

std::string parse_error(const std::string& text) {
    const Result<KeyScript> script = parse_key_script(text, "keys.txt");
    // This has to be an EXPECT, because the fatal ASSERT macros only work in functions that return
    // void.
    EXPECT_FALSE(script.ok()) << text;
    return script.error();
}

// Tries the tolerant side of the format: CRLF ends, leading spaces, mixed case, and comments after
// the keys. A frame number with nothing behind it means that no keys are held from there on.
TEST(KeyScriptParse, ReadsKeysShotsReleasesAndComments) {
    const std::string text =
        "# a comment line\n"
        "\n"
        "0 ENTER\r\n"
        "12 up+Left  # keys in any case\n"
        "12 SHOT\n"
        "  40\n";
    const Result<KeyScript> parsed = parse_key_script(text, "keys.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const KeyScript& script = parsed.value();
    const std::vector<ScriptEvent> expected = {
        {0, false, key_bit(key::enter)},
        {12, false, static_cast<KeySet>(key_bit(key::up) | key_bit(key::left))},
        {12, true, 0},
        {40, false, 0},
    };
    // SHOT at frame 12 is an event of its own beside the keys of the same frame. Its key field is
    // 0 but its second field marks it as a shot, which tells it apart from the release at 40.
    EXPECT_EQ(script.events, expected);
}

TEST(KeyScriptParse, ErrorsNameFileLineWhatWasFoundAndWhatWasExpected) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"0 ENTER\nten ENTER\n", "keys.txt:2: found 'ten', expected a frame number"},
        {"-1 UP\n", "keys.txt:1: found '-1', expected a frame number"},
        {"# c\n\n20 UP\n10 UP\n", "keys.txt:4: found frame 10 after frame 20, expected frames that do not decrease"},
        {"5 ENTRE\n", "keys.txt:1: found 'ENTRE', expected a key name (ESC ENTER SPACE UP DOWN LEFT RIGHT Y N S), SHOT or END"},
        {"5 UP+\n", "keys.txt:1: found '', expected a key name (ESC ENTER SPACE UP DOWN LEFT RIGHT Y N S), SHOT or END"},
        {"5 UP DOWN\n", "keys.txt:1: found 'DOWN', expected the end of the line"},
        // Sixteen digits could overflow the frame count: refused, not wrapped.
        {"1000000000000000 UP\n", "keys.txt:1: found '1000000000000000', expected a frame number"},
        {"99999999999999999999 UP\n", "keys.txt:1: found '99999999999999999999', expected a frame number"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error);
}

TEST(KeyScriptParse, FifteenDigitFramesAreTheLongestTaken) {
    // Leading zeros are taken as decimal, so 012 is frame 12. The second frame has 15 digits, one
    // less than the shortest number refused for its length above.
    const Result<KeyScript> parsed = parse_key_script("012 UP\n999999999999999 DOWN\n", "keys.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const std::vector<ScriptEvent> expected = {
        {12, false, key_bit(key::up)},
        {999999999999999, false, key_bit(key::down)},
    };
    EXPECT_EQ(parsed.value().events, expected);
}

// The head is the game's: the platform keeps its lines' words and numbers, whatever they say.
TEST(KeyScriptParse, LinesOfWordsBeforeTheFirstFrameAreTheHead) {
    const Result<KeyScript> parsed = parse_key_script("# head\nSTAGE 5\nanything  at all\n0 ENTER\n9 end\n", "rec.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const std::vector<ScriptHeadLine> head = {{2, {"STAGE", "5"}}, {3, {"anything", "at", "all"}}};
    EXPECT_EQ(parsed.value().head, head);
    // The fourth field marks the end event, and "end" is accepted in lower case as the key names
    // are.
    const std::vector<ScriptEvent> expected = {{0, false, key_bit(key::enter)}, {9, false, 0, true}};
    EXPECT_EQ(parsed.value().events, expected);
    EXPECT_EQ(parsed.value().line_count, 5);

    // Any byte but the printable ones is escaped, so a word never splits or starts a comment.
    EXPECT_EQ(format_script_word("A B#%\xff"), "A%20B%23%25%FF");
    // An empty word would vanish between spaces, so it is written as a lone %. That cannot be
    // mistaken for a real percent sign, which is written %25.
    EXPECT_EQ(format_script_word(""), "%");
    EXPECT_EQ(parse_script_word("A%20B%23%25%FF").value(), "A B#%\xff");
    EXPECT_EQ(parse_script_word("%").value(), "");
}

TEST(KeyScriptParse, MalformedHeadsAndEndsAreRefusedSayingWhy) {
    struct Case {
        std::string text;
        std::string error;
    };
    // After the first frame line the parser no longer takes lines of words as head. END must also
    // be the last line in the strict sense: another event at the same frame 5 is refused.
    const Case cases[] = {
        {"0 UP\nSTAGE 3\n", "keys.txt:2: found 'STAGE', expected a frame number"},
        {"5 END\n5 SHOT\n", "keys.txt:2: found frame 5 after END, expected END to be the last line"},
        {"5 END UP\n", "keys.txt:1: found 'UP', expected the end of the line"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error);
    EXPECT_EQ(parse_script_word("A%4").error(), "found 'A%4', expected % and two hex digits for each escaped byte");
}

// Follows one script through playing, recording and reading back. Its END at 7 stops the run, and
// the recording carries the same key changes but the head that read_head returned.
TEST_F(RuntimeTest, EndStopsTheRunAtItsRetraceAndARecordingOfItKeepsItsHead) {
    ScopedWorkDir dir;
    write_file("in.txt", "SOME HEAD\n0 UP\n4\n7 END\n");
    RunOptions options;
    options.script_file = "in.txt";
    options.record_file = "out.txt";
    std::vector<ScriptHeadLine> seen;
    // The callback gets the parsed script, and the text it returns becomes the head of the
    // recording. It returns something other than the input head so that the check below can tell
    // the two apart.
    options.read_head = [&seen](const KeyScript& script) -> Result<std::string> {
        seen = script.head;
        return std::string("GIVEN HEAD\n");
    };
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    EXPECT_EQ(seen, (std::vector<ScriptHeadLine>{{1, {"SOME", "HEAD"}}}));
    // The body loops for ever, so only the END event can bring control back here. The status for
    // such an end is 0.
    EXPECT_EQ(run_until_end([] {
                  for (;;) wait_retrace();
              }),
              0);
    EXPECT_EQ(retrace_count(), 7);
    // The recording is read back only after finish_run.
    finish_run();

    const Result<KeyScript> parsed = parse_key_script(read_file("out.txt"), "out.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // The line number is 2 although this is the only head line, so the recording opens with one
    // line that the parser does not count as head.
    EXPECT_EQ(parsed.value().head, (std::vector<ScriptHeadLine>{{2, {"GIVEN", "HEAD"}}})) << "the head read_head gave";
    // The END is recorded at the retrace where the run stopped, so playing the recording would
    // stop there too.
    const std::vector<ScriptEvent> expected = {{0, false, key_bit(key::up)}, {4, false, 0}, {7, false, 0, true}};
    EXPECT_EQ(parsed.value().events, expected);

    // A head the game refuses fails the run before it starts.
    options = {};
    options.script_file = "in.txt";
    options.read_head = [](const KeyScript&) -> Result<std::string> { return failure("in.txt:1: refused"); };
    // The error from read_head reaches the caller unchanged, with no prefix added.
    const Result<void> refused = start_run(make_headless_backend(), options);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "in.txt:1: refused");

    // An END at retrace 0 ends the run at its first wait, not inside start_run.
    write_file("zero.txt", "0 END\n");
    options = {};
    options.script_file = "zero.txt";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    // One wait is enough to end the run. The count stays at 0, so the END takes effect before the
    // retrace would be counted.
    EXPECT_EQ(run_until_end([] { wait_retrace(); }), 0);
    EXPECT_EQ(retrace_count(), 0);
}

// Frame 3 has two key lines and the later one wins: Y is held and UP+LEFT is not seen. The keys of
// frame 0 are already down before the first wait.
TEST_F(RuntimeTest, ScriptKeysHoldFromTheirRetraceOn) {
    set_script("0 ENTER\n3 UP+LEFT\n3 Y\n5\n");
    const std::vector<KeySet> expected = {
        key_bit(key::enter), key_bit(key::enter), key_bit(key::enter), key_bit(key::y), key_bit(key::y), 0, 0};
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        ASSERT_EQ(retrace_count(), static_cast<std::int64_t>(frame));
        for (const ScriptKey& k : script_keys) {
            // All script keys are checked at each frame, so a key that stays down too long fails
            // as well as one that is missing.
            EXPECT_EQ(key_down(k.code), (expected[frame] & key_bit(k.code)) != 0) << k.name << " at " << frame;
        }
        wait_retrace();
    }
    EXPECT_FALSE(key_down(2)) << "a code no key has";
}

TEST_F(RuntimeTest, ShotWritesWhatTheDisplayShowsAtThatRetrace) {
    ScopedWorkDir dir;
    // Drawing goes to page 1 while page 0 is shown, so the shot can only hold the new pixel if
    // present_frame has copied the page first.
    set_pages(1, 0);
    set_palette_entry(2, 0x00102030);
    set_script("2 SHOT\n");
    for (int frame = 1; frame <= 3; ++frame) {
        work_page()[0] = static_cast<std::uint8_t>(frame);
        present_frame();
        if (frame == 2) {
            // The comparison is made inside the loop because the next present_frame changes the
            // shown page.
            const std::vector<std::uint8_t> shown = bmp_of_page(0);
            EXPECT_EQ(read_file("shot2.bmp"), std::string(shown.begin(), shown.end()));
        }
    }
    const std::string shot = read_file("shot2.bmp");
    // The file is 1078 bytes of headers and palette (14 + 40 + 256 * 4) followed by 320 * 200 =
    // 64000 pixels.
    ASSERT_EQ(shot.size(), 65078u);
    // BMP rows are stored from the bottom up, so the top-left pixel is at the start of the last
    // row, 199 rows into the pixel data.
    EXPECT_EQ(shot[1078 + 199 * 320], 2) << "the page shown at retrace 2";
    EXPECT_FALSE(std::filesystem::exists("shot3.bmp"));
}

TEST_F(RuntimeTest, VirtualClockCountsRetracesAndSleeps) {
    EXPECT_EQ(timer_seconds(), 0.0);
    present_frame();
    present_frame();
    // Two retraces give 2/60 of a second and the 2 ms pause in each present_frame adds 4 ms. The
    // clock is computed, not measured, so the figures hold on a slow machine.
    EXPECT_DOUBLE_EQ(timer_seconds(), 2 / 60.0 + 0.004);
    set_no_sleep(true);
    present_frame();
    // With no_sleep set, present_frame still counts its retrace but adds no pause, so the
    // millisecond part stays at 4.
    EXPECT_DOUBLE_EQ(timer_seconds(), 3 / 60.0 + 0.004);
    sleep_ms(5);
    // A direct sleep_ms still moves the clock while no_sleep is set: 4 ms + 5 ms makes 9 ms. It
    // does not count as a retrace.
    EXPECT_DOUBLE_EQ(timer_seconds(), 3 / 60.0 + 0.009);
    EXPECT_EQ(retrace_count(), 3);
}

TEST_F(RuntimeTest, SeedTruncatesAndTheSameSeedGivesTheSameNumbers) {
    const auto draws = [](double seed) {
        seed_random(seed);
        std::vector<double> out;
        for (int i = 0; i < 50; ++i) out.push_back(random_unit());
        return out;
    };
    EXPECT_EQ(draws(12.9), draws(12.0));
    // Truncation goes toward zero, so -0.7 gives the same seed as 0. Rounding down would have
    // given -1.
    EXPECT_EQ(draws(-0.7), draws(0.0));
    EXPECT_NE(draws(12.0), draws(13.0));
    for (const double v : draws(1234.5)) {
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        // Multiplying by a power of two is exact here, so a draw that is a multiple of 1/32768
        // comes out as a whole number with no rounding error to allow for.
        ASSERT_EQ(v * 32768, static_cast<int>(v * 32768)) << "steps of 1/32768";
    }
}

TEST_F(RuntimeTest, ReplayingTheSameScriptGivesTheSameSeeds) {
    const auto run = [] {
        // Each run starts from a reset platform, otherwise the clock and retrace count of the
        // first run would carry over into the second.
        reset_platform();
        set_script("0 ENTER\n7\n");
        wait_keys_released({key::enter});
        seed_random(timer_seconds());
        return std::vector<double>{timer_seconds(), random_unit(), random_unit()};
    };
    const std::vector<double> first = run();
    // ENTER is released at retrace 7, so the wait ends there. Exact equality shows that waiting
    // for keys adds no sleep time to the clock.
    EXPECT_EQ(first[0], 7 / 60.0);
    EXPECT_EQ(run(), first);
}

// Stands for a window whose display has gone: closing it never returns, as SDL waits on the
// lost connection; this one ends the process with another status instead.
class LostDisplayBackend final : public Backend {
public:
    // _Exit leaves at once without running exit handlers, so status 3 shows for certain that the
    // back end was destroyed.
    ~LostDisplayBackend() override { std::_Exit(3); }
    Result<void> open(int) override { return {}; }
    void retrace(std::int64_t, const std::uint8_t*, const std::array<Rgb8, 256>&) override {}
    // The text goes to stderr because that is the stream a death test matches against.
    void close_audio() override { std::fputs("sound stopped\n", stderr); }
};

// A library may end the process with exit() in the middle of play (the X library does when the
// display goes away): the sound, which calls into the game from its own thread, stops; the
// window is left to the system.
TEST(RuntimeExitDeathTest, AnExitInPlayStopsTheSoundAndLeavesTheWindow) {
    // The statement runs in a child process. Its status tells the outcomes apart: 4 if the run did
    // not start, 3 if the window was closed, and 0 if exit left the window alone. The message must
    // also appear, which shows that close_audio was called.
    EXPECT_EXIT(
        {
            if (!start_run(std::make_unique<LostDisplayBackend>(), {}).ok()) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "sound stopped");
}

TEST_F(RuntimeTest, WaitKeysReleasedPollsOncePerRetrace) {
    FakeDisplay display;
    ASSERT_TRUE(start_run(std::make_unique<FakeBackend>(display), {}).ok());
    wait_keys_released({key::enter});
    // The keys are checked before the first wait, so a call with nothing held costs no retrace.
    EXPECT_EQ(retrace_count(), 0) << "nothing held: no wait";
    set_script("0 ENTER+S\n4 S\n9\n");
    // Only the listed keys count. ENTER goes up at 4 and ends the wait although S is still held,
    // and ESC was never down.
    wait_keys_released({key::enter, key::escape});
    EXPECT_EQ(retrace_count(), 4);
    EXPECT_EQ(display.retraces, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(key_down(key::s));
}

TEST_F(RuntimeTest, UnscriptedKeysComeFromTheBackEndAtEachRetrace) {
    FakeDisplay display;
    ASSERT_TRUE(start_run(std::make_unique<FakeBackend>(display), {}).ok());
    display.keys = key_bit(key::space);
    // Keys are sampled at a retrace and then stay fixed until the next one, so code that runs
    // between two retraces sees one consistent set.
    EXPECT_FALSE(key_down(key::space)) << "seen only from the next retrace";
    wait_retrace();
    EXPECT_TRUE(key_down(key::space));
    set_pages(1, 0);
    work_page()[0] = 9;
    present_frame();
    // The mark was written to work page 1, so the back end sees it on the shown page only because
    // the copy comes before the retrace.
    EXPECT_EQ(display.first_pixels.back(), 9) << "the back end shows the visible page";
    // The 2 ms come from present_frame alone. The earlier wait_retrace added no sleep.
    EXPECT_EQ(display.slept_ms, 2);
}

// Asking for a key is enough to have it reported, even if it is not down. The set is gathered
// between retraces and cleared at each, so reading Y twice gives one bit and a retrace without
// reads reports 0.
TEST_F(RuntimeTest, TheBackEndHearsWhichKeysWereReadBeforeEachRetrace) {
    FakeDisplay display;
    ASSERT_TRUE(start_run(std::make_unique<FakeBackend>(display), {}).ok());
    key_down(key::y);
    key_down(key::n);
    key_down(key::y);
    wait_retrace();
    wait_retrace();
    key_down(key::left);
    present_frame();
    const KeySet answers = key_bit(key::y) | key_bit(key::n);
    EXPECT_EQ(display.read, (std::vector<KeySet>{answers, 0, key_bit(key::left)}));
}

TEST_F(RuntimeTest, FrameLimitAndCloseRequestEndTheProgram) {
    FakeDisplay display;
    RunOptions options;
    options.frame_limit = 5;
    ASSERT_TRUE(start_run(std::make_unique<FakeBackend>(display), options).ok());
    EXPECT_EQ(run_until_end([] {
                  for (;;) present_frame();
              }),
              0);
    // The limit ends the program when the count reaches 5, and the endless body is left with
    // status 0, as for an END in a script.
    EXPECT_EQ(retrace_count(), 5);

    ASSERT_TRUE(start_run(std::make_unique<FakeBackend>(display), {}).ok());
    // Set after start_run, so it is the wait that must notice the request.
    display.close = true;
    EXPECT_EQ(run_until_end([] { wait_retrace(); }), 0);
    // A status given to end_program comes back as the result of run_until_end, so a body can end
    // with a status other than 0.
    EXPECT_EQ(run_until_end([] { end_program(3); }), 3);
}

TEST_F(RuntimeTest, RecordingPlaysBackTheSameKeys) {
    ScopedWorkDir dir;
    write_file("in.txt", "0 UP\n3 UP+Y\n3 SHOT\n6\n9 ESC\n");
    RunOptions options;
    options.script_file = "in.txt";
    options.record_file = "out.txt";
    options.frame_limit = 12;
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    EXPECT_EQ(run_until_end([] {
                  for (;;) wait_retrace();
              }),
              0);
    finish_run();

    const Result<KeyScript> parsed = parse_key_script(read_file("out.txt"), "out.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const KeyScript& recorded = parsed.value();
    // The recording holds key changes only, so SHOT at 3 is absent. The frame limit of 12 appears
    // as an END, which makes the recording stop where the run did.
    const std::vector<ScriptEvent> expected = {
        {0, false, key_bit(key::up)},
        {3, false, static_cast<KeySet>(key_bit(key::up) | key_bit(key::y))},
        {6, false, 0},
        {9, false, key_bit(key::escape)},
        {12, false, 0, true},
    };
    EXPECT_EQ(recorded.events, expected);
}

// A hook may override the keys that a script has just set. The recording must hold the keys the
// game saw, since the input script alone would not reproduce the run.
TEST_F(RuntimeTest, HookKeysReplaceTheScriptsAndAreRecorded) {
    ScopedWorkDir dir;
    write_file("in.txt", "0 UP\n");
    RunOptions options;
    options.script_file = "in.txt";
    options.record_file = "out.txt";
    ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
    std::vector<KeySet> seen_by_hook;
    // The hook runs after the retrace is counted and the script's keys are in place. Keys it sets
    // at count 2 are therefore down as soon as that wait returns.
    set_retrace_hook([&] {
        seen_by_hook.push_back(held_keys());
        if (retrace_count() == 2) set_held_keys(key_bit(key::left));
        if (retrace_count() == 4) set_held_keys(0);
    });
    for (int i = 0; i < 5; ++i) {
        wait_retrace();
        SCOPED_TRACE("retrace " + std::to_string(retrace_count()));
        EXPECT_EQ(key_down(key::left), retrace_count() >= 2 && retrace_count() < 4);
        // LEFT replaces the whole set, so UP goes up at 2. It does not come back at 4 because the
        // script has no further event to set it again.
        EXPECT_EQ(key_down(key::up), retrace_count() < 2) << "held until the script changes them";
    }
    finish_run();
    EXPECT_EQ(seen_by_hook.size(), 5u) << "once per retrace";
    EXPECT_EQ(seen_by_hook.front(), key_bit(key::up)) << "the hook sees the script's keys";

    const Result<KeyScript> parsed = parse_key_script(read_file("out.txt"), "out.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const KeyScript& recorded = parsed.value();
    // The run has no END in its script and no frame limit, so the END at 5 is the retrace count at
    // which it was finished.
    const std::vector<ScriptEvent> expected = {
        {0, false, key_bit(key::up)},
        {2, false, key_bit(key::left)},
        {4, false, 0},
        {5, false, 0, true},
    };
    EXPECT_EQ(recorded.events, expected);
}

TEST_F(RuntimeTest, RandomGeneratorStateTakenAndPutBackRepeatsTheDraws) {
    seed_random(1234);
    // One draw before taking the state makes sure that a point in mid-sequence can be saved, not
    // just a fresh seed.
    random_unit();
    const std::uint32_t taken = random_generator_state();
    const std::vector<double> first{random_unit(), random_unit(), random_unit()};
    set_random_generator_state(taken);
    // Elements of a braced list are evaluated from left to right, so these three draws come in the
    // same order as the first three.
    EXPECT_EQ((std::vector<double>{random_unit(), random_unit(), random_unit()}), first);
    EXPECT_NE(random_generator_state(), taken);
}

TEST_F(RuntimeTest, StartRunReportsScriptProblems) {
    ScopedWorkDir dir;
    write_file("bad.txt", "0 UP\n1 JUMP\n");
    RunOptions options;
    options.script_file = "bad.txt";
    EXPECT_EQ(start_run(make_headless_backend(), options).error(),
              "bad.txt:2: found 'JUMP', expected a key name (ESC ENTER SPACE UP DOWN LEFT RIGHT Y N S), SHOT or END");
    // /dev/zero has no end and no size to ask for beforehand, so the limit has to apply while
    // reading. 16777216 bytes are 16 MiB.
    const std::pair<const char*, const char*> unreadable[] = {
        {"none.txt", "cannot read the key script: none.txt: cannot find the file"},
        {".", "cannot read the key script: .: is a folder, expected a file"},
        // A device the player names is read, but no further than a script's most.
        {"/dev/zero", "cannot read the key script: /dev/zero: is bigger than 16777216 bytes, the most accepted"},
    };
    for (const auto& [name, says] : unreadable) {
        options.script_file = name;
        EXPECT_EQ(start_run(make_headless_backend(), options).error(), says);
    }
}

// Recording over the script being played would destroy it, so the two options must name different
// files.
TEST_F(RuntimeTest, RecordingRefusesTheScriptItPlaysAndReportsAFailedWrite) {
    ScopedWorkDir dir;
    write_file("keys.txt", "0 UP\n");
    std::filesystem::create_symlink("keys.txt", "link.txt");
    RunOptions options;
    options.script_file = "keys.txt";
    // A plain name, a path with a dot and a symbolic link all lead to one file, so comparing the
    // names as text would not be enough.
    for (const char* same : {"keys.txt", "./keys.txt", "link.txt"}) {
        options.record_file = same;
        EXPECT_NE(start_run(make_headless_backend(), options).error().find("is the key script being played"),
                  std::string::npos) << same;
        // The script must still be whole after each refusal, so the check has to come before the
        // recording is opened for writing.
        EXPECT_EQ(read_file("keys.txt"), "0 UP\n");
    }
    // A recording that cannot be written is given up; the run goes on.
    options.script_file.clear();
    // /dev/full can be opened but fails each write for lack of space, so this reaches the write
    // error and not the error of opening.
    options.record_file = "/dev/full";
    EXPECT_TRUE(start_run(make_headless_backend(), options).ok());
}

}  // namespace
