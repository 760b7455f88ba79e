// SPDX-License-Identifier: MIT
// The scenery: background layers with their weather, liquid strips, creatures, map tiles.
#pragma once

// Layer scroll from the hero, the three layers, and the back weather of stages 4 and 6.
void draw_layers();
// The liquid strip of stages 1 and 3: eight rows of five tiles drifting left.
void update_liquid();
// Stage 2's back fliers; stage 3's strip picture and rising puffs.
void draw_back_decorations();
// Every map cell that holds a tile.
void draw_tiles();
// Stage 2's front fliers; stage 5's front picture.
void draw_front_decorations();
