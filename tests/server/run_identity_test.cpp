// SPDX-License-Identifier: MIT
// What the server makes of a run without replaying it: its digest (one for every spelling),
// the GAME line of its head, a game's play and category, and what a replay printed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/runtime.h"
#include "shell/run_head.h"
#include "verifier.h"

namespace {

const std::string run_head =
    "VERSION 0.1.0\nDATA 76714f00ff1e44ce\nTIMING 0\nSTAGE 1\nPLACE 1 A 10\nPLACE 2 B 10\nPLACE 3 C 10\n"
    "PLACE 4 D 10\nGAME 40 80 2343900709 1 1 0 NORMAL.PAL\n";
// A key line holds until the next one: RIGHT is down from frame 77 until the bare 172 lets it go.
// The claim is a comment, and the digest must not depend on it.
const std::string run = run_head + "# claimed: entry stage=1 score=5 name=X\n40 ENTER\n43\n77 RIGHT\n172\n300 END\n";

TEST(RunDigest, EverySpellingOfARunIsOneRunAndEveryChangeOfPlayAnother) {
    const std::string digest = run_digest(run);
    // The spellings differ in text but not in what is held at each frame. A second 43 changes
    // nothing, 77 RIGHT overrides 77 LEFT on the same frame, and 100 RIGHT repeats a key already
    // down. The SHOT line neither adds a key nor lets go of RIGHT.
    const std::pair<std::string, std::string> same[] = {
        {"CRLF", "VERSION 0.1.0\r\nDATA 76714f00ff1e44ce\r\nTIMING 0\r\nSTAGE 1\r\nPLACE 1 A 10\r\nPLACE 2 B 10\r\n"
                 "PLACE 3 C 10\r\nPLACE 4 D 10\r\nGAME 40 80 2343900709 1 1 0 NORMAL.PAL\r\n40 ENTER\r\n43\r\n"
                 "77 RIGHT\r\n172\r\n300 END\r\n"},
        {"lower case and leading zeros", run_head + "040 enter\n43\n77 right\n0172\n300 end\n"},
        {"comments, no claim", "# mine\n" + run_head + "40 ENTER\n# here\n43\n77 RIGHT\n172\n300 END\n"},
        {"repeated and overridden lines", run_head + "40 ENTER\n43\n43\n77 LEFT\n77 RIGHT\n100 RIGHT\n172\n300 END\n"},
        {"a SHOT line", run_head + "40 ENTER\n43\n77 RIGHT\n100 SHOT\n172\n300 END\n"},
    };
    for (const auto& [what, text] : same) EXPECT_EQ(run_digest(text), digest) << what;
    // Each text departs from the run in one point only, down to an end one frame later or another
    // generator state in the GAME line, so each difference must reach the digest by itself.
    const std::pair<std::string, std::string> other[] = {
        {"a key", run_head + "40 ENTER\n43\n77 LEFT\n172\n300 END\n"},
        {"an S", run_head + "40 ENTER\n43\n77 RIGHT\n100 RIGHT+S\n172\n300 END\n"},
        {"the end", run_head + "40 ENTER\n43\n77 RIGHT\n172\n301 END\n"},
        {"the generator", "VERSION 0.1.0\nDATA 76714f00ff1e44ce\nTIMING 0\nSTAGE 1\nPLACE 1 A 10\nPLACE 2 B 10\n"
                          "PLACE 3 C 10\nPLACE 4 D 10\nGAME 40 80 1 1 1 0 NORMAL.PAL\n40 ENTER\n43\n77 RIGHT\n172\n300 END\n"},
    };
    for (const auto& [what, text] : other) EXPECT_NE(run_digest(text), digest) << what;
    // Text that is no run still gets a digest, the plain SHA-256 of its bytes.
    EXPECT_EQ(run_digest("not a run"), sha256_hex("not a run"));
}

TEST(RunHeadGame, TheGameLineIsReadWholeOrRefused) {
    const Result<KeyScript> script = parse_key_script(run, "run");
    ASSERT_TRUE(script.ok());
    const Result<RecordingHead> head = read_recording_head(script.value());
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head.value().game, (GameStart{true, 40, 80, 2343900709u, 1, 1, 0, "NORMAL.PAL"}));
    // Formatting gives back the very line that was read, newline included, so reader and writer
    // must change together.
    EXPECT_EQ(format_game_start(head.value().game), "GAME 40 80 2343900709 1 1 0 NORMAL.PAL\n");
    // 4294967296 is 2^32, one more than an unsigned 32-bit state can hold. The palette must be a
    // bare file name, so a path is refused, and %zz is not a valid percent escape.
    const std::pair<std::string, std::string> broken[] = {
        {"GAME 40 80 1 1 1 0", "expected 7"},
        {"GAME 40 80 4294967296 1 1 0 NORMAL.PAL", "expected a generator state"},
        {"GAME -1 80 1 1 1 0 NORMAL.PAL", "expected a frame"},
        {"GAME 40 80 1 3 1 0 NORMAL.PAL", "expected a game speed 1 or 2"},
        {"GAME 40 80 1 1 2 0 NORMAL.PAL", "expected a detail level"},
        {"GAME 40 80 1 1 1 0 ../NORMAL.PAL", "expected a palette file"},
        {"GAME 40 80 1 1 1 0 %zz", "run:"},
    };
    for (const auto& [line, error] : broken) {
        // The count runs from GAME up to its newline, which stays, so the lines after it are
        // untouched. The replacement is made on a copy because run is shared by the tests.
        const std::string text = std::string(run).replace(run.find("GAME"), run.find('\n', run.find("GAME")) - run.find("GAME"), line);
        const Result<KeyScript> parsed = parse_key_script(text, "run");
        // A bad GAME line still parses as a key script; only reading the head refuses it.
        ASSERT_TRUE(parsed.ok()) << line;
        const Result<RecordingHead> read = read_recording_head(parsed.value());
        ASSERT_FALSE(read.ok()) << line;
        EXPECT_NE(read.error().find(error), std::string::npos) << read.error();
    }
}

