// SPDX-License-Identifier: MIT
#include "difficulty.h"

#include <algorithm>
#include <cstdio>

#include "game_copy.h"
#include "play/frame_loop.h"
#include "stage/game_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

constexpr double frames_per_second = 60;

// No keys at all, through every life the hero has, reloading the stage as the shell does.
std::vector<int> idle_lives() {
    std::vector<int> lives;
    int frames = 0;
    bool dead = false;
    for (;;) {
        set_held_keys(0);
        const bool shown = step_frame();
        ++frames;
        if (!dead && stage_tables.player.alive != 1) {
            lives.push_back(frames);
            dead = true;
            if (play.lives < 1) return lives;
        }
        if (!shown) {
            play.respawn_due = 0;
            (void)load_stage(load_respawn);
            frames = 0;
            dead = false;
        } else if (!dead && frames >= idle_cap) {
            lives.push_back(idle_cap);
            return lives;
        }
    }
}

std::string seconds(double frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", frames / frames_per_second);
    return text;
}

}  // namespace

StageMeasure measure_stage(bool run_planner, const PlannerOptions& options) {
    StageMeasure m;
    m.food = stage_tables.food_count;
    {
        WorkPageGuard guard;
        m.idle_frames = idle_lives();
    }
    if (!run_planner) return m;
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

std::string difficulty_table(const std::vector<std::vector<StageMeasure>>& by_stage) {
    std::string table =
        "| stage | food | seeds (planned) | cleared | clear rate | deaths per clear | retraces per food | steps back per clear | "
        "search frames per food | idle: start, shortest s | idle: start, mean s | idle: respawn, shortest s | "
        "idle: respawn, mean s |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (std::size_t stage = 1; stage < by_stage.size(); ++stage) {
        const std::vector<StageMeasure>& seeds = by_stage[stage];
        if (seeds.empty()) continue;
        int planned = 0, cleared = 0, lost = 0, backs = 0;
        double per_food = 0, search_per_food = 0;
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
            if (!m.planned) continue;
            ++planned;
            if (!m.cleared) continue;
            ++cleared;
            lost += m.lives_lost;
            backs += m.steps_back;
            per_food += static_cast<double>(m.frames) / m.food;
            search_per_food += static_cast<double>(m.hidden_frames) / m.food;
        }
        char row[512];
        const double c = std::max(cleared, 1);
        std::snprintf(row, sizeof row, "| %zu | %d | %zu (%d) | %d | %.0f %% | %.2f | %.0f | %.2f | %.0f | %s | %s | %s | %s |\n", stage,
                      seeds.front().food, seeds.size(), planned, cleared, planned ? 100.0 * cleared / planned : 0.0,
                      lost / c, per_food / c, backs / c, search_per_food / c, seconds(start_min).c_str(),
                      seconds(start_sum / static_cast<double>(seeds.size())).c_str(),
                      respawns ? seconds(respawn_min).c_str() : "-",
                      respawns ? seconds(respawn_sum / respawns).c_str() : "-");
        table += row;
    }
    return table;
}
