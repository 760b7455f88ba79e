// SPDX-License-Identifier: MIT
// The hero: walking, falling off edges, the side shafts and the jumping pods, the camera.
#pragma once

// One frame of the hero: camera, keys, movement, drawing and the press on a pod.
void update_hero();
// Both pods, coloured by their levels; after the hero and the enemies pressed them.
void draw_pods();
