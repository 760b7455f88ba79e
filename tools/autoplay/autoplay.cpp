// SPDX-License-Identifier: MIT
// A developer's tool, never part of the game: plays stages by itself and writes the keys
// it held as a key script that replays the same session in the real game.
//
//   tuvak_autoplay --stage N --out FILE [--game-dir DIR] [--attempts K] [--first-attempt K]
//                  [--beam B] [--trace 1] [--allow-skip 1]
//   tuvak_autoplay --game NAME --out FILE [--scores-out FILE] [--game-dir DIR] ...
//   tuvak_autoplay --report SEEDS [--stage N] [--planned SEEDS] [--game-dir DIR]
//
// Runs the game in-process on the headless back end exactly as the program does
// (start_run, start_up, run_main_menu), in a copy of the game folder, with a hook at every
// retrace: it chooses START GAME, leaves the intro, plans the stage with a look-ahead on
// copies of the game and plays the plan, presses Enter at the end of the stage and stops
// inside the next stage's intro (after stage 6, inside the ending). With --game it plays all
// six stages from stage 1, sits through the ending, answers the high-score prompt, spells
// NAME on the name grid, leaves the table and stops in the main menu; --scores-out keeps the
// high-score file that run saved.
//
// A plan that cannot clear its stage is tried again with other random seeds: from another
// START frame, or, in a whole game, after a longer wait at the end of the stage before (the
// stage's seed comes from the clock when it loads). Every try runs in this process from the
// game's fresh records (stage/game_state.h) and replays the same keys up to the point where
// the tries part; the plan of a stage start already met is taken again, not searched again.
//
// --report measures each stage (only N with --stage) from SEEDS starts a second apart: how
// long a hero left alone lives after the start and after each respawn, how long a novice
// pressing the arrows at random lives (difficulty.cpp), and, on the first
// --planned of them (all by default), whether the planner clears it and at what cost; it
// prints one table row per stage, and ends with status 1 when the planner cleared a stage
// from fewer than 95 % of its planned starts or, over 20 starts or more, when a novice does
// not die measurably sooner on a stage than on the one before.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/high_score_file.h"
#include "assets/sprite_set.h"
#include "difficulty.h"
#include "game_copy.h"
#include "planner.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "stage/game_state.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

namespace fs = std::filesystem;

std::string shipped_scores;  // the game folder's own high-score file

// Bit i of a KeySet is script_keys[i].
constexpr KeySet key_of(int code) {
    for (std::size_t i = 0; i < script_keys.size(); ++i) {
        if (script_keys[i].code == code) return static_cast<KeySet>(1u << i);
    }
    return 0;
}
constexpr KeySet enter_key = key_of(key::enter);
constexpr int press_frames = 3;  // one press: held this long, then let go as long
constexpr int frames_before_enter_at_end = 5;
constexpr int frames_into_next_screen = 60;
constexpr int frames_before_prompt = 20;
constexpr int frames_on_table = 60;
constexpr int last_stage = 6;
constexpr int stage_tries = 6;
constexpr int seconds_apart_frames = 61;  // a second and a frame: another seed

struct Attempt {
    int stage = 1;
    bool whole_game = false;
    std::string name;              // spelt on the name grid after a whole game
    std::int64_t menu_press = 40;  // the retrace START GAME is pressed at
    int intro_frames = 30;         // how long each intro is shown
    bool allow_skip = false;       // eating is preferred to the skip pickup
    bool measure = false;          // the report: measure the stage at its first frame, then stop
    bool measure_plan = true;
    int measure_start = 0;  // which of the report's starts
    PlannerOptions planner;
};

struct StageRecord {
    int stage = 0;
    std::int64_t play_start = 0;
    std::int64_t play_end = 0;
    bool skipped = false;
};

struct Outcome {
    bool done = false;
    std::string why;
    std::string summary;
    std::vector<std::pair<std::int64_t, KeySet>> changes;
    std::vector<StageRecord> stages;
    std::int64_t last_frame = 0;
    long long hidden_frames = 0;
    int last_stage_end = 0;  // in a whole game, the last stage whose end wait this run passed
    StageMeasure measure;
};

