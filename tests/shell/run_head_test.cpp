// SPDX-License-Identifier: MIT
// A recording's head: where the session starts and what a run depends on, read back as
// written, refused line by line when malformed.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"
#include "shell/run_head.h"

namespace {

// Parses text as a key script and reads the recording's head from it, passing on an error from
// either step in the same Result. The first test formats a head and a session and expects equal
// values back from read_head. The second gives it one malformed text at a time and compares the
// whole error, whose file name comes from the name handed to parse_key_script here.
Result<RecordingHead> read_head(const std::string& text) {
    const Result<KeyScript> parsed = parse_key_script(text, "keys.txt");
    if (!parsed) return failure(parsed.error());
    return read_recording_head(parsed.value());
}

// A table entry of every byte value, and the longest entry taken.
SessionStart sample_session() {
    SessionStart session;
    session.stage = 3;
    session.has_table = true;
    // The 256 bytes include the blank, the line feed, NUL and the percent sign, which would split
    // or end a PLACE line if they were written unescaped.
    for (int b = 0; b < 256; ++b) session.table[0] += static_cast<char>(b);
    // The percent sign here is plain text: %20 must come back as these three characters and not as
    // a blank.
    session.table[1] = "A B #1 %20";
    session.table[2] = "";
    // Exactly at the limit, which is 1024 bytes by the refusal expected below for a name one byte
    // longer.
    session.table[3] = std::string(max_table_entry_bytes, 'Z');
    session.table[4] = "12000";
    return session;
}

TEST(RecordingHead, ReadsBackWhatItWrites) {
    const RunHead run{"0.1.0", "169e5188def26bd1", 1};
    const Result<RecordingHead> read =
        read_head("# head\n" + format_run_head(run) + format_session_start(sample_session()) + "0 ENTER\n9 end\n");
    // Stops the test on a failure, since the lines below take the value out of the result.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().run, run);
    EXPECT_EQ(read.value().session, sample_session());
    EXPECT_EQ(format_run_head(RunHead{}), "") << "a recording that names none has no such lines";

    // The keyword is taken in lower case too. With no PLACE lines the session has no table, and
    // the text may then stop without an END line.
    const Result<RecordingHead> stage_only = read_head("stage 5\n10 UP\n");
    ASSERT_TRUE(stage_only.ok()) << stage_only.error();
    EXPECT_EQ(stage_only.value().session, (SessionStart{5, false, {}}));
}

// Each text is refused at its first fault, and the number in the error is the line of that fault.
// Where something is absent, such as PLACE 3 or the END line, the number is that of the last line
// of the text.
TEST(RecordingHead, MalformedLinesTablesAndEndsAreRefusedSayingWhy) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string four_places = "PLACE 1 A 1\nPLACE 2 B 2\nPLACE 3 C 3\nPLACE 4 D 4\n";
    const std::string long_name(max_table_entry_bytes + 1, 'N');
    const Case cases[] = {
        {"TIMING 2\n", "keys.txt:1: found '2', expected TIMING 0 or 1"},
        {"TIMING 0\nTIMING 1\n", "keys.txt:2: found a second TIMING line, expected one"},
        {"VERSION 1\nVERSION 2\n", "keys.txt:2: found a second VERSION line, expected one"},
        {"DATA\n", "keys.txt:1: found 0 words after 'DATA', expected one"},
        {"DATA a b\n", "keys.txt:1: found 2 words after 'DATA', expected one"},
        {"DATA " + std::string(65, 'f') + "\n", "keys.txt:1: found a DATA of 65 characters, expected at most 64"},
        {"STAGE 7\n", "keys.txt:1: found '7', expected a stage number from 1 to 6"},
        {"STAGE\n", "keys.txt:1: found the end of the line, expected STAGE and a stage number"},
        {"STAGE 2\nSTAGE 2\n", "keys.txt:2: found a second STAGE line, expected one"},
        {"PLACE 5 A 1\n", "keys.txt:1: found '5', expected a place number from 1 to 4"},
        {"PLACE 1 A\n", "keys.txt:1: found the end of the line, expected PLACE, a place number, a name and a score"},
        {"PLACE 1 A 1 2\n", "keys.txt:1: found '2', expected the end of the line"},
        {"PLACE 1 A%4 1\n", "keys.txt:1: found 'A%4', expected % and two hex digits for each escaped byte"},
        {"PLACE 1 A 1%G0\n", "keys.txt:1: found '1%G0', expected % and two hex digits for each escaped byte"},
        {"PLACE 1 A 1\nPLACE 1 B 2\n", "keys.txt:2: found a second PLACE 1, expected one"},
        {"PLACE 2 " + long_name + " 1\n", "keys.txt:1: found a name of 1025 bytes, expected at most 1024"},
        {"PLACE 1 A 1\nPLACE 2 B 2\nPLACE 4 D 4\n9 END\n", "keys.txt:4: found no PLACE 3, expected a table of places 1 to 4"},
        {four_places + "5 UP\n", "keys.txt:5: found the end of the file, expected a recording to end with a line FRAME END"},
        {four_places, "keys.txt:4: found the end of the file, expected a recording to end with a line FRAME END"},
        {"ten ENTER\n", "keys.txt:1: found 'ten', expected a frame number or a head line (STAGE, PLACE, VERSION, DATA, "
                        "TIMING, GAME)"},
        {"GAME 1 0 1 1 1 0 NORMAL.PAL\n9 END\n", "keys.txt:2: found a GAME line without a table, expected PLACE lines "
                                                 "for places 1 to 4"},
    };
    for (const Case& c : cases) {
        const Result<RecordingHead> read = read_head(c.text);
        ASSERT_FALSE(read.ok()) << c.text;
        // The whole text is compared, so a change of wording or of line counting in the reader
        // shows up here.
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

}  // namespace
