// SPDX-License-Identifier: MIT
// How far the hero is from the nearest food still on the stage, in frames, by the floors,
// the gaps and the side shafts, enemies left out: the look-ahead's guess beyond its horizon.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "stage/stage_data.h"

class FloorMap {
public:
    // From the map of the stage now loaded.
    void build(const StageTables& t);
    // Frames to the nearest uneaten food from where the hero is; a large number when none
    // can be reached.
    double frames_to_food(const StageTables& t);

    static constexpr int columns = 10;
    static constexpr int rows = 6;  // floors 0..5
    static constexpr double unreachable = 1e6;

private:
    using Distances = std::array<double, columns * rows>;
    struct Edge {
        int from = 0;
        int to = 0;
        double frames = 0;
    };
    const Distances& distances_for(const StageTables& t);
    double from_shaft(const StageTables& t, const Distances& d) const;

    std::array<std::array<std::int32_t, rows + 1>, columns> cells_{};
    std::array<double, rows> drop_frames_{};  // from a row's end down to the pod
    std::array<double, rows> rise_frames_{};  // from the bounce up to a row
    std::vector<Edge> edges_;
    std::unordered_map<std::uint64_t, Distances> cache_;
};
