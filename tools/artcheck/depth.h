// SPDX-License-Identifier: MIT
// Depth by contrast: how light and how contrasty each background layer of a stage looks
// where it shows, in CIELAB lightness. Far layers should come out paler and flatter than the
// layers in front of them.
#pragma once

#include <array>
#include <string>
#include <vector>

struct LayerDepth {
    std::string layer;    // "far", "scene top", "scene", "front"
    long pixels = 0;      // visible pixels counted over every layer camera
    double mean = 0;      // mean L*
    double spread = 0;    // standard deviation of L*
    double p5 = 0, p95 = 0;  // 5th and 95th percentiles of L*
};

// The statistics of pixels counted by palette entry, given each entry's L*.
LayerDepth depth_of(const std::string& layer, const std::array<long, 256>& count, const std::array<double, 256>& lightness);

// The layers of stage 1 to 6, read from the game folder that is the working directory: the
// far layer and the two halves of the scene where nothing nearer covers them, at every layer
// camera the stage can show, and the front strip's own pixels.
std::vector<LayerDepth> measure_stage_depth(int stage);

// One line per stage and layer.
std::string depth_table(const std::vector<std::vector<LayerDepth>>& stages);
