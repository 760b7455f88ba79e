// SPDX-License-Identifier: MIT
#include "stage/level_walk.h"

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "platform/input.h"
#include "platform/video.h"

// Simulates walks, falls and shaft rides frame by frame on a level's tiles to find what the hero
// can reach. The numbers of a level file become a LevelGrid and a list of food, which two searches
// share. Explorer goes breadth-first and records the food touched and the falls that leave the
// map. TrapFinder stores the moves as a graph, with pod colours in its states, and searches it
// backwards from each item. Each class has its own walking, falling and shaft code, so a changed
// movement rule has to go into both.
bool can_fall_at(float x) { return x > 30 && x < 247; }

namespace {

constexpr float walk_speed = 0.8f;
// Positive speed points up: a frame takes gravity off vy, then subtracts vy from y. A fall that
// starts at -1 moves down 1.02 pixels, then 1.04.
constexpr float gravity = 0.02f;
// Rises about 270 pixels, enough to carry the hero from the pod at 245 past row 0.
constexpr float bounce_speed = 3.3f;
constexpr int row_height = 47;
constexpr float pod_reached_y = 245;  // scroll_y_max + 155
constexpr int pod_row = 6;

// Sums in 32-bit floats, as play rounds them.
int nearest(float v) { return round_half_even(v); }

// A hero on row k stands at y = 47k + 1. For row 2 that is 95, and 123.5 rounds to 124, which
// divided by 47 gives 2.
int row_of(float y) { return nearest(y + 28.5f) / row_height; }

struct WalkState {
    float x = 0;
    float y = 0;
    int facing = 1;
    int row = 0;
    // Leaves out y, because a stored state stands on its row. Taking x in tenths of a pixel
    // absorbs float drift and keeps the number of states finite: 100.8 and 100.80001 both give
    // 1008.
    auto key() const { return std::tuple(row, round_half_even(static_cast<double>(x) * 10), facing); }
};

// The pick-up box of a food item, from the hero's position.
bool eats_from(const FoodSpot& item, float x, float y) {
    const float fx = static_cast<float>(32 * item.column + 11);
    const float fy = static_cast<float>(47 * item.row + 12);
    // For column 2, row 1 the item is at 75, 59, so the box spans x 60 to 80 and y 31 to 51, edges
    // excluded. A hero standing on row 1 at y 48 is inside it.
    return std::fabs(x - fx + 5) < 10 && std::fabs(y - fy + 18) < 10;
}

// The column whose floor holds the walker: its front one where that end holds it.
int support_column(const LevelGrid& grid, const WalkState& s) {
    const auto [rear, front] = support_columns(s.x, s.facing);
    const int front_cell = grid.at(front, s.row);
    const bool front_holds =
        s.facing == 1 ? (front_cell == 3 || front_cell == 4 || front_cell == 8 || front_cell == 9) : front_cell > 4;
    // The rear column is returned even when its cell is a gap; the caller reads that cell and
    // starts the fall. Facing right, a front cell of 1 does not hold the walker, so a gap under
    // the rear foot drops it.
    return front_holds ? front : rear;
}

// Breadth-first search over standing positions. Results and visited keys gather in the members, so
// one object serves one run, and the grid and food it refers to must outlive it.
class Explorer {
public:
    Explorer(const LevelGrid& grid, const std::vector<FoodSpot>& food) : grid_(grid), food_(food) {
        reach_.eaten.assign(food.size(), false);
    }

    Reach run(WalkStart start) {
        push({start.x, start.y, start.facing, row_of(start.y)});
        while (!queue_.empty()) {
            const WalkState s = queue_.front();
            queue_.pop_front();
            ++reach_.walking_states;
            eat_at(s.x, s.y);
            step_walking(s, 1);
            step_walking(s, 2);
        }
        return reach_;
    }

private:
    void push(const WalkState& s) {
        // Marked as seen when queued, not when taken out, so no position waits twice and the
        // search ends.
        if (seen_.insert(s.key()).second) queue_.push_back(s);
    }

    void eat_at(float x, float y) {
        for (std::size_t i = 0; i < food_.size(); ++i) {
            if (eats_from(food_[i], x, y)) reach_.eaten[i] = true;
        }
    }

