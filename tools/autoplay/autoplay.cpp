// A developer's tool, never part of the game: plays stages by itself and writes the keys
// it held as a key script that replays the same session in the real game.
//
//   tuvak_autoplay --stage N --out FILE [--game-dir DIR] [--attempts K] [--beam B]
//
// Runs the game in-process on the headless back end exactly as the program does
// (start_run, start_up, run_main_menu), with a hook at every retrace: it chooses START GAME,
// leaves the intro, plans the stage with a look-ahead on copies of the game and plays the
// plan, presses Enter at the end of the stage and stops inside the next stage's intro (after
// stage 6, inside the ending). A plan that cannot clear the stage is tried again from
// another START frame, which gives the stage other random seeds. Each attempt runs in a
// child process, so every one starts from the program's fresh state.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_copy.h"
#include "planner.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

constexpr KeySet enter_key = 1u << 1;  // script_keys: ENTER
static_assert(script_keys[1].code == key::enter);
constexpr int press_frames = 3;         // one press: held this long, then let go
constexpr int frames_before_enter_at_end = 5;
constexpr int frames_into_next_screen = 60;

struct Attempt {
    int stage = 1;
    std::int64_t menu_press = 40;  // the retrace START GAME is pressed at
    int intro_frames = 30;         // how long the intro is shown
    PlannerOptions planner;
};

struct Outcome {
    bool cleared = false;
    std::string why;
    std::vector<std::pair<std::int64_t, KeySet>> changes;
    std::int64_t play_start = 0;
    std::int64_t play_end = 0;
    std::int64_t last_frame = 0;
    long long hidden_frames = 0;
};

// The hook's state: which screen the run is on and what to hold there.
class Driver {
public:
    Driver(const Attempt& attempt, Outcome& outcome) : a_(attempt), out_(outcome) {}

    void on_retrace() {
        const std::int64_t r = retrace_count();
        KeySet keys = 0;
        switch (phase_) {
        case Phase::menu:
            if (r >= a_.menu_press) keys = enter_key;
            if (r >= a_.menu_press + press_frames) {
                keys = 0;
                phase_ = Phase::intro;
                press_at_ = r + a_.intro_frames;
            }
            break;
        case Phase::intro:
            if (r >= press_at_) keys = enter_key;
            if (r >= press_at_ + press_frames) {
                keys = 0;
                phase_ = Phase::waiting_for_play;
                tick_ = counters.anim_tick10;
            }
            break;
        case Phase::waiting_for_play:
            // Only the frame loop of play counts this tick.
            if (counters.anim_tick10 != tick_) {
                out_.play_start = r;
                phase_ = Phase::play;
                plan_ = plan_stage(a_.planner);
                out_.hidden_frames = plan_.hidden_frames;
                if (!plan_.cleared) fail("the plan does not clear the stage: " + plan_.why);
                next_ = 0;
                checkpoint_ = 0;
            }
            if (phase_ == Phase::play) keys = play_keys();
            break;
        case Phase::play:
            keys = play_keys();
            break;
        case Phase::stage_end:
            if (r >= press_at_) keys = enter_key;
            if (r >= press_at_ + press_frames) {
                keys = 0;
                phase_ = Phase::next_screen;
                end_at_ = r + frames_into_next_screen;
            }
            break;
        case Phase::next_screen:
            if (r >= end_at_) {
                out_.cleared = true;
                out_.last_frame = r;
                end_program(0);
            }
            break;
        }
        if (keys != last_keys_ || out_.changes.empty()) out_.changes.emplace_back(r, keys);
        last_keys_ = keys;
        set_held_keys(keys);
    }

private:
    enum class Phase { menu, intro, waiting_for_play, play, stage_end, next_screen };

    [[noreturn]] void fail(const std::string& why) {
        out_.why = why;
        end_program(3);
    }

    KeySet play_keys() {
        const StageTables& t = stage_tables;
        // The real frames must meet the plan's copies exactly, or the script would not replay.
        if (checkpoint_ < plan_.checkpoints.size() && next_ == plan_.checkpoint_frames[checkpoint_]) {
            const GameCopy& expected = plan_.checkpoints[checkpoint_];
            if (!(expected.tables == t) || !(expected.play_state == play) || !(expected.anim == counters)) {
                fail("the game left the plan at checkpoint " + std::to_string(checkpoint_));
            }
            ++checkpoint_;
        }
        if (t.player.alive != 1) fail("the hero died in play");
        if (next_ < plan_.keys.size()) return plan_.keys[next_++];
        if (t.food_eaten == t.food_count && t.clear_timer > 200) {
            out_.play_end = retrace_count();
            phase_ = Phase::stage_end;
            press_at_ = retrace_count() + frames_before_enter_at_end;
        }
        return 0;
    }

