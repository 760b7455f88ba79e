// SPDX-License-Identifier: MIT
#include "planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "platform/input.h"
#include "play/walking.h"
#include "stage/play_records.h"

namespace {

constexpr KeySet left_key = 1u << 5;   // script_keys: LEFT
constexpr KeySet right_key = 1u << 6;  // RIGHT
constexpr float bounce_seen_vy = 3.2f;  // vy just after a bounce: 3.3 less one step of gravity
constexpr int no_row = -1;
constexpr int food_value = 1000;
constexpr int life_value = 800;
constexpr int skip_value = -5000;  // eating is preferred to the skip pickup
constexpr int max_shaft_frames = 600;
constexpr double pressure_weight = 2;
constexpr double linger_scale_frames = 64;
// An enemy guards a landing it is near, or that it will be near when the hero gets there.
constexpr float guard_reach_px = 40;
constexpr float guard_follow = 0.7f;
constexpr double boxed_in_cost = 1500;
// A red pod closes its shaft until the other pod is used; a yellow one nearly so.
constexpr std::array<int, 4> pod_level_cost{0, 0, 60, 300};

static_assert(script_keys[5].code == key::left && script_keys[6].code == key::right);

bool hero_dead() { return stage_tables.player.alive != 1 || play.lives < 1; }
bool stage_over() { return stage_tables.food_eaten == stage_tables.food_count; }
bool just_bounced() {
    const ObjectRecord& hero = stage_tables.player;
    return hero.state == body_state::in_shaft && hero.vy > bounce_seen_vy;
}

struct Node {
    PlayRecords game;
    int parent = -1;
    std::vector<KeySet> keys;  // from the parent's game to this one
    int frames = 0;            // since the search began
    double value = 0;
    double lingering = 0;  // the cost of the places this line stays in
    bool over = false;  // the stage ended (cleared or skipped)
};

enum class Result { going, died, over };

// One hidden frame with checks.
Result step(KeySet keys, std::vector<KeySet>& out) {
    run_hidden_frame(keys);
    out.push_back(keys);
    if (hero_dead()) return Result::died;
    if (stage_over()) return Result::over;
    return Result::going;
}

// No keys while the hero falls off an edge or drops to a pod, until it walks again or has
// just bounced: the next moments where a key matters.
Result settle(std::vector<KeySet>& out) {
    for (int i = 0; i < max_shaft_frames; ++i) {
        const ObjectRecord& hero = stage_tables.player;
        if (hero.state == body_state::walking) return Result::going;
        if (just_bounced()) return Result::going;
        const Result r = step(0, out);
        if (r != Result::going) return r;
    }
    return Result::died;  // stuck: treat as lost
}

Result walk_macro(KeySet key, int frames, std::vector<KeySet>& out) {
    for (int i = 0; i < frames; ++i) {
        const Result r = step(key, out);
        if (r != Result::going) return r;
        if (stage_tables.player.state != body_state::walking) break;
    }
    return settle(out);
}

// From a bounce: hold the arrow into the field exactly when the rising hero meets row k.
Result shaft_macro(int row, std::vector<KeySet>& out) {
    const KeySet into_field = stage_tables.player.x < pod_side_x ? right_key : left_key;
    for (int i = 0; i < max_shaft_frames; ++i) {
        const ObjectRecord& hero = stage_tables.player;
        KeySet key = 0;
        if (row != no_row && hero.state == body_state::in_shaft) {
            // The shaft's own float steps, so the guess is exact.
            const float vy = hero.vy - stage_tables.player_gravity;
            const float y = hero.y - vy;
            if (vy > 0 && std::abs(y - static_cast<float>(cell_height_px * row)) < 4.0f) key = into_field;
        }
        const Result r = step(key, out);
        if (r != Result::going) return r;
        if (stage_tables.player.state == body_state::walking) return Result::going;
        if (just_bounced()) return Result::going;
    }
    return Result::died;
}

int eaten_items() {
    int eaten = 0;
    for (int i = 1; i <= stage_tables.food_count; ++i) eaten += stage_tables.food[i].active == 0;
    return eaten;
}

// The search's judgement of a game: food, lives, distance to the next food, the pods, and
// the places the hero has lingered since it last ate, so a hero boxed in tries elsewhere.
struct Judge {
    FloorMap map;
    std::map<std::pair<int, int>, double> lingered;
    int eaten_when_cleared = -1;