    void step_walking(WalkState s, int facing) {
        s.facing = facing;
        s.x = facing == 1 ? s.x + walk_speed : s.x - walk_speed;
        const int column = support_column(grid_, s);
        s.row = row_of(s.y);
        // Outside the range of can_fall_at the walker crosses the gap as if it were floor.
        if (grid_.at(column, s.row) == 0 && can_fall_at(s.x)) {
            // Only x moves on by 4 pixels; the fall keeps looking for floors in the column where
            // the gap was found.
            s.x = facing == 1 ? s.x + 4 : s.x - 4;
            fall(s, column);
        } else if (s.x < 6) {
            ride_shaft(1, s.y);
        } else if (s.x > 286) {
            ride_shaft(2, s.y);
        } else {
            push(s);
        }
    }

    void fall(WalkState s, int column) {
        float vy = -1;
        int floor_y = nearest(s.y);
        // The grid reads as 0 below its last row, so a fall that finds no floor needs this limit
        // to end. With last_row 6 it is 376.
        const float bottom = static_cast<float>(row_height * (grid_.last_row + 2));
        for (;;) {
            vy -= gravity;
            s.y -= vy;
            eat_at(s.x, s.y);
            // Only the next row down is tested. The window is 2.4 pixels high, and the step has
            // grown to about 1.7 after one row and 2.2 after two, so these rows cannot be stepped
            // over.
            if (std::fabs(s.y - static_cast<float>(floor_y + row_height)) < 1.2f) {
                s.y = static_cast<float>(floor_y + row_height);
                s.row = row_of(s.y);
                // The 4 pixel shift can carry x out of the falling range, for example from 246 to
                // 250. Such a body lands on the first row it meets, even over a gap.
                if (grid_.at(column, s.row) != 0 || !can_fall_at(s.x)) {
                    push(s);
                    return;
                }
                // A gap here too: the fall goes on towards the next row and keeps its speed.
                floor_y = nearest(s.y);
            }
            if (s.y > bottom) {
                reach_.faults.push_back("a fall in column " + std::to_string(column) + " leaves the map");
                return;
            }
        }
    }

    // Down the shaft, one bounce, and up to the top: every row passed while rising may be
    // stepped onto.
    void ride_shaft(int side, float y) {
        // One ride per side is enough, since the rise passes the same rows and food wherever the
        // hero stepped in above the pod.
        if (shaft_done_[side]) return;
        shaft_done_[side] = true;
        const float x = side == 1 ? -2.0f : 286.0f;
        float vy = -1;
        bool bounced = false;
        for (int frame = 0; frame < 2000; ++frame) {
            vy -= gravity;
            y -= vy;
            eat_at(x, y);
            if (y > pod_reached_y) {
                // A second bounce would only repeat the first rise, as this search ignores pod
                // colours.
                if (bounced) return;
                bounced = true;
                vy = bounce_speed;
                continue;
            }
            if (vy > 0) {
                for (int k = 0; k <= pod_row; ++k) {
                    // Rising steps stay under 3.3 pixels and the window is 8 high, so no row is
                    // missed. A row met in several frames is dropped by push as already seen.
                    if (std::fabs(y - static_cast<float>(row_height * k)) < 4) {
                        // 6 and 286 are the last positions that do not count as inside a shaft.
                        // The side doubles as the facing, so the hero looks into the map.
                        push({side == 1 ? 6.0f : 286.0f, static_cast<float>(row_height * k + 1), side, k});
                        break;
                    }
                }
            }
        }
    }

    const LevelGrid& grid_;
    const std::vector<FoodSpot>& food_;
    Reach reach_;
    std::set<std::tuple<int, int, int>> seen_;
    std::deque<WalkState> queue_;
    // Indexed by side 1 or 2; entry 0 is unused.
    std::array<bool, 3> shaft_done_{};
};

// The same moves as a graph whose states carry the pods' colours, and the food each move
// touches: a red pod kills on the next bounce, so a shaft can close behind the hero.
class TrapFinder {
public:
    TrapFinder(const LevelGrid& grid, const std::vector<FoodSpot>& food) : grid_(grid), food_(food) {}

