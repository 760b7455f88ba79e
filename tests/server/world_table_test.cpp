// SPDX-License-Identifier: MIT
// The world table end to end on 127.0.0.1: the game sends a real whole-game run, the server
// replays it with the built game, and forged runs are corrected or refused. The same suite
// runs on SQLite and on a PostgreSQL this test starts from Debian's package.
#include "server/world_table_support.h"

namespace {

using namespace world_table_test;

// Runs each test once per database backend, with a folder and a database of its own. Most tests
// start a RunningService on that database, post runs over HTTP and poll until the replay has given
// a verdict, then compare the table with what the replay found. Posting only yields an id; whether
// a run counts is known later, so a test waits for the verdict before it reads the table. The
// lease and ranking tests also work on Storage directly, to set up states that are hard to reach
// through the service.
class WorldTable : public ::testing::TestWithParam<Database> {
protected:
    // Call this once per test and keep the string: SQLite gives the same file each time, but
    // PostgreSQL is asked for a new database on every call. A server that failed to start is only
    // recorded as a failure here, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::string database() {
        if (GetParam() == Database::sqlite) return "sqlite:" + (setting.folder / "scores.db").string();
        EXPECT_EQ(postgres().error(), "");
        return postgres().new_database();
    }
    Setting setting;
};

TEST_P(WorldTable, AWholeGameTheGameSendsIsVerifiedFromItsReplayAndListedOnce) {
    RunningService service(setting.options(database()));
    ASSERT_EQ(service.error(), "");
    // The game runs in a copy, so the runs-waiting folder it writes belongs to this test and the
    // built game folder stays as it was.
    const fs::path player = setting.folder / "player";
    fs::copy(TUVAK_GAME_DIR, player, fs::copy_options::recursive);
    const Command played = run_command("cd " + player.string() + " && ./tuvak --headless --script " + game_keys.string() +
                                       " --frames " + game_frames + " --scores " + service.url());
    EXPECT_NE(played.out.find("tuvak: the run was sent to " + service.url()), std::string::npos) << played.out;
    // fs::is_empty throws when the path does not exist, so this also needs the folder to be there.
    EXPECT_TRUE(fs::is_empty(player / "runs-waiting")) << "a run sent does not wait";

    // The database is new, so the run the game sent has id 1.
    const json verdict = wait_for_verdict(service.url(), 1);
    // The whole object is compared, so an extra field fails too: a first run must carry no
    // same_as.
    EXPECT_EQ(verdict, (json{{"state", "verified"}, {"reason", ""}, {"name", "AUTO"}, {"score", 6070}, {"stage", 7},
                             {"category", "main"}, {"place", 1}}));
    // The same run again is the same entry.
    EXPECT_EQ(post_run(service.url(), whole_game_run()), 1);
    // The inner braces hold one object rather than a key and a value, so the json library builds
    // an array with a single entry.
    EXPECT_EQ(get_json(service.url(), "/api/table"),
              (json{{"category", "main"},
                    {"entries",
                     {{{"rank", 1}, {"name", "AUTO"}, {"score", 6070}, {"stage", 7}, {"run", 1}, {"category", "main"}}}}}));
    httplib::Client client(service.url());
    const httplib::Result keys = client.Get("/runs/1.keys");
    ASSERT_TRUE(keys);
    // Run 1 came from the game itself, so this also shows that the game sent the same bytes as
    // whole_game_run() holds.
    EXPECT_EQ(keys->body, whole_game_run());
    const httplib::Result front = client.Get("/");
    ASSERT_TRUE(front);
    EXPECT_NE(front->body.find("<td>AUTO</td><td>6070</td><td>7</td><td>main</td>"), std::string::npos) << front->body;
    EXPECT_EQ(get_json(service.url(), "/healthz")["ok"], true);
}

