// SPDX-License-Identifier: MIT
// High-score entry driven by key scripts in a copy of the game folder: who is asked, where
// a result goes, and how the name grid moves, adds, deletes and finishes.
#include <cstdint>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "screens/high_score_entry.h"
#include "screens/high_scores.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "support/test_support.h"

namespace {

class HighScoreEntryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        settings = {};
        counters = {};
        play = {};
        // A screen that never returns ends the run here instead of hanging the test.
        RunOptions options;
        options.frame_limit = 3000;
        ASSERT_TRUE(start_run(make_headless_backend(), options).ok());
        font_sprites.file_name = "PFONT1.FNT";
        load_sprite_set(font_sprites);
        // Cells named by place: row letter and column digit (column 10 is "0").
        std::string alphabet;
        for (int row = 0; row < 5; ++row) {
            for (int column = 1; column <= 10; ++column) {
                alphabet += std::string(1, static_cast<char>('A' + row)) + std::to_string(column % 10) + ",";
            }
        }
        write_file("data/alphabet.DAT", alphabet + "<-,OK\r\n");
        ASSERT_TRUE(save_high_scores({"P1", "P2", "P3", "P4", "400", "300", "200", "100"}).ok());
        saved_file = read_file(high_score_file);
    }
    void TearDown() override {
        finish_run();
        font_sprites = {};
        PlatformTest::TearDown();
    }
    ScopedWorkDir game{WithGameData::yes};
    std::string saved_file;
};

// One press after another, from 5 retraces on: each held for 2 retraces, 6 apart. Returns
// the retrace of the last release.
std::int64_t press(const std::vector<std::string>& keys) {
    std::string script;
    std::int64_t at = retrace_count() + 5;
    for (const std::string& k : keys) {
        script += std::to_string(at) + " " + k + "\n" + std::to_string(at + 2) + "\n";
        at += 6;
    }
    set_script(script);
    return at - 4;
}