    static std::pair<int, int> place(const ObjectRecord& hero) {
        return {nearest(hero.y / static_cast<float>(cell_height_px)), nearest(hero.x) >> 5};
    }
    void note_stay(const ObjectRecord& hero, std::size_t frames, int eaten) {
        if (eaten != eaten_when_cleared) {
            lingered.clear();
            eaten_when_cleared = eaten;
        }
        lingered[place(hero)] += static_cast<double>(frames);
    }
    double lingering(const ObjectRecord& hero) const {
        const auto found = lingered.find(place(hero));
        return found == lingered.end() ? 0 : found->second;
    }
};

// How closely the enemies watch the least watched food: walkers on or next to its row and
// near it sideways, and riders in the shaft on its side. Waiting for them to follow the hero
// elsewhere is what opens a guarded item.
double food_pressure(const StageTables& t) {
    constexpr float reach_px = 150;
    double least = 0;
    bool first = true;
    for (int i = 1; i <= t.food_count; ++i) {
        const ObjectRecord& item = t.food[i];
        if (item.active != 1) continue;
        const int food_row = nearest((item.y - 12) / static_cast<float>(cell_height_px));
        double pressure = 0;
        for (int e = 1; e <= 4; ++e) {
            const ObjectRecord& enemy = t.enemies[e];
            if (enemy.active != 1) continue;
            double near_rows = 1;
            if (enemy.state == body_state::walking || enemy.state == body_state::falling ||
                enemy.state == body_state::seeking_shaft) {
                const int rows_apart = std::abs(nearest(enemy.y / static_cast<float>(cell_height_px)) - food_row);
                near_rows = rows_apart == 0 ? 1 : rows_apart == 1 ? 0.5 : 0;
            }
            pressure += near_rows * std::max(0.0f, reach_px - std::abs(enemy.x - item.x));
        }
        if (first || pressure < least) least = pressure;
        first = false;
    }
    return least;
}

// A hero on a floor whose ends both drop it in front of walking enemies is boxed in: those
// below follow its x, so waiting does not open the way.
bool boxed_in(const StageTables& t) {
    const ObjectRecord& hero = t.player;
    if (hero.state != body_state::walking) return false;
    constexpr int last_column = FloorMap::columns - 1;
    const int row = hero.row;
    const auto walkable = [&](int c) { return c == 0 || c == last_column || map_cell(c, row) != 0; };
    const int here = std::clamp((nearest(hero.x) + 16) >> 5, 0, last_column);
    if (!walkable(here)) return false;
    const auto exit_guarded = [&](int step) {
        int c = here;
        while (c + step >= 0 && c + step <= last_column && walkable(c + step)) c += step;
        if (c == 0 || c == last_column) return false;  // a side shaft
        const int gap = c + step;
        int landing = row + 1;
        while (landing < FloorMap::rows && map_cell(gap, landing) == 0) ++landing;
        const float landing_x = static_cast<float>(32 * gap);
        for (int e = 1; e <= 4; ++e) {
            const ObjectRecord& enemy = t.enemies[e];
            if (enemy.active == 1 && enemy.state == body_state::walking &&
                nearest(enemy.y / static_cast<float>(cell_height_px)) == landing &&
                std::abs(enemy.x - landing_x) < guard_reach_px + guard_follow * std::abs(hero.x - landing_x)) {
                return true;
            }
        }
        return false;
    };
    return exit_guarded(-1) && exit_guarded(1);
}

double value_here(Judge& judge, int frames) {
    FloorMap& map = judge.map;
    const StageTables& t = stage_tables;
    double v = food_value * eaten_items() + life_value * play.lives - frames;
    if (stage_over()) {
        if (t.stage_cleared == 1) return 1e9 - frames;
        return v + skip_value;
    }
    return v - map.frames_to_food(t) - pod_level_cost[t.left_pod_level] - pod_level_cost[t.right_pod_level] -
           pressure_weight * food_pressure(t) - (boxed_in(t) ? boxed_in_cost : 0);
}

// Copies in the same place at the same time count once.
auto place_key(const Node& n) {
    const ObjectRecord& h = n.game.stage_tables.player;
    const int x = nearest(h.x / 6);
    const int y = h.state == body_state::walking ? h.row : nearest(h.y / 4);
    int eaten = 0;
    for (int i = 1; i <= n.game.stage_tables.food_count; ++i) eaten += n.game.stage_tables.food[i].active == 0;
    return std::tuple(h.state, x, y, h.facing, eaten, n.game.stage_tables.left_pod_level,
                      n.game.stage_tables.right_pod_level, n.game.play.lives);
}

struct SearchResult {
    std::vector<int> line;  // node indices from the root's child to the best leaf
    bool found = false;
    bool over = false;
};

SearchResult search(const PlannerOptions& o, Judge& judge, std::vector<Node>& nodes, long long& hidden) {
    const int slice_frames = o.walk_frames;
    const int slices = o.horizon_frames / slice_frames;
    std::vector<std::vector<int>> by_slice(slices + 1);
    by_slice[0].push_back(0);
    int best_leaf = -1;

    const auto add_child = [&](int parent, int parent_slice, std::vector<KeySet>&& keys, Result r) {
        hidden += static_cast<long long>(keys.size());
        if (r == Result::died) return;
        Node child;
        child.game = save_play_records();
        child.parent = parent;
        child.frames = nodes[parent].frames + static_cast<int>(keys.size());
        child.keys = std::move(keys);
        child.over = r == Result::over;
        // A line pays for staying where the hero has already lingered.
        child.lingering = nodes[parent].lingering + judge.lingering(stage_tables.player) *
                                                        static_cast<double>(child.keys.size()) / linger_scale_frames;
        child.value = value_here(judge, child.frames) - child.lingering;
        nodes.push_back(std::move(child));
        const int index = static_cast<int>(nodes.size()) - 1;
        // Later than the parent's slice, so each slice is complete when it is taken.
        const int slice = std::min(std::max(nodes[index].frames / slice_frames, parent_slice + 1), slices);
        by_slice[slice].push_back(index);
    };

    nodes.reserve(4096);
    for (int s = 0; s <= slices; ++s) {
        std::vector<int> here = by_slice[s];
        std::stable_sort(here.begin(), here.end(), [&](int a, int b) { return nodes[a].value > nodes[b].value; });
        std::map<decltype(place_key(nodes[0])), bool> seen;
        int kept = 0;
        for (const int index : here) {
            if (kept >= o.beam) break;
            if (!seen.emplace(place_key(nodes[index]), true).second) continue;
            ++kept;
            const Node& n = nodes[index];
            if (n.over || s == slices) {
                if (best_leaf < 0 || n.value > nodes[best_leaf].value) best_leaf = index;
                continue;
            }
            const PlayRecords start = n.game;
            restore_play_records(start);
            const ObjectRecord& hero = stage_tables.player;
            if (hero.state == body_state::walking) {
                for (const KeySet key : {right_key, left_key}) {
                    restore_play_records(start);
                    std::vector<KeySet> keys;
                    const Result r = walk_macro(key, o.walk_frames, keys);
                    add_child(index, s, std::move(keys), r);
                }
            } else if (just_bounced()) {
                for (int row = no_row; row < FloorMap::rows; ++row) {
                    restore_play_records(start);
                    std::vector<KeySet> keys;
                    const Result r = shaft_macro(row, keys);
                    add_child(index, s, std::move(keys), r);
                }
            } else {
                std::vector<KeySet> keys;
                const Result r = settle(keys);
                add_child(index, s, std::move(keys), r);
            }
        }
    }
    SearchResult result;
    if (best_leaf <= 0) return result;
    result.found = true;
    result.over = nodes[best_leaf].over;
    for (int at = best_leaf; at > 0; at = nodes[at].parent) result.line.push_back(at);
    std::reverse(result.line.begin(), result.line.end());
    return result;
}

void trace_stretch(const StagePlan& plan, const PlayRecords& game) {
    const StageTables& t = game.stage_tables;
    std::fprintf(stderr, "autoplay: to %zu: hero state %d at (%.1f, %.1f), eaten %d/%d, pods %d %d, enemies", plan.keys.size(),
                 t.player.state, t.player.x, t.player.y, t.food_eaten, t.food_count, t.left_pod_level, t.right_pod_level);
    for (int e = 1; e <= 4; ++e) {
        if (t.enemies[e].active == 1) std::fprintf(stderr, " %d(%.0f, %.0f)", t.enemies[e].state, t.enemies[e].x, t.enemies[e].y);
    }
    // Food cells as column, row (an item sits at 32 c + 11, 47 r + 12).
    std::fprintf(stderr, ", food left at");
    for (int i = 1; i <= t.food_count; ++i) {
        if (t.food[i].active == 1) std::fprintf(stderr, " %.0f,%.0f", (t.food[i].x - 11) / 32, (t.food[i].y - 12) / 47);
    }
    std::fprintf(stderr, "\n");
}

}  // namespace