TEST_P(WorldTable, EditedAndForeignRunsAreCorrectedOrRefusedByTheReplay) {
    RunningService service(setting.options(database()));
    ASSERT_EQ(service.error(), "");
    const std::string& run = whole_game_run();
    // The name edits below rely on this gap: keys are released at 34353 and RIGHT follows at
    // 34356, so an ENTER at 34354 and its release at 34355 fit between them without putting frames
    // out of order.
    ASSERT_NE(run.find("\n34353\n34356 RIGHT\n"), std::string::npos) << "keys of the name entry";
    struct Case {
        std::string what;
        std::string run;
        std::string state;
        std::string reason;  // a part of the reason
        std::int64_t score;  // of a verified run
        std::string name;    // of a verified run
    };
    // The first case is the game as played, its claim edited; every later one that plays the
    // same game is that game again, whatever its name.
    const std::string same_game = "the same game as run ";
    // Keep the edited claim first: its id, ids[0], is the run that every same_game case must point
    // back to. Only two cases end verified, this one in the main category with 6070 and the one
    // with another timing, which replays to 3240 and is listed under timing1. A new verified case
    // would change the table sizes checked at the end.
    const Case cases[] = {
        {"a claim edited", replace_line(run, "# claimed:", "# claimed: entry stage=7 score=999999 name=AUTO\n"),
         "verified", "the replay gave 'entry stage=7 score=6070 name=AUTO'", 6070, "AUTO"},
        // One more Enter in the name entry: one more letter, the same game.
        {"keys of the name edited", replace_line(run, "34353", "34353\n34354 ENTER\n34355\n"), "refused", same_game, 0, {}},
        {"keys of play edited", replace_line(run, "206 RIGHT", "206 LEFT\n"), "refused", "ends without a name entry", 0, {}},
        {"another timing", replace_line(run, "TIMING 0", "TIMING 1\n"), "verified", "the run claimed", 3240, "AUTO"},
        // The keys meant for stage 1 do not clear stage 2: the game never reaches its name entry.
        {"another start stage", replace_line(run, "STAGE 1", "STAGE 2\n"), "refused", "ends without a name entry", 0, {}},
        // Over a table of better scores 6070 places nowhere: no name is asked for.
        {"a better starting table", std::regex_replace(run, std::regex("PLACE ([1-4]) [^\n]*"), "PLACE $1 TOP 99999"),
         "refused", "ends without a name entry", 0, {}},
        {"other data", replace_line(run, "DATA ", "DATA 0123456789abcdef\n"), "refused",
         "the run was played with data 0123456789abcdef", 0, {}},
        {"another version", replace_line(run, "VERSION ", "VERSION 0.0.9\n"), "refused",
         "the run was played on version 0.0.9", 0, {}},
        {"no version", replace_line(run, "VERSION ", ""), "refused", "names no VERSION", 0, {}},
        {"no data digest", replace_line(run, "DATA ", ""), "refused", "names no DATA", 0, {}},
        {"no timing", replace_line(run, "TIMING ", ""), "refused", "names no TIMING", 0, {}},
        {"no starting table", std::regex_replace(run, std::regex("PLACE [^\n]*\n"), ""), "refused",
         "a GAME line without a table", 0, {}},
        // The game's start moved: the same keys meet another clock and play another game.
        {"the game started elsewhere", std::regex_replace(run, std::regex("GAME 40 "), "GAME 45 "), "refused",
         same_game, 0, {}},
        {"another generator", std::regex_replace(run, std::regex("GAME 40 ([0-9]+) [0-9]+"), "GAME 40 $1 7"), "refused",
         same_game, 0, {}},
        {"SLOW named", std::regex_replace(run, std::regex("(GAME 40 [0-9]+ [0-9]+) 1"), "$1 2"), "refused",
         "ends without a name entry", 0, {}},
        {"a palette file elsewhere", std::regex_replace(run, std::regex("NORMAL.PAL"), "../../etc/passwd"), "refused",
         "expected a palette file", 0, {}},
        {"a GAME line twice", replace_line(run, "GAME ", "GAME 40 0 1 1 1 0 NORMAL.PAL\nGAME 40 0 1 1 1 0 NORMAL.PAL\n"),
         "refused", "a second GAME line", 0, {}},
        // The whole session, as servers before runs of one game took it: the same game.
        {"the session's format", replace_line(run, "GAME ", ""), "refused", same_game, 0, {}},
        {"a frame line broken", replace_line(run, "206 RIGHT", "206 RIGHTWARDS\n"), "refused", "run:", 0, {}},
        {"frames out of order", replace_line(run, "206 RIGHT", "20 RIGHT\n"), "refused", "frames that do not decrease", 0, {}},
        {"no end", cut_before(run, 34570, ""), "refused", "expected a recording to end", 0, {}},
        {"a billion frames", cut_before(run, 34570, "1000000000 END\n"), "refused", "past the 648000 frames", 0, {}},
        {"no name entry", cut_before(run, 2000, "2000 END\n"), "refused", "ends without a name entry", 0, {}},
        {"a huge word", replace_line(run, "206 RIGHT", "206 " + std::string(100000, 'X') + "\n"), "refused", "run:", 0, {}},
    };
    std::vector<std::int64_t> ids;
    // Everything is posted before any verdict is awaited. Even a malformed run gets an id above 0,
    // since the refusal comes as a verdict and not as an answer to the post; ids stays parallel to
    // cases.
    for (const Case& c : cases) {
        ids.push_back(post_run(service.url(), c.run));
        EXPECT_GT(ids.back(), 0) << c.what;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const json verdict = wait_for_verdict(service.url(), ids[i]);
        // The verdict is const, and operator[] on a const json value can't add what is missing, so
        // anything but an object has to stop the test here.
        ASSERT_TRUE(verdict.is_object());
        EXPECT_EQ(verdict["state"], c.state);
        EXPECT_NE(verdict["reason"].get<std::string>().find(c.reason), std::string::npos) << verdict["reason"];
        // This matters for the case with a word of 100000 letters: the reason may name the trouble
        // but must not carry the word along.
        EXPECT_LE(verdict["reason"].get<std::string>().size(), 200u) << "no copy of the run in its reason";
        // The reason text doubles as the marker for duplicates: these cases must also name the
        // first run by its id.
        if (c.reason == same_game) {
            EXPECT_EQ(verdict["same_as"], ids[0]);
        }
        // Refused cases hold a score of 0 and an empty name only as fillers, so they are not
        // compared.
        if (c.state != "verified") continue;
        EXPECT_EQ(verdict["score"], c.score);
        EXPECT_EQ(verdict["name"], c.name);
    }
    // Only what the replay verified is on the table, each game once, in its category.
    const json main = get_json(service.url(), "/api/table")["entries"];
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0]["run"], ids[0]);
    const json timing = get_json(service.url(), "/api/table?category=timing1")["entries"];
    ASSERT_EQ(timing.size(), 1u);
    EXPECT_EQ(timing[0]["score"], 3240);
}

