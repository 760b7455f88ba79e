// SPDX-License-Identifier: MIT
// The movement rules the hero and the enemies share: map cells, the support column, the
// fall off an edge, the ride in a side shaft and the press on the pods.
#pragma once

#include <cstdint>

#include "stage/stage_data.h"

constexpr std::int32_t frame_falling = 14;  // the walker's frame while it falls

constexpr std::int32_t cell_height_px = 47;  // a walker on row r stands at y = 47r + 1
constexpr std::int32_t shaft_left_x = 6;     // side shafts: x < 6 and x > 286
constexpr std::int32_t shaft_right_x = 286;
constexpr std::int32_t pod_side_x = 100;     // in a shaft, x < 100 is the left one

// The nearest integer, halves to the even neighbour: every float-to-integer step of play.
std::int32_t nearest(float v);

// The map cell, or 0 for a cell outside the table (a body that fell below the map).
std::int32_t map_cell(std::int32_t column, std::int32_t row);

// One step along a floor in the facing direction (no step when still), the walking frame
// (walk_phase, + 4 facing left) and the support column, chosen with the row of last frame.
void walk_along_floor(ObjectRecord& body, float step_px, bool still, std::int32_t walk_phase);

// Row and fall test after a walk or a landing: over an empty cell inside 30 < x < 247 the
// body starts to fall off the edge.
void test_row_and_fall(ObjectRecord& body);

// One frame of falling off an edge; true when it landed one row below the edge.
bool fall_off_edge(ObjectRecord& body, float gravity);

// The frame in a shaft by height, then one step of gravity; at the pod the state becomes 1.
void ride_shaft(ObjectRecord& body, float gravity);

// A body low in a shaft half presses (17) or presses (18) the pod on its side.
void press_pod(const ObjectRecord& body);
