#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace {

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
    const std::vector<std::vector<std::string>> cases = {
        {"--stage", "7"}, {"--stage", "0"}, {"--frames", "-5"}, {"--frames", "12x"},
        {"--script"},     {"--bogus"},       {"--wav"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        const Result<CommandLine> parsed = parse_command_line(args);
        EXPECT_FALSE(parsed.ok());
        EXPECT_FALSE(parsed.error().empty());
    }
}

}  // namespace