    std::vector<std::string> run(WalkStart start) {
        add({start.x, start.y, start.facing, row_of(start.y)}, {0, 0});
        // Goes by index because the steps append to states_, which may move its elements. The loop
        // ends when no step adds a new state.
        for (std::size_t i = 0; i < states_.size(); ++i) {
            for (const int facing : {1, 2}) step_walking(i, facing);
        }
        std::vector<std::string> traps;
        for (std::size_t item = 0; item < food_.size(); ++item) {
            // Backwards from the moves that eat the item: every state must get there.
            std::vector<bool> can_eat(states_.size(), false);
            std::deque<std::size_t> open;
            for (const Move& m : moves_) {
                if (m.eats[item] && !can_eat[m.from]) {
                    can_eat[m.from] = true;
                    open.push_back(m.from);
                }
            }
            // The moves turned round: for each state, the states that lead to it.
            std::vector<std::vector<std::size_t>> into(states_.size());
            for (const Move& m : moves_) into[m.to].push_back(m.from);
            while (!open.empty()) {
                const std::size_t s = open.front();
                open.pop_front();
                for (const std::size_t from : into[s]) {
                    if (!can_eat[from]) {
                        can_eat[from] = true;
                        open.push_back(from);
                    }
                }
            }
            // A state left unmarked has no series of moves that eats the item. The first one found
            // is reported and the rest are skipped.
            for (std::size_t s = 0; s < states_.size(); ++s) {
                if (can_eat[s]) continue;
                const State& st = states_[s];
                traps.push_back("food at column " + std::to_string(food_[item].column) + ", row " +
                                std::to_string(food_[item].row) + " cannot be eaten from row " + std::to_string(st.walk.row) +
                                ", x " + std::to_string(st.walk.x) + ", facing " + std::to_string(st.walk.facing) +
                                ", pods " + std::to_string(st.pods[0]) + " " + std::to_string(st.pods[1]));
                break;
            }
        }
        return traps;
    }

private:
    using Pods = std::array<int, 2>;  // left, right: 0 brown .. 3 red
    struct State {
        WalkState walk;
        Pods pods;
    };
    // from and to are indexes into states_, which stay valid because states are only ever
    // appended. eats has one flag per food item touched on the way.
    struct Move {
        std::size_t from = 0;
        std::size_t to = 0;
        std::vector<bool> eats;
    };

    std::size_t add(const WalkState& w, Pods pods) {
        const auto key = std::tuple_cat(w.key(), std::tuple(pods[0], pods[1]));
        // The current size is the index a new state will get. For a known key the stored index
        // comes back and the earlier state is kept.
        const auto [at, added] = index_.emplace(key, states_.size());
        if (added) states_.push_back({w, pods});
        return at->second;
    }

    void eat_at(float x, float y, std::vector<bool>& eats) const {
        for (std::size_t i = 0; i < food_.size(); ++i) {
            if (eats_from(food_[i], x, y)) eats[i] = true;
        }
    }

    // Takes its own copy of eats: a ride links each row it passes with the food touched so far,
    // and items met later must not count for earlier exits.
    void link(std::size_t from, std::size_t to, std::vector<bool> eats) { moves_.push_back({from, to, std::move(eats)}); }

    void step_walking(std::size_t from, int facing) {
        // Copied, since add may move the elements of states_ while this step still needs them.
        WalkState s = states_[from].walk;
        const Pods pods = states_[from].pods;
        std::vector<bool> eats(food_.size(), false);
        // Food within reach of the standing position counts for each move that leaves it.
        eat_at(s.x, s.y, eats);
        s.facing = facing;
        s.x = facing == 1 ? s.x + walk_speed : s.x - walk_speed;
        const int column = support_column(grid_, s);
        s.row = row_of(s.y);
        if (grid_.at(column, s.row) == 0 && can_fall_at(s.x)) {
            s.x = facing == 1 ? s.x + 4 : s.x - 4;
            fall(from, s, column, pods, eats);
        } else if (s.x < 6) {
            // Sides are 0 and 1 here because they index the pods; the exits add 1 to get the
            // facing.
            ride_shaft(from, 0, s.y, pods, eats);
        } else if (s.x > 286) {
            ride_shaft(from, 1, s.y, pods, eats);
        } else {
            link(from, add(s, pods), eats);
        }
    }

    void fall(std::size_t from, WalkState s, int column, Pods pods, std::vector<bool>& eats) {
        float vy = -1;
        int floor_y = nearest(s.y);
        const float bottom = static_cast<float>(row_height * (grid_.last_row + 2));
        for (;;) {
            vy -= gravity;
            s.y -= vy;
            eat_at(s.x, s.y, eats);
            if (std::fabs(s.y - static_cast<float>(floor_y + row_height)) < 1.2f) {
                s.y = static_cast<float>(floor_y + row_height);
                s.row = row_of(s.y);
                if (grid_.at(column, s.row) != 0 || !can_fall_at(s.x)) {
                    link(from, add(s, pods), eats);
                    return;
                }
                floor_y = nearest(s.y);
            }
            // Adds no move, so a fall off the map never counts as a way to the food.
            if (s.y > bottom) return;
        }
    }