// What the tries of one attempt share: the wait at the end of each stage (in steps of a
// second), and the plans found so far by the play records they started from.
struct Search {
    std::array<int, last_stage + 1> waits{};
    std::vector<std::pair<PlayRecords, StagePlan>> plans;
};

// Presses of single keys, one after another: held, then let go as long.
class Presses {
public:
    void add(KeySet key, int times = 1) {
        for (int i = 0; i < times; ++i) keys_.push_back(key);
    }
    bool done(std::int64_t since) const { return since >= static_cast<std::int64_t>(keys_.size()) * 2 * press_frames; }
    KeySet at(std::int64_t since) const {
        if (since < 0 || done(since)) return 0;
        return since % (2 * press_frames) < press_frames ? keys_[since / (2 * press_frames)] : 0;
    }

private:
    std::vector<KeySet> keys_;
};

// The presses that spell name on the name grid and choose its OK cell: ten cells a row,
// entries 1-50 in rows 1-5, delete and OK in row 6; the cursor starts on the first cell.
Presses name_presses(const std::string& name, std::string& error) {
    TextReader file = open_text_read("data/alphabet.DAT");
    std::vector<std::string> alphabet(53);
    for (int i = 1; i <= 52; ++i) alphabet[i] = read_text_field(file);
    Presses presses;
    int row = 1;
    int column = 1;
    const auto move_to = [&](int to_row, int to_column) {
        // Sideways first, then up or down: the cursor never crosses the short last row.
        presses.add(key_of(to_column > column ? key::right : key::left), std::abs(to_column - column));
        presses.add(key_of(to_row > row ? key::down : key::up), std::abs(to_row - row));
        row = to_row;
        column = to_column;
    };
    for (const char c : name) {
        int entry = 1;
        while (entry <= 50 && alphabet[entry] != std::string(1, c)) ++entry;
        if (entry > 50) {
            error = std::string("no cell for '") + c + "' in data/alphabet.DAT";
            return presses;
        }
        move_to((entry - 1) / 10 + 1, (entry - 1) % 10 + 1);
        presses.add(enter_key);
    }
    move_to(6, 2);
    presses.add(enter_key);
    return presses;
}

// The hook's state: which screen the run is on and what to hold there.
class Driver {
public:
    Driver(const Attempt& attempt, Search& search, Outcome& outcome) : a_(attempt), search_(search), out_(outcome) {}

    void on_retrace() {
        const std::int64_t r = retrace_count();
        KeySet keys = 0;
        switch (phase_) {
        case Phase::menu:
            if (press(r, a_.menu_press, enter_key, keys)) enter_intro(r);
            break;
        case Phase::intro:
            if (press(r, press_at_, enter_key, keys)) {
                phase_ = Phase::waiting_for_play;
                tick_ = counters.anim_tick10;
            }
            break;
        case Phase::waiting_for_play:
            // Only the frame loop of play counts this tick.
            if (counters.anim_tick10 != tick_) {
                start_play(r);
                keys = play_keys(r);
            }
            break;
        case Phase::play:
            keys = play_keys(r);
            break;
        case Phase::stage_end:
            if (press(r, press_at_, enter_key, keys)) after_stage(r);
            break;
        case Phase::ending:
            // The scene shows sprites of its own; the main ones come back as it ends.
            if (main_sprites.file_name.ends_with("MAIN.spr")) {
                phase_ = Phase::prompt;
                press_at_ = r + frames_before_prompt;
            }
            break;
        case Phase::prompt:
            if (press(r, press_at_, key_of(key::y), keys)) {
                std::string error;
                presses_ = name_presses(a_.name, error);
                if (!error.empty()) fail(error);
                phase_ = Phase::name;
                press_at_ = r + frames_before_prompt;
            }
            break;
        case Phase::name:
            keys = presses_.at(r - press_at_);
            if (presses_.done(r - press_at_)) {
                phase_ = Phase::table;
                press_at_ = r + frames_on_table;
            }
            break;
        case Phase::table:
            if (press(r, press_at_, enter_key, keys)) {
                phase_ = Phase::last_screen;
                end_at_ = r + frames_into_next_screen;
            }
            break;
        case Phase::last_screen:
            if (r >= end_at_) {
                out_.done = true;
                out_.last_frame = r;
                end_program(0);
            }
            break;
        }
        if (keys != last_keys_) out_.changes.emplace_back(r, keys);
        last_keys_ = keys;
        set_held_keys(keys);
    }

private:
    enum class Phase { menu, intro, waiting_for_play, play, stage_end, ending, prompt, name, table, last_screen };

