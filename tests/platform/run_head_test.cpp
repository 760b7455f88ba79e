// SPDX-License-Identifier: MIT
// The head lines a run adds to a recording: read back as written, refused when malformed.
#include <string>

#include "platform/runtime.h"
#include "support/test_support.h"

namespace {

TEST(RunHead, ReadsBackWhatItWrites) {
    const RunHead head{"0.1.0", "169e5188def26bd1", 1};
    // The formatted lines are parsed together with a STAGE line and a frame line, so the run's own
    // lines must leave the rest of the head readable.
    const Result<KeyScript> parsed = parse_key_script(format_run_head(head) + "STAGE 2\n5 UP\n", "run");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // All three fields have to survive the round trip, including the 1 given last.
    EXPECT_EQ(parsed.value().run, head);
    EXPECT_EQ(parsed.value().session.stage, 2);
    EXPECT_EQ(format_run_head(RunHead{}), "") << "a recording that names none has no such lines";
}

TEST(RunHead, MalformedLinesAreRefusedSayingWhy) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"TIMING 2\n", "run:1: found '2', expected TIMING 0 or 1"},
        {"TIMING 0\nTIMING 1\n", "run:2: found a second TIMING line, expected one"},
        {"VERSION 1\nVERSION 2\n", "run:2: found a second VERSION line, expected one"},
        {"DATA\n", "run:1: found 0 words after 'DATA', expected one"},
        {"DATA a b\n", "run:1: found 2 words after 'DATA', expected one"},
        {"DATA " + std::string(65, 'f') + "\n", "run:1: found a DATA of 65 characters, expected at most 64"},
        {"5 UP\nVERSION 1\n", "run:2: found 'VERSION' after frame lines, expected the head first"},
    };
    for (const Case& c : cases) {
        const Result<KeyScript> parsed = parse_key_script(c.text, "run");
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

}  // namespace
