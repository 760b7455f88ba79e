// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "stage/play_records.h"
#include "stage/stage_data.h"

// A slot is free when active is 0. home_x and frame are not written, so a reused slot keeps its
// old ones; add_weather sets home_x itself for drifting weather.
void spawn_particle(int32_t kind, float x, float y, int32_t life, float vy, int32_t direction,
                    float speed) {
    for (int slot = 1; slot <= particle_slots; ++slot) {
        ParticleRecord& p = stage_tables.particles[slot];
        if (p.active == 0) {
            p.kind = kind;
            p.x = x;
            p.y = y;
            p.life = life;
            p.vy = vy;
            p.direction = direction;
            p.speed = speed;
            p.active = 1;
            return;
        }
    }
}