    // Holds key for one press from retrace `at`; true on the retrace the press is over.
    static bool press(std::int64_t r, std::int64_t at, KeySet key, KeySet& keys) {
        if (r >= at && r < at + press_frames) keys = key;
        return r >= at + press_frames;
    }

    [[noreturn]] void fail(const std::string& why) {
        out_.why = why;
        end_program(3);
    }

    void enter_intro(std::int64_t r) {
        phase_ = Phase::intro;
        press_at_ = r + a_.intro_frames;
    }

    void start_play(std::int64_t r) {
        phase_ = Phase::play;
        out_.stages.push_back({play.stage, r, 0, false});
        if (a_.measure) {
            out_.measure = measure_stage(a_.measure_plan, a_.planner, a_.measure_start);
            out_.done = true;
            end_program(0);
        }
        const PlayRecords start = save_play_records();
        bool known = false;
        for (const auto& [from, plan] : search_.plans) {
            if (from == start) {
                plan_ = plan;
                known = true;
                break;
            }
        }
        if (!known) {
            plan_ = plan_stage(a_.planner);
            out_.hidden_frames += plan_.hidden_frames;
            search_.plans.emplace_back(start, plan_);
        }
        if (!plan_.cleared) fail("stage " + std::to_string(play.stage) + " not cleared: " + plan_.why);
        if (plan_.skipped && !a_.allow_skip) fail("stage " + std::to_string(play.stage) + " only skipped");
        out_.stages.back().skipped = plan_.skipped;
        next_ = 0;
        checkpoint_ = 0;
    }

    KeySet play_keys(std::int64_t r) {
        const StageTables& t = stage_tables;
        // The real frames must meet the plan's copies exactly, or the script would not replay.
        if (checkpoint_ < plan_.checkpoints.size() && next_ == plan_.checkpoint_frames[checkpoint_]) {
            const PlayRecords& expected = plan_.checkpoints[checkpoint_];
            if (!(expected == save_play_records())) {
                fail("the game left the plan at checkpoint " + std::to_string(checkpoint_));
            }
            ++checkpoint_;
        }
        if (t.player.alive != 1) fail("the hero died in play");
        if (next_ < plan_.keys.size()) return plan_.keys[next_++];
        if (t.food_eaten == t.food_count && t.clear_timer > 200) {
            out_.stages.back().play_end = r;
            phase_ = Phase::stage_end;
            press_at_ = r + frames_before_enter_at_end;
            if (a_.whole_game && play.stage < last_stage) {
                // The next stage's seed comes from the clock at the Enter that ends this one.
                press_at_ += seconds_apart_frames * search_.waits[play.stage];
                out_.last_stage_end = play.stage;
            }
        }
        return 0;
    }

    void after_stage(std::int64_t r) {
        if (!a_.whole_game) {
            phase_ = Phase::last_screen;
            end_at_ = r + frames_into_next_screen;
        } else if (play.stage <= last_stage) {
            enter_intro(r);
        } else {
            phase_ = Phase::ending;
        }
    }

    Attempt a_;
    Search& search_;
    Outcome& out_;
    Phase phase_ = Phase::menu;
    std::int64_t press_at_ = 0;
    std::int64_t end_at_ = 0;
    std::int32_t tick_ = 0;
    StagePlan plan_;
    std::size_t next_ = 0;
    std::size_t checkpoint_ = 0;
    Presses presses_;
    KeySet last_keys_ = 0;
};

