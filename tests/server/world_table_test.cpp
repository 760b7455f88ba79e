// SPDX-License-Identifier: MIT
// The world table end to end on 127.0.0.1: the game sends a real whole-game run, the server
// replays it with the built game, and forged runs are corrected or refused. The same suite
// runs on SQLite and on a PostgreSQL this test starts from Debian's package.
#include "server/world_table_support.h"

namespace {

using namespace world_table_test;

class WorldTable : public ::testing::TestWithParam<Backend> {
protected:
    std::string database() {
        if (GetParam() == Backend::sqlite) return "sqlite:" + (setting.folder / "scores.db").string();
        EXPECT_EQ(postgres().error(), "");
        return postgres().new_database();
    }
    Setting setting;
};

TEST_P(WorldTable, AWholeGameTheGameSendsIsVerifiedFromItsReplayAndListedOnce) {
    RunningService service(setting.options(database()));
    ASSERT_EQ(service.error(), "");
    const fs::path player = setting.folder / "player";
    fs::copy(TUVAK_GAME_DIR, player, fs::copy_options::recursive);
    const Command played = run_command("cd " + player.string() + " && ./tuvak --headless --script " + game_keys.string() +
                                       " --frames " + game_frames + " --scores " + service.url());
    EXPECT_NE(played.out.find("tuvak: the run was sent to " + service.url()), std::string::npos) << played.out;
    EXPECT_TRUE(fs::is_empty(player / "runs-waiting")) << "a run sent does not wait";

    const json verdict = wait_for_verdict(service.url(), 1);
    EXPECT_EQ(verdict, (json{{"state", "verified"}, {"reason", ""}, {"name", "AUTO"}, {"score", 6070}, {"stage", 7}}));
    // The same run again is the same entry.
    EXPECT_EQ(post_run(service.url(), whole_game_run()), 1);
    EXPECT_EQ(get_json(service.url(), "/api/table"),
              (json{{"entries", {{{"rank", 1}, {"name", "AUTO"}, {"score", 6070}, {"stage", 7}, {"run", 1}}}}}));
    httplib::Client client(service.url());
    const httplib::Result keys = client.Get("/runs/1.keys");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->body, whole_game_run());
    const httplib::Result front = client.Get("/");
    ASSERT_TRUE(front);
    EXPECT_NE(front->body.find("<td>AUTO</td><td>6070</td><td>7</td>"), std::string::npos) << front->body;
    EXPECT_EQ(get_json(service.url(), "/healthz")["ok"], true);
}

TEST_P(WorldTable, EditedAndForeignRunsAreCorrectedOrRefusedByTheReplay) {
    RunningService service(setting.options(database()));
    ASSERT_EQ(service.error(), "");
    const std::string& run = whole_game_run();
    ASSERT_NE(run.find("\n34353\n34356 RIGHT\n"), std::string::npos) << "keys of the name entry";
    struct Case {
        std::string what;
        std::string run;
        std::string state;
        std::string reason;  // a part of the reason
        std::int64_t score;  // of a verified run
        std::string name;    // of a verified run
    };
    const Case cases[] = {
        {"a claim edited", replace_line(run, "# claimed:", "# claimed: entry stage=7 score=999999 name=AUTO\n"),
         "verified", "the replay gave 'entry stage=7 score=6070 name=AUTO'", 6070, "AUTO"},
        // One more Enter in the name entry: one more letter.
        {"keys edited", replace_line(run, "34353", "34353\n34354 ENTER\n34355\n"), "verified", "the run claimed", 6070,
         "AUUTO"},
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
        {"no starting table", std::regex_replace(run, std::regex("PLACE [^\n]*\n"), ""), "refused", "names no STAGE", 0, {}},
        {"no end", cut_before(run, 34570, ""), "refused", "expected a recording to end", 0, {}},
        {"a billion frames", cut_before(run, 34570, "1000000000 END\n"), "refused", "past the 648000 frames", 0, {}},
        {"no name entry", cut_before(run, 2000, "2000 END\n"), "refused", "ends without a name entry", 0, {}},
    };
    std::vector<std::int64_t> ids;
    for (const Case& c : cases) {
        ids.push_back(post_run(service.url(), c.run));
        EXPECT_GT(ids.back(), 0) << c.what;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const json verdict = wait_for_verdict(service.url(), ids[i]);
        ASSERT_TRUE(verdict.is_object());
        EXPECT_EQ(verdict["state"], c.state);
        EXPECT_NE(verdict["reason"].get<std::string>().find(c.reason), std::string::npos) << verdict["reason"];
        if (c.state != "verified") continue;
        EXPECT_EQ(verdict["score"], c.score);
        EXPECT_EQ(verdict["name"], c.name);
    }
    // Only what the replay verified is on the table.
    EXPECT_EQ(get_json(service.url(), "/api/table")["entries"].size(), 3u);
}

TEST_P(WorldTable, ARunWhoseVerifierDiedIsVerifiedByAnotherOnce) {
    const std::string where = database();
    {
        Result<std::unique_ptr<Storage>> storage = open_storage(where);
        ASSERT_TRUE(storage.ok()) << storage.error();
        const AddedRun added = storage.value()->add_run(whole_game_run(), sha256_hex(whole_game_run()), "127.0.0.1");
        ASSERT_TRUE(added.is_new);
        // A verifier that takes it and dies: its lease runs out after a second.
        ASSERT_TRUE(storage.value()->claim_run("dead", 1).has_value());
    }
    RunningService service(setting.options(where));
    ASSERT_EQ(service.error(), "");
    EXPECT_EQ(wait_for_verdict(service.url(), 1)["state"], "verified");
    Result<std::unique_ptr<Storage>> storage = open_storage(where);
    ASSERT_TRUE(storage.ok());
    EXPECT_EQ(storage.value()->verification_count(), 1);
    EXPECT_FALSE(storage.value()->finish_run(1, "dead", Verdict{true, {}, "LATE", 1, 1})) << "the dead one comes back";
    EXPECT_EQ(storage.value()->find_run(1)->name, "AUTO");
}

INSTANTIATE_TEST_SUITE_P(Databases, WorldTable, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const ::testing::TestParamInfo<Backend>& backend) {
                             return backend.param == Backend::sqlite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

}  // namespace