TEST_P(WorldTable, ARunWhoseVerifierDiedIsVerifiedByAnotherOnce) {
    // Kept in a variable because three openings must reach the same database: the storage of the
    // dead verifier, the service, and the storage that checks the outcome. The inner block closes
    // the first before the service starts.
    const std::string where = database();
    {
        Result<std::unique_ptr<Storage>> storage = open_storage(where);
        ASSERT_TRUE(storage.ok()) << storage.error();
        const Result<AddedRun> added = storage.value()->add_run(whole_game_run(), run_digest(whole_game_run()), "127.0.0.1");
        ASSERT_TRUE(added.ok() && added.value().is_new);
        // A verifier that takes it and dies: its lease runs out after a second.
        ASSERT_TRUE(storage.value()->claim_run("dead", 1).value().has_value());
    }
    RunningService service(setting.options(where));
    ASSERT_EQ(service.error(), "");
    EXPECT_EQ(wait_for_verdict(service.url(), 1)["state"], "verified");
    Result<std::unique_ptr<Storage>> storage = open_storage(where);
    ASSERT_TRUE(storage.ok());
    // The claim that ran out does not count as a verification; only the one that finished does.
    EXPECT_EQ(storage.value()->verification_count().value(), 1);
    // The late verdict is well formed and claims success, so it is turned down only because "dead"
    // no longer holds the run. The call itself works and returns false, and the name below stays
    // AUTO.
    EXPECT_FALSE(storage.value()->finish_run(1, "dead", Verdict{true, {}, "LATE", 1, 1, "main", {"late"}}).value()) << "the dead one comes back";
    EXPECT_EQ(storage.value()->find_run(1).value()->name, "AUTO");
}

