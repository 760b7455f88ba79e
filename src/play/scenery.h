// SPDX-License-Identifier: MIT
// The scenery: background layers with their weather, liquid strips, creatures, map tiles.
#pragma once

#include "stage/stage_data.h"

// Layer scroll from the hero, the three layers, and the back weather of stages 4 and 6.
void draw_layers();
// The liquid strip of stages 1 and 3: eight rows of five tiles drifting left.
void update_liquid();
// Stage 2's back fliers; stage 3's strip picture and rising puffs.
void draw_back_decorations();
// A weather particle starts again at the top: y -10..9, then a speed of base_speed + 0.05..0.20
// (2 falling, 1 drifting), drawn in that order.
void restart_weather(ParticleRecord& p, float base_speed);
// Every map cell that holds a tile.
void draw_tiles();
// Stage 2's front fliers; stage 5's front picture.
void draw_front_decorations();
