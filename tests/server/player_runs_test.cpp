// SPDX-License-Identifier: MIT
// Players' sessions sent as the game sends them, each run compared with what the player's own
// game printed: screenshots taken in play, a game late in a long session, other starts and
// settings in tables of their own, and the server's own faults, which leave runs queued
// until they pass. These run on SQLite: the storage does not matter here.
#include <sys/mount.h>

#include "server/world_table_support.h"

namespace {

using namespace world_table_test;

class PlayerRuns : public ::testing::Test {
protected:
    ServiceOptions options() const { return setting.options("sqlite:" + (setting.folder / "scores.db").string()); }
    // Plays a session in a player's folder of its own, sending to url; what the game printed.
    Command play(const std::string& name, const std::string& script, const std::string& url) {
        const fs::path folder = setting.folder / name;
        fs::copy(TUVAK_GAME_DIR, folder, fs::copy_options::recursive);
        std::ofstream(folder / "session.keys") << script;
        return run_command("cd " + folder.string() + " && ./tuvak --headless --script session.keys --entries --scores " +
                           url);
    }
    Setting setting;
};

// The script with S held besides the other keys from frame from to frame to.
std::string with_s_held(const std::string& script, std::int64_t from, std::int64_t to) {
    const auto line_of = [](std::int64_t frame, const std::string& keys, bool s) {
        const std::string all = s ? (keys.empty() ? "S" : keys + "+S") : keys;
        return std::to_string(frame) + (all.empty() ? "" : " " + all) + "\n";
    };
    std::string out;
    std::string held;
    bool pressed = false;
    bool released = false;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || line.ends_with("END")) {
            out += line + "\n";
            continue;
        }
        const std::int64_t frame = std::stoll(line);
        const std::size_t space = line.find(' ');
        const std::string keys = space == std::string::npos ? "" : line.substr(space + 1);
        if (!pressed && frame >= from) {
            if (frame > from) out += line_of(from, held, true);
            pressed = true;
        }
        if (pressed && !released && frame >= to) {
            if (frame > to) out += line_of(to, held, false);
            released = true;
        }
        held = keys;
        out += line_of(frame, keys, pressed && !released);
    }
    return out;
}

TEST_F(PlayerRuns, ScreenshotsTakenInPlayAreReplayedAsPlayed) {
    RunningService service(options());
    ASSERT_EQ(service.error(), "");
    // S waits for its release inside the frame: a tap and a held S change the game's timing.
    const std::string tapped = with_s_held(slurp(game_keys), 20000, 20006);
    const std::string scripts[] = {session_script("", 0, 34000, 1, tapped),
                                   session_script("", 0, 34000, 1, with_s_held(tapped, 2000, 2060))};
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
        SCOPED_TRACE(i);
        const Command played = play("player" + std::to_string(i), scripts[i], service.url());
        const std::string own = own_entry(played.out);
        ASSERT_NE(own, "") << played.out;
        EXPECT_EQ(own.find("score=6070"), std::string::npos) << "S changed nothing: the test shows nothing";
        EXPECT_EQ(server_entry(wait_for_verdict(service.url(), static_cast<std::int64_t>(i) + 1)), own);
    }
}

TEST_F(PlayerRuns, AGameLateInALongSessionIsOneRunVerifiedAsPlayed) {
    ServiceOptions chosen = options();
    // A cap below the session's length: only the game's own length counts.
    chosen.verifier.frame_cap = 30000;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    // A thousand seconds in the menu, then a game.
    const Command played = play("player", session_script("", 60000, 12000), service.url());
    const std::string own = own_entry(played.out);
    ASSERT_NE(own, "") << played.out;
    const json run = wait_for_verdict(service.url(), 1);
    EXPECT_EQ(server_entry(run), own) << run;
    EXPECT_EQ(run["category"], "main");
    EXPECT_EQ(run["place"], 1);
}

