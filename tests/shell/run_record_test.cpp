// SPDX-License-Identifier: MIT
// The run kept in memory: its head, its keys and its end; the digest of the data it names.
#include <filesystem>
#include <string>

#include "assets/high_score_file.h"
#include "assets/loaded_records.h"
#include "platform/video.h"
#include "shell/run_record.h"
#include "support/test_support.h"

namespace {

// Records runs driven by a key script and by wait_retrace, and compares the finished text whole
// before parsing it back as a recording. The script is set before start_run_record, and
// finish_run_record comes after the last retrace; a game inside the session is marked by
// note_game_start and note_game_end. The remaining tests take the digest of a data folder and
// check a run's head against the version and that digest.
class RunRecordTest : public PlatformTest {};

TEST_F(RunRecordTest, HoldsTheHeadTheKeyChangesAndAnEndOneRetraceOn) {
    SessionStart start;
    start.stage = 3;
    start.has_table = true;
    // Four names come first, then their scores in the same order, so A goes with 40 and PLACE 1
    // reads A 40.
    start.table = {"A", "B C", "D", "E", "40", "30", "20", "10"};
    set_script("2 ENTER\n4 LEFT+UP\n6\n");
    start_run_record(start, RunHead{"9.9", "00ff", 0});
    // Eight waits bring the run to retrace 8, and its END line stands one further on, at 9.
    for (int i = 0; i < 8; ++i) wait_retrace();
    const std::string run = finish_run_record({"X Y", 70, 7});
    // The keys come out in the recorder's own order: LEFT+UP in the script is written as UP+LEFT.
    // Blanks in names become %20, so that a name stays one word.
    EXPECT_EQ(run, "# a run of tuvak: the keys of a game from its start to its name entry\n"
                   "VERSION 9.9\nDATA 00ff\nTIMING 0\nSTAGE 3\n"
                   "PLACE 1 A 40\nPLACE 2 B%20C 30\nPLACE 3 D 20\nPLACE 4 E 10\n"
                   "# claimed: entry stage=7 score=70 name=X%20Y\n"
                   "2 ENTER\n4 UP+LEFT\n6\n9 END\n");
    // It plays back as a recording.
    const Result<KeyScript> parsed = parse_key_script(run, "run");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const Result<RecordingHead> head = read_recording_head(parsed.value());
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head.value().session, start);
    EXPECT_EQ(parsed.value().events.back(), (ScriptEvent{9, false, 0, true}));
}

TEST_F(RunRecordTest, AGameBegunLaterStartsItsRunWithTheStateItBeganIn) {
    SessionStart start;
    start.stage = 1;
    start.has_table = true;
    // Differs from the table in start, which shows that the PLACE lines are taken when the game
    // begins.
    const HighScoreTable later{"P", "Q", "R", "S", "9", "8", "7", "6"};
    set_script("2 ENTER\n4 LEFT+UP\n9 DOWN\n12\n");
    start_run_record(start, RunHead{"9.9", "00ff", 0});
    // At retrace 5 ENTER is over and LEFT+UP is still held. The run therefore leaves out the line
    // for frame 2 and opens with 5 UP+LEFT.
    for (int i = 0; i < 5; ++i) wait_retrace();
    // What the session changed before the game: the generator, a setting, the table.
    set_random_generator_state(1234);
    // These globals must be set before note_game_start, which takes them into the run: the state
    // 1234 and the speed 2 reappear in the GAME line.
    start_stage = 1;
    settings.game_speed = 2;
    high_scores_in_memory = {true, later};
    note_game_start();
    for (int i = 0; i < 8; ++i) wait_retrace();
    // The game began at retrace 5 and eight more have passed, so it ends at 13 and the END line
    // says 14.
    note_game_end();
    const std::string run = finish_run_record({"X", 70, 1});
    EXPECT_EQ(run, "# a run of tuvak: the keys of a game from its start to its name entry\n"
                   "VERSION 9.9\nDATA 00ff\nTIMING 0\nSTAGE 1\n"
                   "PLACE 1 P 9\nPLACE 2 Q 8\nPLACE 3 R 7\nPLACE 4 S 6\n"
                   "GAME 5 0 1234 2 1 0 NORMAL.PAL\n"
                   "# claimed: entry stage=1 score=70 name=X\n"
                   "5 UP+LEFT\n9 DOWN\n12\n14 END\n");
    const PlayedGame played = played_game();
    // The course is compared with itself here, so only the other fields count; the next line
    // checks its length.
    EXPECT_EQ(played, (PlayedGame{5, 13, 1, 2, 1, 0, 0, played.course}));
    EXPECT_EQ(played.course.size(), 16u);
    const Result<KeyScript> parsed = parse_key_script(run, "run");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const Result<RecordingHead> head = read_recording_head(parsed.value());
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head.value().game, (GameStart{true, 5, 0, 1234, 2, 1, 0, "NORMAL.PAL"}));
    // Both are globals that outlive the test, so they are set back for the tests that follow.
    settings = {};
    high_scores_in_memory = {};
}

TEST(DataDigest, ChangesWithThePlayDataOnly) {
    ScopedWorkDir dir(WithGameData::yes);
    const std::string folder = dir.path().string();
    const Result<std::string> first = digest_data_folder(folder);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value().size(), 16u);
    struct Case {
        std::string file;
        bool changes;
    };
    // The table, the settings and what the game writes do not decide play; levels do.
    const Case cases[] = {
        {"data/hs.DAT", false}, {"data/setup.dat", false}, {"shot1.bmp", false}, {"data/window.txt", false},
        {"runs-waiting/run-1.keys", false}, {"data/level1map.dat", true}, {"Graphic/MAIN.spr", true},
    };
    for (const Case& c : cases) {
        // A file that exists gets one more byte and one that does not is created with that byte.
        // Either is undone after the check, so each digest differs from the first by one file at
        // most.
        const bool existed = std::filesystem::exists(c.file);
        const std::string before = existed ? read_file(c.file) : "";
        write_file(c.file, before + "x");
        const Result<std::string> after = digest_data_folder(folder);
        ASSERT_TRUE(after.ok());
        EXPECT_EQ(after.value() != first.value(), c.changes) << c.file;
        if (existed) {
            write_file(c.file, before);
        } else {
            std::filesystem::remove(c.file);
        }
    }
}

TEST(RunHeadCheck, RefusesAnotherVersionOrDataAndTakesWhatNamesNone) {
    ScopedWorkDir dir(WithGameData::yes);
    const std::string digest = digest_data_folder(dir.path().string()).value();
    EXPECT_TRUE(check_run_head(RunHead{}, dir.path().string()).ok());
    EXPECT_TRUE(check_run_head(RunHead{TUVAK_VERSION, digest, 0}, dir.path().string()).ok());
    // The digest is the right one, so only the version can be the cause; the next check turns this
    // round.
    EXPECT_EQ(check_run_head(RunHead{"0.0.1", digest, 0}, dir.path().string()).error(),
              "the run was played on version 0.0.1, this game is version " TUVAK_VERSION);
    EXPECT_EQ(check_run_head(RunHead{TUVAK_VERSION, "0000", 0}, dir.path().string()).error(),
              "the run was played with data 0000, this game's data is " + digest);
}

}  // namespace
