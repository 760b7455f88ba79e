// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/files.h"
#include "shell/command_line.h"

namespace {

// Feeds argument lists straight to parse_command_line() and checks the Result: a known option with
// a bad or absent value fails the whole parse with a message, while an unknown argument is only
// collected in ignored. The last test checks the text help_text() builds from a choice of folders.
// No game is started.
TEST(CommandLineTest, ParsesEveryOption) {
    const Result<CommandLine> parsed =
        parse_command_line({"--headless", "--script", "k.txt", "--frames", "300", "--summary", "--stage", "4",
                            "--record", "r.txt", "--fullscreen", "--wav", "s.wav"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const CommandLine& line = parsed.value();
    EXPECT_TRUE(line.headless);
    EXPECT_EQ(line.script_file, "k.txt");
    EXPECT_EQ(line.frame_limit, 300);
    EXPECT_TRUE(line.summary);
    EXPECT_EQ(line.start_stage, 4);
    EXPECT_EQ(line.record_file, "r.txt");
    EXPECT_EQ(line.form_override, 1);
    EXPECT_EQ(line.wav_file, "s.wav");
}

TEST(CommandLineTest, RejectsBadValues) {
    // Stages 0 and 7 lie just outside the six stages. "12x" must fail as a whole rather than be
    // read as 12, and --script and --wav stand last with no value to take.
    const std::vector<std::vector<std::string>> cases = {
        {"--stage", "7"}, {"--stage", "0"}, {"--frames", "-5"}, {"--frames", "12x"},
        {"--script"},     {"--stage=9"},     {"--wav"},      {"--scale", "0"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        const Result<CommandLine> parsed = parse_command_line(args);
        EXPECT_FALSE(parsed.ok());
        EXPECT_FALSE(parsed.error().empty());
    }
}

TEST(CommandLineTest, TakesValuesAfterAnEqualsSign) {
    // Only the first equals sign splits name from value, so --script=a=b.txt gives a=b.txt.
    const Result<CommandLine> parsed = parse_command_line({"--stage=3", "--frames=40", "--script=a=b.txt", "--scale=2"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().start_stage, 3);
    EXPECT_EQ(parsed.value().frame_limit, 40);
    EXPECT_EQ(parsed.value().script_file, "a=b.txt");
    EXPECT_EQ(parsed.value().window_scale, 2);
    EXPECT_TRUE(parsed.value().ignored.empty());
}

TEST(CommandLineTest, CollectsArgumentsItDoesNotKnow) {
    // --summary takes no value, so --summary=yes counts as unknown and is kept whole, while the
    // plain --summary still sets the flag. Ignored arguments keep their order.
    const Result<CommandLine> parsed = parse_command_line({"--bogus", "--summary=yes", "-x", "--summary", "file"});
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().ignored, (std::vector<std::string>{"--bogus", "--summary=yes", "-x", "file"}));
    EXPECT_TRUE(parsed.value().summary);
}

// --help shows the folders it was given safe for a terminal (a folder named with an escape
// sequence cannot retitle it) and names every file, variable and exit status.
TEST(CommandLineTest, HelpNamesEverythingAndShowsFoldersSafely) {
    // ESC ]0; up to BEL is the sequence that sets a terminal's title.
    const std::string hostile = "/nowhere/\x1b]0;owned\x07";
    for (const FileFolderChoice& folders :
         {FileFolderChoice{hostile, hostile + "/save", false, {}}, FileFolderChoice{hostile, hostile, false, "HOME \x1b[31m"}}) {
        const std::string text = help_text(folders);
        // Bytes of 0x80 and above fail whether char is signed or not: they are either negative or
        // not below 0x7F.
        for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c) << " in " << text;
        // The control bytes must appear spelled out, not dropped, so the folder can still be
        // recognised.
        EXPECT_NE(text.find("\\x1B]0;owned\\x07"), std::string::npos) << text;
        for (const char* named :
             {"data/hs.DAT", "data/hs.DAT.lock", "hs.DAT.damaged", "data/window.txt", "screenshotN.bmp",
              "shotFRAME.bmp", "runs-waiting/", "runs-refused/", "scores.url", "controls.txt",
              "gamecontrollerdb.txt", "XDG_DATA_HOME", "HOME", "SSL_CERT_FILE", "SSL_CERT_DIR",
              "SDL" "_GAMECONTROLLERCONFIG", "\n  0 ", "\n  1 ", "\n  2 "}) {
            EXPECT_NE(text.find(named), std::string::npos) << named;
        }
    }
}

}  // namespace