    // Down the shaft and bouncing until the pod turns red: every row passed while rising,
    // after any of the bounces, may be stepped onto.
    void ride_shaft(std::size_t from, int side, float y, Pods pods, std::vector<bool>& eats) {
        const float x = side == 0 ? -2.0f : 286.0f;
        float vy = -1;
        for (int frame = 0; frame < 4000; ++frame) {
            vy -= gravity;
            y -= vy;
            eat_at(x, y, eats);
            if (y > pod_reached_y) {
                // Exits already linked stay valid. From brown the pod goes through 1, 2 and 3,
                // giving three rises, and the fourth touch ends the ride.
                if (pods[side] == 3) return;  // the bounce kills
                pods[side] += 1;
                // Using one pod turns the other brown again, so alternating between the shafts
                // keeps both open.
                pods[1 - side] = 0;
                vy = bounce_speed;
                continue;
            }
            if (vy > 0) {
                for (int k = 0; k <= pod_row; ++k) {
                    if (std::fabs(y - static_cast<float>(row_height * k)) < 4) {
                        // The colours are part of the state, so the same row reached after another
                        // bounce is a separate state.
                        link(from, add({side == 0 ? 6.0f : 286.0f, static_cast<float>(row_height * k + 1), side + 1, k}, pods),
                             eats);
                        break;
                    }
                }
            }
        }
    }

    const LevelGrid& grid_;
    const std::vector<FoodSpot>& food_;
    std::vector<State> states_;
    std::map<std::tuple<int, int, int, int, int>, std::size_t> index_;
    std::vector<Move> moves_;
};

}  // namespace

std::vector<std::string> find_traps(const LevelGrid& grid, const std::vector<FoodSpot>& food, WalkStart start) {
    return TrapFinder(grid, food).run(start);
}

std::int32_t LevelGrid::at(int column, int row) const {
    // Outside counts as a gap, so callers may ask for feet past the edge or rows below the map
    // without checking first.
    if (column < 0 || row < 0 || column > last_column || row > last_row) return 0;
    return cells[column][row];
}

std::vector<std::int32_t> read_level_numbers(const std::string& path) {
    // A file that cannot be opened gives an empty list, on which grid_of throws at its first at().
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int32_t> numbers;
    std::string field;
    for (char c : text + "\n") {
        if (c == ',' || c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            if (!field.empty()) numbers.push_back(std::stoi(field));
            field.clear();
        } else {
            field += c;
        }
    }
    return numbers;
}

LevelGrid grid_of(const std::vector<std::int32_t>& numbers) {
    LevelGrid grid;
    grid.last_column = numbers.at(0);
    grid.last_row = numbers.at(1);
    std::size_t i = 2;
    for (int row = 0; row <= grid.last_row; ++row) {
        // The file runs row by row while cells is indexed by column first. With last_column 9,
        // column 3 of row 2 is number 2 + 2 * 10 + 3 = 25. An extent above 20 or a list that is
        // too short throws.
        for (int column = 0; column <= grid.last_column; ++column) grid.cells.at(column).at(row) = numbers.at(i++);
    }
    return grid;
}

std::vector<FoodSpot> food_of(const std::vector<std::int32_t>& pick_numbers) {
    const LevelGrid grid = grid_of(pick_numbers);
    std::vector<FoodSpot> food;
    for (int row = 0; row <= grid.last_row; ++row) {
        for (int column = 0; column <= grid.last_column; ++column) {
            // Only cells of exactly 1 are food. The order found here is the index used by eaten
            // and eats.
            if (grid.cells[column][row] == 1) food.push_back({column, row});
        }
    }
    return food;
}

Reach explore_level(const LevelGrid& grid, const std::vector<FoodSpot>& food, WalkStart start) {
    return Explorer(grid, food).run(start);
}

std::array<int, 2> support_columns(float x, int facing) {
    // The feet are 6 and 26 pixels from x, and the shift divides by the 32 pixel column width. At
    // x 75 they are at 81 and 101, in columns 2 and 3. The rear foot comes first in the result.
    const int left_foot = nearest(x + 6.0f) >> 5;
    const int right_foot = nearest(x + 26.0f) >> 5;
    return facing == 1 ? std::array{left_foot, right_foot} : std::array{right_foot, left_foot};
}
