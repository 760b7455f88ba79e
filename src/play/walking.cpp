// SPDX-License-Identifier: MIT
#include "play/walking.h"

#include <cmath>

#include "platform/input.h"
#include "platform/video.h"
#include "stage/play_records.h"

namespace {

constexpr std::int32_t column_shift = 5;  // 32 px columns
constexpr std::int32_t frame_leaving_floor = 9;

// Facing right, a front foot over a floor's left end (3, 4) or a one-cell floor (8, 9)
// holds the body.
bool holds_front_foot_right(std::int32_t cell) {
    return cell == 3 || cell == 4 || cell == 8 || cell == 9;
}

}  // namespace

std::int32_t nearest(float v) { return round_half_even(v); }

std::int32_t map_cell(std::int32_t column, std::int32_t row) {
    if (column < 0 || column >= map_size || row < 0 || row >= map_size) return 0;
    return stage_tables.level_map[column][row];
}

void walk_along_floor(ObjectRecord& body, float step_px, bool still, std::int32_t walk_phase) {
    if (body.facing == 1) {
        if (!still) body.x = body.x + step_px;
        body.frame = walk_phase;
        const std::int32_t rear = nearest(body.x + 6.0f) >> column_shift;
        const std::int32_t front = nearest(body.x + 26.0f) >> column_shift;
        body.column = holds_front_foot_right(map_cell(front, body.row)) ? front : rear;
    } else if (body.facing == 2) {
        if (!still) body.x = body.x - step_px;
        body.frame = walk_phase + 4;
        const std::int32_t rear = nearest(body.x + 26.0f) >> column_shift;
        const std::int32_t front = nearest(body.x + 6.0f) >> column_shift;
        // Facing left, any cell above 4 holds the front foot, the floors' left ends included.
        body.column = map_cell(front, body.row) > 4 ? front : rear;
    }
}

void test_row_and_fall(ObjectRecord& body) {
    body.row = nearest(body.y + 28.5f) / cell_height_px;
    if (map_cell(body.column, body.row) == 0 && body.x > 30 && body.x < 247) {
        body.state = body_state::falling;
        // A landing body (frame 14) falls on with the speed it has; a walker steps off.
        if (body.frame != frame_falling) {
            if (body.facing == 1) {
                body.x = body.x + 4.0f;
            } else if (body.facing == 2) {
                body.x = body.x - 4.0f;
            }
            body.frame = frame_leaving_floor;
            body.vy = -1.0f;
        }
        body.floor_y = nearest(body.y);
    }
}

bool fall_off_edge(ObjectRecord& body, float gravity) {
    body.frame = frame_falling;
    body.vy = body.vy - gravity;
    body.y = body.y - body.vy;
    const float landing_y = static_cast<float>(body.floor_y + cell_height_px);
    if (std::fabs(body.y - landing_y) < 1.2f) {
        body.state = body_state::walking;
        body.y = landing_y;
        return true;
    }
    return false;
}

void ride_shaft(ObjectRecord& body, float gravity) {
    // By height, the last true test winning; near the top and on the way down, falling.
    std::int32_t frame = 9;
    if (body.y < 250) frame = 10;
    if (body.y < 150) frame = 11;
    if (body.y < 100) frame = 12;
    if (body.y < 50) frame = 13;
    if (body.vy < 0.1f) frame = frame_falling;
    body.frame = frame;
    body.vy = body.vy - gravity;
    body.y = body.y - body.vy;
    if (body.y > stage_tables.scroll_y_max + 155) body.state = body_state::on_pod;
}

void press_pod(const ObjectRecord& body) {
    StageTables& t = stage_tables;
    // A body at x exactly 100 presses neither pod.
    std::int32_t* pod_frame = body.x < pod_side_x   ? &t.left_pod_frame
                              : body.x > pod_side_x ? &t.right_pod_frame
                                                    : nullptr;
    if (pod_frame == nullptr) return;
    if (body.y > t.scroll_y_max + 150) *pod_frame = 17;
    if (body.y > t.scroll_y_max + 157) *pod_frame = 18;
}
