// SPDX-License-Identifier: MIT
#include "difficulty.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "game_copy.h"
#include "platform/input.h"
#include "play/frame_loop.h"
#include "stage/game_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

// Puts figures on how hard a stage is and sets them out as a table. measure_stage plays the loaded
// stage with no keys, then several times with random arrows, and if asked has plan_stage look for
// a way to clear it. Both kinds of play run through play_lives, which steps the game's frames on
// the global play and stage_tables, so a stage must be loaded first. stages_not_harder and
// difficulty_table both take their novice figures from novice_figure, so the check and the printed
// column agree.
constexpr double frames_per_second = 60;

// Plays the stage as it stands with the keys `keys_now` gives each frame, reloading it after
// each death as the shell does. Each life ends with `life_over(frames alive, died)`: at a
// death, or alive after life_cap frames or when the food is all eaten, which end the run as
// the last life does.
template <class Keys, class LifeOver>
void play_lives(int life_cap, Keys keys_now, LifeOver life_over) {
    // Counts the current life only, so life_cap limits each life and not the whole run.
    int frames = 0;
    bool dead = false;
    for (;;) {
        set_held_keys(keys_now());
        const bool shown = step_frame();
        if (dead) {
            // After a death, frames are stepped until one returns false, and only then is the
            // stage reloaded. These frames are not counted, but keys_now is still asked on each,
            // so a novice's random holds run on through them.
            if (!shown) {
                play.respawn_due = 0;
                (void)load_stage(load_respawn);
                frames = 0;
                dead = false;
            }
            continue;
        }
        ++frames;
        if (stage_tables.player.alive != 1) {
            life_over(frames, true);
            // Tested after life_over, so the last death is reported too.
            if (play.lives < 1) return;
            dead = true;
        } else if (frames >= life_cap || stage_tables.food_eaten == stage_tables.food_count) {
            life_over(frames, false);
            return;
        }
    }
}

// No keys at all: how long each life lasts.
std::vector<int> idle_lives() {
    // The first entry is the life from the stage start, the later ones follow respawns;
    // difficulty_table splits them that way. There is at least one entry, because play_lives
    // reports a life before it returns.
    std::vector<int> lives;
    play_lives(idle_cap, [] { return KeySet{0}; }, [&](int frames, bool) { lives.push_back(frames); });
    return lives;
}

// A player who has not learnt the stage: holds nothing, left or right, at random, each for a
// random while, through every life. The hero walks by itself, so a held arrow is a turn on a
// floor and a step off at whatever row passes in a shaft.
struct NoviceRun {
    int lives_lost = 0;
    long long frames_alive = 0;
};

NoviceRun novice_lives(unsigned seed) {
    constexpr KeySet left_key = 1u << 5;  // script_keys: LEFT, RIGHT
    constexpr KeySet right_key = 1u << 6;
    // 18000 frames, five minutes at 60 frames a second.
    constexpr int life_cap = 5 * 60 * 60;
    static_assert(script_keys[5].code == key::left && script_keys[6].code == key::right);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> choice(0, 2);
    std::uniform_int_distribution<int> hold(8, 90);
    KeySet keys = 0;
    int held_for = 0;
    const auto keys_now = [&] {
        // The frame that draws also holds the key, so a draw of 8 lasts 9 frames: this one and the
        // 8 that count it down to 0.
        if (held_for-- <= 0) {
            const int c = choice(random);
            keys = c == 0 ? 0 : c == 1 ? left_key : right_key;
            held_for = hold(random);
        }
        return keys;
    };
    NoviceRun run;
    play_lives(life_cap, keys_now, [&](int frames, bool died) {
        run.lives_lost += died;
        run.frames_alive += frames;
    });
    return run;
}

// Twice the standard error of the mean of the seeds' own figures.
double spread(const std::vector<double>& values) {
    // A single value has no spread, and n - 1 would divide by zero. For 10 and 14 the mean is 12,
    // the squares sum to 8, and the result is 2 * sqrt(8 / 1 / 2) = 4.
    if (values.size() < 2) return 0;
    const double n = static_cast<double>(values.size());
    double mean = 0, squares = 0;
    for (const double v : values) mean += v / n;
    for (const double v : values) squares += (v - mean) * (v - mean);
    return 2 * std::sqrt(squares / (n - 1) / n);
}

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string seconds(double frames) { return one_decimal(frames / frames_per_second); }

}  // namespace

StageMeasure measure_stage(bool run_planner, const PlannerOptions& options, int start) {
    StageMeasure m;
    m.food = stage_tables.food_count;
    {
        WorkPageGuard guard;
        m.idle_frames = idle_lives();
    }
    for (int k = 0; k < novice_runs; ++k) {
        WorkPageGuard guard;
        // No two runs of a report share a seed within a stage: start 0 takes 1 to novice_runs,
        // start 1 goes on from there. The stage is not part of it, so every stage meets the same
        // set of novices.
        const NoviceRun run = novice_lives(static_cast<unsigned>(start * novice_runs + k + 1));
        m.novice_lives_lost += run.lives_lost;
        m.novice_frames += run.frames_alive;
    }
    if (!run_planner) return m;
    // Read before planning, to compare with the lives at the plan's last checkpoint: from 3 down
    // to 1 is 2 lost, from 3 up to 4 counts as 0.
    const int lives = play.lives;
    const StagePlan plan = plan_stage(options);
    m.planned = true;
    m.cleared = plan.cleared;
    m.frames = plan.keys.size();
    m.steps_back = plan.steps_back;
    m.hidden_frames = plan.hidden_frames;
    // A life won from the bonus is no negative death.
    if (!plan.checkpoints.empty()) m.lives_lost = std::max(0, lives - plan.checkpoints.back().play.lives);
    return m;
}