TEST_F(PlayerRuns, OtherStartsAndSettingsHaveTablesOfTheirOwn) {
    RunningService service(options());
    ASSERT_EQ(service.error(), "");
    ASSERT_GT(post_run(service.url(), whole_game_run()), 0);
    EXPECT_EQ(wait_for_verdict(service.url(), 1)["category"], "main");
    const json main_before = get_json(service.url(), "/api/table");

    const Command stage6 = play("stage6", session_script("", 0, 3000, 6), service.url());
    // The options menu: GAME SPEED to SLOW, down to BACK, then START GAME.
    std::string slow_menu = "10 DOWN\n11\n40 DOWN\n41\n80 ENTER\n85\n140 ENTER\n145\n";
    for (int i = 0; i < 6; ++i) slow_menu += std::to_string(180 + 30 * i) + " DOWN\n" + std::to_string(181 + 30 * i) + "\n";
    slow_menu += "380 ENTER\n385\n440 UP\n441\n470 UP\n471\n";
    const Command slow = play("slow", session_script(slow_menu, 480, 3000), service.url());
    const struct {
        std::string category;
        std::string own;
    } expected[] = {{"stage6", own_entry(stage6.out)}, {"slow", own_entry(slow.out)}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].category);
        ASSERT_NE(expected[i].own, "") << stage6.out << slow.out;
        const json run = wait_for_verdict(service.url(), static_cast<std::int64_t>(i) + 2);
        EXPECT_EQ(server_entry(run), expected[i].own);
        EXPECT_EQ(run["category"], expected[i].category);
        EXPECT_EQ(run["place"], 1);
        const json table = get_json(service.url(), "/api/table?category=" + expected[i].category);
        ASSERT_EQ(table["entries"].size(), 1u);
        EXPECT_EQ(table["entries"][0]["run"], i + 2);
        EXPECT_EQ(table["entries"][0]["category"], expected[i].category);
    }
    EXPECT_EQ(get_json(service.url(), "/api/table"), main_before) << "the main table holds whole games alone";
    httplib::Client client(service.url());
    const httplib::Result front = client.Get("/?category=slow");
    ASSERT_TRUE(front);
    EXPECT_NE(front->body.find("world table: slow"), std::string::npos);
    EXPECT_NE(front->body.find("<td>slow</td>"), std::string::npos);
    EXPECT_NE(front->body.find("href=\"/?category=stage6\""), std::string::npos);
}

// The replay folder on a small file system of its own, full; root alone can mount one.
class FullDisk {
public:
    explicit FullDisk(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        if (geteuid() != 0 || mount("tuvak-test", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return;
        mounted_ = true;
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    ~FullDisk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    void make_room() { fs::remove(folder_ / "filler"); }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(PlayerRuns, TheServersOwnFaultsLeaveRunsQueuedUntilTheyPass) {
    FullDisk disk(setting.folder / "replays");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    ServiceOptions chosen = options();
    chosen.verifier.work_folder = (setting.folder / "replays").string();
    chosen.retry_seconds = 1;
    chosen.retry_max_seconds = 1;
    RunningService service(chosen);
    ASSERT_EQ(service.error(), "");
    const std::int64_t id = post_run(service.url(), whole_game_run());
    ASSERT_GT(id, 0);
    // Tried and tried again: never a verdict while the disk is full.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(get_json(service.url(), "/api/runs/" + std::to_string(id))["state"], "queued");
    const json health = get_json(service.url(), "/healthz");
    EXPECT_EQ(health["ok"], false);
    EXPECT_EQ(health["waiting_on_faults"], 1);
    EXPECT_NE(health["fault"].get<std::string>().find("cannot write the replay's keys"), std::string::npos) << health;
    // The game copy gone is a fault too, and so it stays queued.
    const fs::path moved = setting.folder / "moved";
    fs::rename(setting.game, moved);
    disk.make_room();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(get_json(service.url(), "/api/runs/" + std::to_string(id))["state"], "queued");
    EXPECT_NE(get_json(service.url(), "/healthz")["fault"].get<std::string>().find("is missing"), std::string::npos);
    fs::rename(moved, setting.game);
    EXPECT_EQ(wait_for_verdict(service.url(), id)["score"], 6070);
    EXPECT_EQ(get_json(service.url(), "/healthz")["ok"], true);
}

}  // namespace
