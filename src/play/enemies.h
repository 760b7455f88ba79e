// SPDX-License-Identifier: MIT
// The enemies: they walk the floors towards the hero, ride the shafts and the pods.
#pragma once

// One frame of enemy slots 1 to 4: the slow-down, the pods back to idle, then each
// enemy's movement, drawing and press on a pod.
void update_enemies();