// Pools all frames over all deaths, so lives that ended without a death still add their time.
// Seeds of 600 frames with 2 deaths and 1200 with 3 give 1800 / 5 = 360 frames, 6.0 s; their own
// figures, 300 and 400, give a spread of 100 frames, about 1.7 s.
NoviceFigure novice_figure(const std::vector<StageMeasure>& seeds) {
    long long lost = 0, frames = 0;
    std::vector<double> by_seed;
    for (const StageMeasure& m : seeds) {
        lost += m.novice_lives_lost;
        frames += m.novice_frames;
        // A seed without a death has no figure of its own and counts only in the pooled mean.
        if (m.novice_lives_lost > 0) by_seed.push_back(static_cast<double>(m.novice_frames) / m.novice_lives_lost);
    }
    return {static_cast<double>(frames) / static_cast<double>(std::max(lost, 1LL)) / frames_per_second,
            spread(by_seed) / frames_per_second};
}

std::vector<int> stages_not_harder(const std::vector<std::vector<StageMeasure>>& by_stage) {
    std::vector<int> stages;
    for (std::size_t stage = 2; stage < by_stage.size(); ++stage) {
        // Only neighbouring stages are compared, so a report on a single stage lists nothing.
        if (by_stage[stage - 1].empty() || by_stage[stage].empty()) continue;
        const NoviceFigure before = novice_figure(by_stage[stage - 1]);
        const NoviceFigure now = novice_figure(by_stage[stage]);
        // A stage passes only if its whole range lies below the one before. After 6.0 ± 0.5, a
        // stage at 5.2 ± 0.4 is listed, since 5.6 reaches 5.5; one at 5.0 ± 0.4 is not.
        if (now.seconds + now.spread >= before.seconds - before.spread) stages.push_back(static_cast<int>(stage));
    }
    return stages;
}

std::string difficulty_table(const std::vector<std::vector<StageMeasure>>& by_stage) {
    std::string table =
        "| stage | food | seeds (planned) | cleared | clear rate | deaths per clear | retraces per food | steps back per clear | "
        "search frames per food | idle: start, shortest s | idle: start, mean s | idle: respawn, shortest s | "
        "idle: respawn, mean s | novice: s per life (± 2 SE) |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (std::size_t stage = 1; stage < by_stage.size(); ++stage) {
        const std::vector<StageMeasure>& seeds = by_stage[stage];
        if (seeds.empty()) continue;
        int planned = 0, cleared = 0, lost = 0, backs = 0;
        double per_food = 0, search_per_food = 0;
        // No idle life is counted past idle_cap, so it serves as the starting minimum.
        int start_min = idle_cap, respawn_min = idle_cap;
        double start_sum = 0, respawn_sum = 0;
        int respawns = 0;
        for (const StageMeasure& m : seeds) {
            start_min = std::min(start_min, m.idle_frames.front());
            start_sum += m.idle_frames.front();
            for (std::size_t i = 1; i < m.idle_frames.size(); ++i) {
                respawn_min = std::min(respawn_min, m.idle_frames[i]);
                respawn_sum += m.idle_frames[i];
                ++respawns;
            }
            // Starts without a plan still count in the idle and novice columns; the cost columns
            // take cleared plans only.
            if (!m.planned) continue;
            ++planned;
            if (!m.cleared) continue;
            ++cleared;
            lost += m.lives_lost;
            backs += m.steps_back;
            // Each cleared start weighs the same: its own ratio is summed here and averaged below.
            per_food += static_cast<double>(m.frames) / m.food;
            search_per_food += static_cast<double>(m.hidden_frames) / m.food;
        }
        char row[512];
        // With nothing cleared the sums are 0, and dividing by 1 prints zeros.
        const double c = std::max(cleared, 1);
        const NoviceFigure novice = novice_figure(seeds);
        // The fields must keep the order of the header's fourteen columns. The respawn columns
        // show a dash when no start had a second life.
        std::snprintf(row, sizeof row, "| %zu | %d | %zu (%d) | %d | %.0f %% | %.2f | %.0f | %.2f | %.0f | %s | %s | %s | %s | %s (± %s) |\n", stage,
                      seeds.front().food, seeds.size(), planned, cleared, planned ? 100.0 * cleared / planned : 0.0,
                      lost / c, per_food / c, backs / c, search_per_food / c, seconds(start_min).c_str(),
                      seconds(start_sum / static_cast<double>(seeds.size())).c_str(),
                      respawns ? seconds(respawn_min).c_str() : "-",
                      respawns ? seconds(respawn_sum / respawns).c_str() : "-",
                      one_decimal(novice.seconds).c_str(), one_decimal(novice.spread).c_str());
        table += row;
    }
    return table;
}