StagePlan plan_stage(const PlannerOptions& options) {
    WorkPageGuard guard;
    Judge judge;
    judge.map.build(stage_tables);
    StagePlan plan;

    // Each kept stretch starts at a root. A search that finds no way on, or a hero that has
    // eaten nothing for long, goes back some stretches and looks again there, wider and
    // further: the look-ahead cannot see every trap in time.
    struct Root {
        PlayRecords game;
        std::size_t keys_before = 0;
        int widen = 0;
    };
    std::vector<Root> roots{{save_play_records(), 0, 0}};
    int backs = 0;
    std::vector<Node> nodes;
    // After a step back, the searches stay wider until the hero eats past where it got stuck.
    int stuck_at_eaten = -1;
    const auto go_back_to = [&](std::size_t root) {
        roots.resize(root + 1);
        roots.back().widen += 1;
        plan.keys.resize(roots.back().keys_before);
        plan.checkpoints.resize(root);
        plan.checkpoint_frames.resize(root);
        judge.lingered.clear();
        ++backs;
        plan.steps_back = backs;
        if (options.trace) std::fprintf(stderr, "autoplay: back to %zu, wider (%d)\n", plan.keys.size(), roots.back().widen);
    };

    while (plan.hidden_frames < options.frame_budget && backs <= options.max_backs) {
        Root& root = roots.back();
        if (root.widen > options.max_widen) {
            if (roots.size() == 1) break;
            go_back_to(roots.size() - 2);
            continue;
        }
        PlannerOptions o = options;
        o.beam = options.beam * (1 + root.widen);
        o.horizon_frames = options.horizon_frames + 150 * root.widen;
        // The nodes' room is kept from search to search: thousands of game copies.
        nodes.clear();
        nodes.emplace_back();
        nodes[0].game = root.game;
        restore_play_records(root.game);
        const SearchResult found = search(o, judge, nodes, plan.hidden_frames);
        if (!found.found) {
            root.widen += 1;
            continue;
        }
        // Keep the line up to the commit length (all of it when it ends the stage).
        std::size_t taken = 0;
        int last = -1;
        for (const int index : found.line) {
            plan.keys.insert(plan.keys.end(), nodes[index].keys.begin(), nodes[index].keys.end());
            taken += nodes[index].keys.size();
            last = index;
            judge.note_stay(nodes[index].game.stage_tables.player, nodes[index].keys.size(), nodes[index].game.stage_tables.food_eaten);
            if (!found.over && static_cast<int>(taken) >= options.commit_frames) break;
        }
        const PlayRecords& reached = nodes[last].game;
        if (options.trace) trace_stretch(plan, reached);
        plan.checkpoints.push_back(reached);
        plan.checkpoint_frames.push_back(plan.keys.size());
        if (reached.stage_tables.food_eaten == reached.stage_tables.food_count) {
            plan.cleared = true;
            plan.skipped = reached.stage_tables.stage_cleared != 1;
            return plan;
        }
        const int widen = reached.stage_tables.food_eaten <= stuck_at_eaten ? root.widen : 0;
        roots.push_back({reached, plan.keys.size(), widen});

        // Stuck: back to a little before the last food was eaten.
        std::size_t since = roots.size() - 1;
        while (since > 0 && roots[since - 1].game.stage_tables.food_eaten == reached.stage_tables.food_eaten) --since;
        if (plan.keys.size() - roots[since].keys_before > options.stuck_frames) {
            stuck_at_eaten = std::max(stuck_at_eaten, reached.stage_tables.food_eaten);
            go_back_to(since > 2 ? since - 2 : 0);
        }
    }
    plan.why = backs > options.max_backs ? "too many steps back" : "out of budget or of ways on";
    return plan;
}