    Attempt a_;
    Outcome& out_;
    Phase phase_ = Phase::menu;
    std::int64_t press_at_ = 0;
    std::int64_t end_at_ = 0;
    std::int32_t tick_ = 0;
    StagePlan plan_;
    std::size_t next_ = 0;
    std::size_t checkpoint_ = 0;
    KeySet last_keys_ = 0;
};

std::string script_text(const Attempt& a, const Outcome& o) {
    std::string text;
    text += "# Stage " + std::to_string(a.stage) + " played by tuvak_autoplay: START GAME at frame " +
            std::to_string(a.menu_press) + ", play from frame " + std::to_string(o.play_start) +
            " to the end of the stage at frame " + std::to_string(o.play_end) + ".\n";
    text += "# Replay: tuvak --headless --stage " + std::to_string(a.stage) + " --script FILE --frames " +
            std::to_string(o.last_frame) + " --summary\n";
    const std::int64_t shot = (o.play_start + o.play_end) / 2;
    bool shot_written = false;
    for (const auto& [frame, keys] : o.changes) {
        if (!shot_written && frame > shot) {
            text += std::to_string(shot) + " SHOT\n";
            shot_written = true;
        }
        text += format_script_line(frame, keys) + "\n";
    }
    if (!shot_written) text += std::to_string(shot) + " SHOT\n";
    return text;
}

// One attempt in this process; returns the summary line on success.
bool run_attempt(const Attempt& a, Outcome& o, std::string& summary) {
    start_stage = a.stage;
    RunOptions run;
    if (const std::string error = start_run(make_headless_backend(), run); !error.empty()) {
        o.why = error;
        return false;
    }
    Driver driver(a, o);
    set_retrace_hook([&driver] { driver.on_retrace(); });
    try {
        const std::string error = start_up(StartOptions{});
        if (!error.empty()) {
            o.why = error;
            return false;
        }
        run_main_menu();
    } catch (const ProgramEnd&) {
    }
    set_retrace_hook(nullptr);
    summary = summary_line();
    finish_run();
    return o.cleared;
}

int usage() {
    std::fputs("usage: tuvak_autoplay --stage N --out FILE [--game-dir DIR] [--attempts K] [--beam B]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Attempt base;
    std::string out_file;
    std::string game_dir = ".";
    int attempts = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--stage") base.stage = std::atoi(value.c_str());
        else if (arg == "--out") out_file = value;
        else if (arg == "--game-dir") game_dir = value;
        else if (arg == "--attempts") attempts = std::atoi(value.c_str());
        else if (arg == "--beam") base.planner.beam = std::atoi(value.c_str());
        else return usage();
    }
    if (base.stage < 1 || base.stage > 6 || out_file.empty()) return usage();
    out_file = std::filesystem::absolute(out_file).string();
    std::filesystem::current_path(game_dir);
    const std::string result_file = std::filesystem::absolute("autoplay_result.tmp").string();

    for (int n = 0; n < attempts; ++n) {
        Attempt a = base;
        // Another second at START GAME seeds the stage's generator differently.
        a.menu_press = 40 + 61 * n;
        a.intro_frames = 30 + 7 * n;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            Outcome o;
            std::string summary;
            const bool ok = run_attempt(a, o, summary);
            std::ofstream result(result_file, std::ios::trunc);
            if (ok) {
                result << summary << "\n" << script_text(a, o);
            } else {
                result << "failed: " << o.why << " (" << summary << ")\n";
            }
            std::fprintf(stderr, "autoplay: stage %d attempt %d: %s (%s), %lld hidden frames\n", a.stage, n,
                         ok ? "cleared" : o.why.c_str(), summary.c_str(), o.hidden_frames);
            result.close();
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) std::fprintf(stderr, "autoplay: attempt %d ended by signal %d\n", n, WTERMSIG(status));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) continue;
        std::ifstream result(result_file);
        std::string summary;
        std::getline(result, summary);
        const std::string script{std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>()};
        result.close();
        std::filesystem::remove(result_file);
        std::ofstream(out_file, std::ios::trunc) << script;
        std::printf("%s\n", summary.c_str());
        return 0;
    }
    std::filesystem::remove(result_file);
    std::fprintf(stderr, "autoplay: stage %d not cleared in %d attempts\n", base.stage, attempts);
    return 1;
}