std::string script_text(const Attempt& a, const Outcome& o) {
    std::string text;
    const std::string options = a.whole_game ? "" : "--stage " + std::to_string(a.stage) + " ";
    text += a.whole_game ? "# A whole game played by tuvak_autoplay, the name " + a.name + " entered at the end.\n"
                         : "# Stage " + std::to_string(a.stage) + " played by tuvak_autoplay.\n";
    text += "# Replay: tuvak --headless " + options + "--script FILE --frames " + std::to_string(o.last_frame) +
            " --summary\n";
    text += "# START GAME at frame " + std::to_string(a.menu_press) + ".\n";
    for (const StageRecord& s : o.stages) {
        text += "# Stage " + std::to_string(s.stage) + ": play from frame " + std::to_string(s.play_start) +
                " to frame " + std::to_string(s.play_end) + (s.skipped ? ", skipped with the pickup.\n" : ", all food eaten.\n");
    }
    // One capture in the middle of the first stage played.
    const std::int64_t shot = (o.stages.front().play_start + o.stages.front().play_end) / 2;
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

// After a whole game: the name must stand in the saved table with the final score.
bool name_saved(const std::string& name, std::string& why) {
    const HighScoreTable table = load_high_scores();
    for (int place = 0; place < 4; ++place) {
        if (table[place] == name && table[place + 4] == std::to_string(play.score)) return true;
    }
    why = "the saved table does not hold " + name + " with " + std::to_string(play.score);
    return false;
}

// One run of the game from a fresh start, with the waits the search holds now.
Outcome run_once(const Attempt& a, Search& search, const GameState& fresh) {
    Outcome o;
    restore_game_state(fresh);
    start_stage = a.whole_game ? 1 : a.stage;
    // Every run starts from the table the game ships.
    fs::copy_file(shipped_scores, high_score_file, fs::copy_options::overwrite_existing);
    if (const Result<void> started = start_run(make_headless_backend(), RunOptions{}); !started) {
        o.why = started.error();
        return o;
    }
    Driver driver(a, search, o);
    set_retrace_hook([&driver] { driver.on_retrace(); });
    try {
        const Result<void> ready = start_up(StartOptions{});
        if (!ready) o.why = ready.error();
        else run_main_menu();
    } catch (const ProgramEnd&) {
    }
    set_retrace_hook(nullptr);
    o.summary = summary_line();
    finish_run();
    if (o.done && a.whole_game) o.done = name_saved(a.name, o.why);
    if (!a.measure) std::fprintf(stderr, "autoplay: %s (%s), %lld hidden frames\n", o.done ? "got through" : o.why.c_str(),
                 o.summary.c_str(), o.hidden_frames);
    return o;
}

// One attempt: in a whole game, a run that fails is tried again with a longer wait at the
// end of the last stage it got through, and once those tries are used up, at the stage
// before, every later wait back to none.
Outcome run_attempt(const Attempt& a, const GameState& fresh) {
    Search search;
    for (;;) {
        Outcome o = run_once(a, search, fresh);
        if (o.done || !a.whole_game) return o;
        int stage = o.last_stage_end;
        for (int later = stage + 1; later <= last_stage; ++later) search.waits[later] = 0;
        while (stage >= 1) {
            std::fprintf(stderr, "autoplay: stage %d with wait %d did not get through\n", stage + 1,
                         search.waits[stage]);
            if (++search.waits[stage] < stage_tries) break;
            search.waits[stage] = 0;
            --stage;
        }
        if (stage < 1) return o;
    }
}

int usage() {
    std::fputs("usage: tuvak_autoplay (--stage N | --game NAME) --out FILE [--scores-out FILE]\n"
               "                      [--game-dir DIR] [--attempts K] [--first-attempt K] [--beam B] [--trace 1]\n"
               "                      [--allow-skip 1]\n"
               "       tuvak_autoplay --report SEEDS [--stage N] [--planned SEEDS] [--game-dir DIR]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Attempt base;
    std::string out_file;
    std::string scores_file;
    std::string game_dir = ".";
    int attempts = 6;
    int first_attempt = 0;
    int report_seeds = 0;
    int planned_seeds = -1;
    bool one_stage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--stage") base.stage = std::atoi(value.c_str()), one_stage = true;
        else if (arg == "--report") report_seeds = std::atoi(value.c_str());
        else if (arg == "--planned") planned_seeds = std::atoi(value.c_str());
        else if (arg == "--game") base.whole_game = true, base.name = value;
        else if (arg == "--out") out_file = value;
        else if (arg == "--scores-out") scores_file = value;
        else if (arg == "--game-dir") game_dir = value;
        else if (arg == "--attempts") attempts = std::atoi(value.c_str());
        else if (arg == "--first-attempt") first_attempt = std::atoi(value.c_str());
        else if (arg == "--beam") base.planner.beam = std::atoi(value.c_str());
        else if (arg == "--trace") base.planner.trace = value == "1";
        else if (arg == "--allow-skip") base.allow_skip = value == "1";
        else return usage();
    }
    if (base.stage < 1 || base.stage > last_stage || (out_file.empty() && report_seeds < 1)) return usage();
    if (base.whole_game && (base.name.empty() || base.name.size() > 8)) return usage();
    if (!out_file.empty()) out_file = fs::absolute(out_file).string();
    game_dir = fs::absolute(game_dir).string();
    if (!scores_file.empty()) scores_file = fs::absolute(scores_file).string();

    // A copy of the game folder: the run saves the high-score file.
    const fs::path work = fs::temp_directory_path() / ("tuvak_autoplay." + std::to_string(getpid()));
    fs::copy(game_dir, work, fs::copy_options::recursive);
    fs::current_path(work);
    shipped_scores = (fs::path(game_dir) / high_score_file).string();

    const GameState fresh = save_game_state();
    if (report_seeds > 0) {
        if (planned_seeds < 0) planned_seeds = report_seeds;
        std::vector<std::vector<StageMeasure>> by_stage(last_stage + 1);
        int status = 0;
        for (int stage = 1; stage <= last_stage; ++stage) {
            if (one_stage && stage != base.stage) continue;
            for (int n = 0; n < report_seeds; ++n) {
                Attempt a = base;
                a.stage = stage;
                a.measure = true;
                a.measure_plan = n < planned_seeds;
                a.measure_start = n;
                a.menu_press = 40 + seconds_apart_frames * n;
                Search search;
                const Outcome o = run_once(a, search, fresh);
                if (!o.done) {
                    std::fprintf(stderr, "autoplay: stage %d seed %d not measured: %s\n", stage, n, o.why.c_str());
                    status = 1;
                    continue;
                }
                const StageMeasure& m = o.measure;
                std::fprintf(stderr, "report: stage %d seed %d idle", stage, n);
                for (const int f : m.idle_frames) std::fprintf(stderr, " %d", f);
                std::fprintf(stderr, ", novice %d lives lost in %lld frames", m.novice_lives_lost, m.novice_frames);
                if (m.planned) {
                    std::fprintf(stderr, ", %s in %zu frames, %d lives lost, %d steps back, %lld search frames",
                                 m.cleared ? "cleared" : "not cleared", m.frames, m.lives_lost, m.steps_back, m.hidden_frames);
                }
                std::fprintf(stderr, "\n");
                by_stage[stage].push_back(m);
            }
            // The floor the levels are held to: the planner clears 95 % of the starts.
            int planned = 0, cleared = 0;
            for (const StageMeasure& m : by_stage[stage]) planned += m.planned, cleared += m.cleared;
            if (20 * cleared < 19 * planned) {
                std::fprintf(stderr, "autoplay: stage %d cleared from %d of %d starts\n", stage, cleared, planned);
                status = 1;
            }
        }
        // The other floor: each stage harder than the one before, for a player new to it. Over
        // fewer starts the errors are too wide to tell (about ± 1 s over 4).
        constexpr int order_min_starts = 20;
        if (report_seeds >= order_min_starts) {
            for (const int stage : stages_not_harder(by_stage)) {
                std::fprintf(stderr, "autoplay: a novice does not die sooner on stage %d than on stage %d\n", stage, stage - 1);
                status = 1;
            }
        }
        std::printf("%s", difficulty_table(by_stage).c_str());
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(work);
        return status;
    }
    int status = 1;
    for (int n = first_attempt; n < first_attempt + attempts && status != 0; ++n) {
        Attempt a = base;
        // Another second at START GAME seeds the first stage's generator differently.
        a.menu_press = 40 + seconds_apart_frames * n;
        a.intro_frames = 30 + 7 * n;
        const Outcome o = run_attempt(a, fresh);
        if (!o.done) continue;
        status = 0;
        std::ofstream(out_file, std::ios::trunc) << script_text(a, o);
        if (!scores_file.empty()) fs::copy_file(high_score_file, scores_file, fs::copy_options::overwrite_existing);
        std::printf("%s\n", o.summary.c_str());
    }
    if (status != 0) std::fprintf(stderr, "autoplay: not got through in %d attempts\n", attempts);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return status;
}