// The cases tell the three plays apart: one follows the keys timed from the game's start, one the
// session's keys up to the game's end, and one the course. Stage, speed and detail belong to all
// three, since changing any of them leaves nothing shared.
TEST(PlayIdentity, OneGameWhereverItsSessionPutItWhateverNameItTookAndHoweverItWasMoved) {
    const RunHead head{"0.1.0", "76714f00ff1e44ce", 0};
    const std::string course = "0123456789abcdef";
    // How many of the three plays two runs share.
    const auto shared = [&](const std::string& a, const PlayedGame& game_a, const std::string& b,
                            const PlayedGame& game_b) {
        const Result<KeyScript> script_a = parse_key_script(a, "a");
        const Result<KeyScript> script_b = parse_key_script(b, "b");
        // EXPECT is used because a gtest ASSERT returns without a value, which a lambda returning
        // a count does not allow.
        EXPECT_TRUE(script_a.ok() && script_b.ok());
        const std::vector<std::string> plays_a = play_identities(script_a.value(), head, game_a);
        const std::vector<std::string> plays_b = play_identities(script_b.value(), head, game_b);
        int count = 0;
        // Every match is counted, so equal plays within one run would push the count for "itself"
        // above 3; the expected 3 also shows that they differ from each other.
        for (const std::string& play : plays_a) count += std::count(plays_b.begin(), plays_b.end(), play);
        return count;
    };
    const std::string keys = "40 ENTER\n43\n77 RIGHT\n172\n200 ENTER\n205\n300 END\n";
    // The game runs from frame 40 to 180, so the ENTER at 200 comes after its end and belongs to
    // the name entry, not to the play.
    const PlayedGame game{40, 180, 1, 1, 1, 0, 0, course};
    struct Case {
        std::string what;
        std::string keys;
        PlayedGame game;
        int shared;
    };
    // "Later in the session" moves start, end and keys by 1000 frames, so only the keys timed from
    // the start agree. "Menu keys before the game" loses only the session's play. Where the course
    // is to be ruled out as a match, the case gives another one.
    const Case cases[] = {
        {"itself", keys, game, 3},
        {"the name keys changed", "40 ENTER\n43\n77 RIGHT\n172\n200 LEFT\n205\n300 END\n", game, 3},
        {"menu keys before the game", "10 DOWN\n12\n" + keys, game, 2},
        {"later in the session", "1040 ENTER\n1043\n1077 RIGHT\n1172\n1300 END\n", {1040, 1180, 1, 1, 1, 0, 0, "0000000000000001"}, 1},
        {"its start moved", keys, {45, 180, 1, 1, 1, 0, 0, "0000000000000001"}, 1},
        {"its keys moved, the same course", "41 ENTER\n44\n78 RIGHT\n173\n300 END\n", {40, 181, 1, 1, 1, 0, 0, course}, 1},
        {"another game", "40 ENTER\n43\n78 RIGHT\n172\n300 END\n", {40, 180, 1, 1, 1, 0, 0, "0000000000000001"}, 0},
        {"an S in play", "40 ENTER\n43\n77 RIGHT+S\n172\n300 END\n", {40, 180, 1, 1, 1, 0, 0, "0000000000000001"}, 0},
        {"SLOW", keys, {40, 180, 1, 2, 1, 0, 0, course}, 0},
        {"STRIPPED", keys, {40, 180, 1, 1, 0, 0, 0, course}, 0},
        {"another stage", keys, {40, 180, 2, 1, 1, 0, 0, course}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(shared(keys, game, c.keys, c.game), c.shared) << c.what;
}

TEST(Categories, WholeGamesAtNormalSpeedAreTheMainTable) {
    // A name lists what departs from stage 1, speed 1 and timing 0, joined by hyphens: stage 2,
    // speed 2 and timing 1 give stage2-slow-timing1. The second case changes detail and scroll and
    // is still main, so neither makes a category.
    const std::pair<PlayedGame, std::string> cases[] = {
        {{0, 1, 1, 1, 1, 0, 0, {}}, "main"},    {{0, 1, 1, 1, 0, 1, 0, {}}, "main"},
        {{0, 1, 6, 1, 1, 0, 0, {}}, "stage6"},  {{0, 1, 1, 2, 1, 0, 0, {}}, "slow"},
        {{0, 1, 1, 1, 1, 0, 1, {}}, "timing1"}, {{0, 1, 2, 2, 1, 0, 1, {}}, "stage2-slow-timing1"},
    };
    for (const auto& [game, name] : cases) EXPECT_EQ(category_of(game), name) << played_game_line(game);
}

TEST(ReplayOutput, TheLastEntryCountsWithTheGameBeforeIt) {
    const PlayedGame game{864040, 888881, 1, 2, 1, 0, 0, "00ff00ff00ff00ff"};
    // Two games and two entries are printed, and the later pair must win. The entry keeps the
    // stage of its own line, 7, although its game began at stage 1, and %20 in the name is read as
    // a space.
    const ReplayEntry entry = last_entry("game start=0 end=9 stage=1 speed=1 detail=1 scroll=0 timing=0 "
                                         "course=0000000000000000\n"
                                         "entry stage=1 score=5 name=X\n" + played_game_line(game) +
                                         "\nentry stage=7 score=6070 name=A%20B\nframes=9\n");
    EXPECT_TRUE(entry.found);
    EXPECT_EQ(entry.name, "A B");
    EXPECT_EQ(entry.score, 6070);
    EXPECT_EQ(entry.stage, 7);
    ASSERT_TRUE(entry.has_game);
    EXPECT_EQ(entry.game, game);
    // An entry with no game line before it is still found, but one whose score is not a number is
    // not.
    EXPECT_FALSE(last_entry("entry stage=1 score=5 name=X\n").has_game);
    EXPECT_FALSE(last_entry("entry stage=1 score=x name=X\n").found);
    // A game that ends before it starts is refused, and so is a line without its course.
    EXPECT_FALSE(parse_played_game_line("game start=9 end=1 stage=1 speed=1 detail=1 scroll=0 timing=0 "
                                        "course=0000000000000000").ok());
    EXPECT_FALSE(parse_played_game_line("game start=1 end=9 stage=1 speed=1 detail=1 scroll=0 timing=0").ok());
}

TEST(ReplayNames, OnlyNamesTheGridCanMakeAreTaken) {
    const Result<std::vector<std::string>> alphabet = read_name_alphabet(TUVAK_GAME_DIR);
    ASSERT_TRUE(alphabet.ok()) << alphabet.error();
    // Names are refused for being empty, too long or holding a character outside the grid; lower
    // case counts as outside, so auto fails where AUTO passes.
    const std::pair<std::string, bool> cases[] = {
        {"AUTO", true}, {"A&'B C.", true}, {"UNKNOWN", true}, {"", false},
        {"NINECHARS", false}, {"<b>", false}, {"auto", false}, {"A\nB", false},
    };
    for (const auto& [name, taken] : cases) EXPECT_EQ(is_game_name(name, alphabet.value()), taken) << name;
    // A folder without the alphabet gives an error, not an empty alphabet that would refuse every
    // name.
    EXPECT_FALSE(read_name_alphabet("/nonexistent").ok());
}

}  // namespace
