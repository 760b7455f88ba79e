// SPDX-License-Identifier: MIT
#include "floor_map.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "platform/input.h"
#include "play/walking.h"

namespace {

// Turns the map into a graph of cells joined by walks, falls and shaft rides, each costed in
// frames, then searches it backwards from the food left, so one run gives distances for the whole
// grid. build must come before a query, and again for a new map or gravity. A query goes by the
// hero's state: a shaft ride is stepped forward, a fall is read at its landing cell, and a walk
// tries the nearby columns.
constexpr double walk_frames_per_cell = 40;  // 32 px at 0.8 px a frame
constexpr double frames_into_shaft = 10;
constexpr float bounce_vy = 3.3f;
constexpr float pod_y = 245;  // scroll_y_max + 155

int node(int row, int column) { return row * FloorMap::columns + column; }

// Frames to fall through `rows` rows from standing, the way a body steps off an edge.
double fall_frames(int rows_down, float gravity) {
    // Positive vy points up while y grows downward, so the body starts at 1 px a frame down and
    // gains gravity each frame.
    float vy = -1;
    float y = 0;
    int frames = 0;
    while (y < static_cast<float>(cell_height_px * rows_down)) {
        vy -= gravity;
        y -= vy;
        ++frames;
    }
    return frames;
}

}  // namespace

void FloorMap::build(const StageTables& t) {
    // The cached distances came from the old edges, so both are dropped together.
    cache_.clear();
    edges_.clear();
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r <= rows; ++r) cells_[c][r] = map_cell(c, r);
    }
    const float g = t.player_gravity;
    for (int r = 0; r < rows; ++r) {
        float y = static_cast<float>(cell_height_px * r + 1);
        float vy = -1;
        int frames = 0;
        while (y <= pod_y) {
            vy -= g;
            y -= vy;
            ++frames;
        }
        drop_frames_[r] = frames + 1;
    }
    for (int k = 0; k < rows; ++k) {
        float y = pod_y;
        float vy = bounce_vy;
        int frames = 0;
        // Ends within 4 px of the row, or at the peak if that is lower. With 47 px rows and
        // gravity under 0.1, row 5 is at 235 and takes 2 frames: 245, about 242, about 238.
        while (vy > 0 && std::fabs(y - static_cast<float>(cell_height_px * k)) >= 4) {
            vy -= g;
            y -= vy;
            ++frames;
        }
        rise_frames_[k] = frames;
    }
    // Bodies fall only where 30 < x < 247: the end columns always carry the hero.
    const auto walkable = [&](int c, int r) { return c == 0 || c == columns - 1 || cells_[c][r] != 0; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!walkable(c, r)) {
                // A gap: the body falls to the first floor below it.
                int below = r + 1;
                while (below < rows && cells_[c][below] == 0) ++below;
                // No edge when the column is empty to the bottom, so only food in that cell itself
                // gives it a distance.
                if (below < rows) edges_.push_back({node(r, c), node(below, c), fall_frames(below - r, g)});
                continue;
            }
            for (const int step : {-1, 1}) {
                const int next = c + step;
                if (next >= 0 && next < columns) {
                    // The neighbour may be a gap; its own edge then adds the fall.
                    edges_.push_back({node(r, c), node(r, next), walk_frames_per_cell});
                    continue;
                }
                // Off the end of the row: down the shaft, up again, onto any row at this side.
                for (int k = 0; k < rows; ++k) {
                    edges_.push_back({node(r, c), node(k, c),
                                      frames_into_shaft + drop_frames_[r] + rise_frames_[k]});
                }
            }
        }
    }
}

const FloorMap::Distances& FloorMap::distances_for(const StageTables& t) {
    // Bit i stands for food i, counted from 1: items 1 and 3 left give 2 + 8 = 10. Positions are
    // not in the key, so items must stay put between builds.
    std::uint64_t mask = 0;
    for (int i = 1; i <= t.food_count && i < 64; ++i) {
        if (t.food[i].active == 1) mask |= std::uint64_t{1} << i;
    }
    const auto found = cache_.find(mask);
    if (found != cache_.end()) return found->second;

    Distances d;
    d.fill(unreachable);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    for (int i = 1; i <= t.food_count; ++i) {
        const ObjectRecord& item = t.food[i];
        if (item.active != 1) continue;
        // Takes off the item's offset within its cell: x = 107 gives 96 / 32 = column 3.
        const int c = std::clamp((static_cast<int>(item.x) - 11) / 32, 0, columns - 1);
        const int r = std::clamp((static_cast<int>(item.y) - 12) / cell_height_px, 0, rows - 1);
        d[node(r, c)] = 0;
        open.push({0, node(r, c)});
    }
    // Backwards from the food along the edges reversed.
    while (!open.empty()) {
        const auto [dist, at] = open.top();
        open.pop();
        // A cell is queued again whenever its distance drops; the older, longer entries are
        // skipped here.
        if (dist > d[at]) continue;
        for (const Edge& e : edges_) {
            if (e.to != at) continue;
            const double through = dist + e.frames;
            if (through < d[e.from]) {
                d[e.from] = through;
                open.push({through, e.from});
            }
        }
    }
    return cache_.emplace(mask, d).first->second;
}

double FloorMap::from_shaft(const StageTables& t, const Distances& d) const {
    const ObjectRecord& hero = t.player;
    const int side = hero.x < pod_side_x ? 0 : columns - 1;
    float y = hero.y;
    float vy = hero.vy;
    bool on_pod = hero.state == body_state::on_pod;
    double best = unreachable;
    // Two rides at most: the pod colours forbid many more.
    for (int frame = 0; frame < 700; ++frame) {
        if (on_pod) {
            vy = bounce_vy;
            on_pod = false;
        }
        vy -= t.player_gravity;
        y -= vy;
        if (y > pod_y) on_pod = true;
        // Only a rising hero is matched to a row, so a falling one must first reach the pod and
        // bounce.
        if (vy <= 0) continue;
        for (int k = 0; k < rows; ++k) {
            if (std::fabs(y - static_cast<float>(cell_height_px * k)) < 4) {
                best = std::min(best, frame + d[node(k, side)]);
            }
        }
    }
    return best;
}

double FloorMap::frames_to_food(const StageTables& t) {
    const Distances& d = distances_for(t);
    const ObjectRecord& hero = t.player;
    if (hero.state == body_state::in_shaft || hero.state == body_state::on_pod) return from_shaft(t, d);
    if (hero.state == body_state::falling) {
        const int r = std::clamp(hero.floor_y / cell_height_px, 0, rows - 1);
        return d[node(r, std::clamp(hero.column, 0, columns - 1))];
    }
    const int r = std::clamp(hero.row, 0, rows - 1);
    const int under = std::clamp((nearest(hero.x) + 16) >> 5, 0, columns - 1);
    double best = unreachable;
    // Trying the neighbours too avoids charging a detour: from x = 40, column 2 is 30 frames away,
    // against 10 back to column 1 and 40 on.
    for (int c = std::max(0, under - 1); c <= std::min(columns - 1, under + 1); ++c) {
        best = std::min(best, std::fabs(32.0 * c - hero.x) / 0.8 + d[node(r, c)]);
    }
    return best;
}
