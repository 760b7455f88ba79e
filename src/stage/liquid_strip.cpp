#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

// Kept apart from load_stage, so a test that replaces the loader can still lay out the strip.
void reset_liquid_tiles() {
    const float top = play.stage == 3 ? 130.0f : 102.0f;
    for (int row = 0; row <= 7; ++row) {
        for (int column = 0; column <= 4; ++column) {
            ObjectRecord& tile = stage_tables.liquid_tiles[5 * row + column + 1];
            tile.x = static_cast<float>(100 * column);
            tile.y = top + static_cast<float>(6 * row);
            tile.speed = 1.0f + 0.2f * static_cast<float>(row);
        }
    }
}
