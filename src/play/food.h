// SPDX-License-Identifier: MIT
// Food and its eating, the bonus pickup, and the particle pool.
#pragma once

#include <cstdint>

// Draws the uneaten food and eats what the hero touches; the last item clears the stage.
void update_food();
// The bonus: its appearance after 1500 frames, its 500 frames on show, its drawing.
void update_bonus();
// The bonus half of the collision pass: the hero catches the bonus and gets its effect.
void catch_bonus();
// Moves and draws the particles: eaten food, sparks and the front weather.
void update_particles();