TEST_P(WorldTable, CosmeticVariantsAndARetypedNameAreOneEntry) {
    RunningService service(setting.options(database()));
    ASSERT_EQ(service.error(), "");
    const std::string& run = whole_game_run();
    const std::int64_t first = post_run(service.url(), run);
    ASSERT_GT(first, 0);
    const std::string crlf = std::regex_replace(run, std::regex("\n"), "\r\n");
    const std::string claim = "# claimed: entry stage=7 score=6070 name=AUTO\n";
    // Each variant changes the bytes but not the keys the game would see, so each post must return
    // the first run's id. In the overridden line, for example, LEFT and then RIGHT are given for
    // frame 206 and the later one counts, which leaves the original key.
    const std::pair<std::string, std::string> variants[] = {
        {"a comment added", "# mine\n" + run},
        {"CRLF line ends", crlf},
        {"lower-case keys", std::regex_replace(run, std::regex(" RIGHT\n"), " right\n")},
        {"a release line doubled", replace_line(run, "172", "172\n172\n")},
        {"a frame written with a leading zero", replace_line(run, "206 RIGHT", "0206 RIGHT\n")},
        {"the claim moved", replace_line(run, "# claimed:", "") + claim},
        {"a line overridden in its frame", replace_line(run, "206 RIGHT", "206 LEFT\n206 RIGHT\n")},
        {"a SHOT line", replace_line(run, "206 RIGHT", "206 RIGHT\n206 SHOT\n")},
    };
    for (const auto& [what, text] : variants) EXPECT_EQ(post_run(service.url(), text), first) << what;
    // Fetched, the name retyped: a run of its own until its replay shows the same game.
    httplib::Client client(service.url());
    const httplib::Result keys = client.Get("/runs/" + std::to_string(first) + ".keys");
    ASSERT_TRUE(keys);
    // The extra ENTER changes the keys themselves, so unlike the variants above this cannot be
    // matched when it is posted; only the replay shows that the game before the name entry is the
    // same.
    const std::string thief = replace_line(keys->body, "34353", "34353\n34354 ENTER\n34355\n");
    const std::int64_t second = post_run(service.url(), thief);
    EXPECT_NE(second, first);
    EXPECT_EQ(wait_for_verdict(service.url(), first)["name"], "AUTO");
    const json copied = wait_for_verdict(service.url(), second);
    EXPECT_EQ(copied["state"], "refused");
    EXPECT_EQ(copied["same_as"], first);
    const json table = get_json(service.url(), "/api/table")["entries"];
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0]["name"], "AUTO");
}

TEST_P(WorldTable, TheTableRanksByScoreThenTheEarlierRunInEachCategory) {
    Result<std::unique_ptr<Storage>> opened = open_storage(database());
    ASSERT_TRUE(opened.ok()) << opened.error();
    Storage& storage = *opened.value();
    // Runs 1 to 5: a tie at 500 between 2 and 4, and one of another category.
    const std::pair<std::int64_t, std::string> results[] = {{300, "main"}, {500, "main"}, {900, "stage6"},
                                                              {500, "main"}, {700, "main"}};
    // Each run is added, claimed and finished before the next is added. claim_run() takes no id,
    // so having just one run waiting ensures that "w" holds the very run it then finishes.
    for (std::size_t i = 0; i < std::size(results); ++i) {
        // The text differs for each run and also fills the last field of the verdict, so no two of
        // these runs can be taken for the same game.
        const std::string text = "run " + std::to_string(i);
        const Result<AddedRun> added = storage.add_run(text, sha256_hex(text), "127.0.0.1");
        ASSERT_TRUE(added.ok()) << added.error();
        ASSERT_TRUE(storage.claim_run("w", 60).value().has_value());
        Verdict verdict{true, {}, "R" + std::to_string(i + 1), results[i].first, 1, results[i].second, {text}};
        ASSERT_TRUE(storage.finish_run(added.value().id, "w", verdict).value());
    }
    const Result<std::vector<TableEntry>> table = storage.table("main", 10);
    ASSERT_TRUE(table.ok()) << table.error();
    std::vector<std::int64_t> order;
    for (const TableEntry& entry : table.value()) order.push_back(entry.run);
    // In main, run 5 leads with 700, runs 2 and 4 tie at 500 and the lower id goes first, and run
    // 1 closes with 300. Run 3 has the highest score, 900, but belongs to stage6 and is left out.
    EXPECT_EQ(order, (std::vector<std::int64_t>{5, 2, 4, 1}));
    // Places are counted within a category, so run 3 is first in stage6 while run 5 is first in
    // main.
    const std::pair<std::int64_t, std::int64_t> places[] = {{5, 1}, {2, 2}, {4, 3}, {1, 4}, {3, 1}};
    for (const auto& [run, place] : places) EXPECT_EQ(storage.find_run(run).value()->place, place) << run;
    EXPECT_EQ(storage.categories().value(), (std::vector<std::string>{"main", "stage6"}));
    EXPECT_EQ(storage.table("stage6", 10).value().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Databases, WorldTable, ::testing::Values(Database::sqlite, Database::postgres),
                         [](const ::testing::TestParamInfo<Database>& backend) {
                             // gtest appends this to each test's name, where it allows only
                             // letters, digits and underscores.
                             return backend.param == Database::sqlite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

}  // namespace