TEST(ScoreOfLine, TakesTheLeadingNumberToTheNearestInteger) {
    const struct {
        const char* line;
        std::int32_t value;
    } cases[] = {
        {"12000", 12000}, {"0", 0},        {"", 0},     {"ABC", 0},
        {"42XY", 42},     {"-7", -7},      {"12.5", 12}, {"13.5", 14},
        {"2.7", 3},       {"99999999999", std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(score_of_line(c.line), c.value);
    }
}

TEST_F(HighScoreEntryTest, AQualifyingScoreIsPlacedStrictlyBelowEqualOnesAndSaved) {
    const struct {
        std::int32_t score;
        HighScoreTable table;
    } cases[] = {
        {500, {"A1", "P1", "P2", "P3", "500", "400", "300", "200"}},  // place 1 moves 1-3 down
        {300, {"P1", "P2", "A1", "P3", "400", "300", "300", "200"}},  // below the equal place 2
        {101, {"P1", "P2", "P3", "A1", "400", "300", "200", "101"}},  // place 4 changes alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        ASSERT_TRUE(save_high_scores({"P1", "P2", "P3", "P4", "400", "300", "200", "100"}).ok());
        play.score = c.score;
        // Y; Enter on A1; up to delete, right to OK, Enter; Enter leaves the table.
        const std::int64_t end = press({"Y", "ENTER", "UP", "RIGHT", "ENTER", "ENTER"});
        EXPECT_EQ(run_until_end(enter_high_score), std::nullopt);
        EXPECT_EQ(load_high_scores(), c.table);
        EXPECT_EQ(retrace_count(), end) << "the table was shown and left with Enter";
    }
}

TEST_F(HighScoreEntryTest, AScoreEqualToTheFourthIsNotAsked) {
    play.score = 100;
    set_script("0 Y\n");
    EXPECT_EQ(run_until_end(enter_high_score), std::nullopt);
    EXPECT_EQ(retrace_count(), 0) << "nothing shown";
    EXPECT_EQ(read_file(high_score_file), saved_file);
}

TEST_F(HighScoreEntryTest, NReturnsAtOnceWithoutSavingAndAHeldYIsNoAnswer) {
    play.score = 500;
    const struct {
        const char* label;
        std::vector<std::pair<int, const char*>> events;  // retraces from now, keys
        std::int64_t end;
    } cases[] = {
        {"N", {{10, "N"}, {12, ""}}, 10},
        {"Y held from before, then N", {{0, "Y"}, {20, ""}, {30, "N"}, {32, ""}}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::int64_t start = retrace_count();
        std::string script;
        for (const auto& [frame, keys] : c.events) {
            script += std::to_string(start + frame) + (*keys != '\0' ? std::string(" ") + keys : "") + "\n";
        }
        set_script(script);
        EXPECT_EQ(run_until_end(enter_high_score), std::nullopt) << "no name entry, no table";
        EXPECT_EQ(retrace_count() - start, c.end);
        EXPECT_EQ(read_file(high_score_file), saved_file);
        set_script(std::to_string(retrace_count()) + "\n");
    }
}

TEST_F(HighScoreEntryTest, NameGridMovesWrapsAddsDeletesAndFinishes) {
    const struct {
        const char* label;
        std::vector<std::string> keys;
        const char* name;
    } cases[] = {
        {"left wraps to column 10", {"LEFT", "ENTER", "DOWN", "UP", "UP", "RIGHT", "ENTER"}, "A0"},
        {"down from row 6 wraps to row 1", {"UP", "DOWN", "ENTER", "UP", "RIGHT", "ENTER"}, "A1"},
        {"down from row 5 column 7 lands on column 1",
         {"RIGHT", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "UP",
          "ENTER", "DOWN", "RIGHT", "ENTER"},
         "E1"},
        {"right on row 6 column 2 wraps to column 1", {"UP", "RIGHT", "RIGHT", "UP", "ENTER", "DOWN", "RIGHT", "ENTER"},
         "E1"},
        {"left on row 6 column 1 stays", {"UP", "LEFT", "UP", "ENTER", "DOWN", "RIGHT", "ENTER"}, "E1"},
        {"up from column 2 keeps column 2", {"RIGHT", "UP", "UP", "ENTER", "DOWN", "ENTER"}, "E2"},
        {"up from column 5 lands on column 1", {"RIGHT", "RIGHT", "RIGHT", "RIGHT", "UP", "UP", "ENTER", "DOWN",
                                                "RIGHT", "ENTER"},
         "E1"},
        {"Enter with an arrow acts before the move", {"RIGHT+ENTER", "ENTER", "UP", "ENTER"}, "A1A2"},
        {"several arrows at once all act", {"DOWN+RIGHT", "ENTER", "UP", "UP", "ENTER"}, "B2"},
        {"a ninth entry is refused",
         {"ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "UP", "RIGHT", "ENTER"},
         "A1A1A1A1A1A1A1A1"},
        {"delete removes the last entry", {"ENTER", "RIGHT", "ENTER", "LEFT", "UP", "ENTER", "RIGHT", "ENTER"}, "A1"},
        {"delete with nothing entered stays at zero", {"UP", "ENTER", "DOWN", "ENTER", "UP", "RIGHT", "ENTER"}, "A1"},
        {"finishing with nothing entered", {"UP", "RIGHT", "ENTER"}, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::int64_t end = press(c.keys);
        std::string name;
        EXPECT_EQ(run_until_end([&] { name = enter_name(); }), std::nullopt);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(retrace_count(), end) << "returns once Enter is let go";
    }
}

TEST_F(HighScoreEntryTest, EnterInTheFirstFrameFillsASlotWithEntryZero) {
    NameEntry entry = open_name_entry();
    ASSERT_EQ(entry.selected, 0);
    // Held before the first frame reads the keys.
    set_script(std::to_string(retrace_count()) + " ENTER\n" + std::to_string(retrace_count() + 2) + "\n");
    EXPECT_FALSE(run_name_entry_frame(entry));
    EXPECT_EQ(entry.count, 1);
    EXPECT_EQ(entry.slots[1], "");
    // The empty entry takes one of the eight places: only seven more fit.
    press({"ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER", "UP", "RIGHT", "ENTER"});
    while (!run_name_entry_frame(entry)) {
    }
    EXPECT_EQ(entry.name, "A1A1A1A1A1A1A1");
}

}  // namespace

namespace {

void never_waits() { ADD_FAILURE() << "the save waited for a lock nobody holds"; }

// Another game saved while this one was at its name entry: the entry goes into the table as
// the file holds it then, or is left out, said so, when the new scores leave it no place.
TEST_F(HighScoreEntryTest, TheEntryGoesIntoTheTableAsItIsWhenSaved) {
    const struct {
        const char* what;
        HighScoreTable saved_meanwhile;
        std::int32_t score;
        SaveOutcome outcome;
        HighScoreTable table;
    } cases[] = {
        {"placed among the other game's", {"X1", "P1", "P2", "P3", "450", "400", "300", "200"}, 350,
         SaveOutcome::saved, {"X1", "P1", "A1", "P2", "450", "400", "350", "300"}},
        {"crowded out", {"X1", "X2", "X3", "X4", "900", "800", "700", "600"}, 350, SaveOutcome::outranked,
         {"X1", "X2", "X3", "X4", "900", "800", "700", "600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(save_high_scores(c.saved_meanwhile).ok());
        const Result<SaveOutcome> saved = commit_high_score("A1", c.score, never_waits);
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(saved.value(), c.outcome);
        EXPECT_EQ(load_high_scores(), c.table);
    }
}

// The notice over the table follows the failure's kind, whatever its message says: with no
// HOME the player is not told the file is read-only.
TEST_F(HighScoreEntryTest, TheNoticeOfAFailedSaveFollowsItsKind) {
    set_file_folders(".", ".", "no folder to save in: XDG_DATA_HOME is not set and HOME is not set");
    const Result<SaveOutcome> nowhere = commit_high_score("A1", 500, never_waits);
    EXPECT_EQ(unsaved_notice(nowhere.kind()), "NOT SAVED: NO FOLDER TO SAVE IN");
    set_file_folders(".", ".");
    std::filesystem::permissions(high_score_file, std::filesystem::perms(0444));
    const Result<SaveOutcome> read_only = commit_high_score("A1", 500, never_waits);
    EXPECT_EQ(unsaved_notice(read_only.kind()), "NOT SAVED: SCORE FILE READ-ONLY");
    EXPECT_EQ(read_file(high_score_file), saved_file);
    EXPECT_EQ(unsaved_notice(FailureKind::no_space), "NOT SAVED: THE DISK IS FULL");
}

// Another game holds the save lock (its disk slow): the save waits, a frame of the table with
// "SAVING..." at a time, and keeps the entry once the lock is let go; no frame is drawn when
// nobody holds it (above).
TEST_F(HighScoreEntryTest, ASaveWaitsForABusyLockFrameByFrame) {
    std::optional<Result<SaveLock>> other{lock_for_update(high_score_file)};
    ASSERT_TRUE(other->ok());
    int frames = 0;
    SavingScreen saving;
    const std::int64_t before = retrace_count();
    const Result<SaveOutcome> saved = commit_high_score("A1", 350, [&] {
        show_saving_frame(saving);
        if (++frames == 10) other.reset();
    });
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved.value(), SaveOutcome::saved);
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(retrace_count() - before, 10);
    EXPECT_EQ(load_high_scores(), (HighScoreTable{"P1", "A1", "P2", "P3", "400", "350", "300", "200"}));
}

// The program ends (the window closed, the frame limit) while the save waits: the wait goes
// on without frames and the entry is kept before the end goes on.
TEST_F(HighScoreEntryTest, AnEndWhileTheSaveWaitsStillKeepsTheEntry) {
    std::optional<Result<SaveLock>> other{lock_for_update(high_score_file)};
    ASSERT_TRUE(other->ok());
    std::thread letting_go;
    const std::optional<int> status = run_until_end([&] {
        (void)commit_high_score("A1", 350, [&] {
            letting_go = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                other.reset();
            });
            end_program(0);
        });
    });
    letting_go.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(load_high_scores(), (HighScoreTable{"P1", "A1", "P2", "P3", "400", "350", "300", "200"}));
}

}  // namespace
