// SPDX-License-Identifier: MIT
// How well each figure of a stage stands out from what lies behind it, in CIELAB: the stage
// is drawn as the play field shows it with the camera at every floor the hero can stand on,
// and every frame of every figure is set at every floor place on screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A player picks a figure out at a glance when its silhouette differs from the pixels beside
// it by at least this much (CIE76 difference, 2.3 is the least a careful eye sees).
constexpr double outline_floor = 25.0;
// ... and when its inner colours differ from what they cover by at least this much.
constexpr double body_floor = 20.0;

struct FigureContrast {
    std::string figure;   // "hero", "food", "pickups" or the enemy's name
    double outline = 0;   // over the worst placement: mean difference across the silhouette
    double body = 0;      // over the worst placement: mean difference of inner pixels and what they cover
    std::string outline_worst;  // "frame 3 at 64,95" (screen position) of the worst placement
    std::string body_worst;
};

struct Contrast {
    double outline = 0;
    double body = 0;
};
// One image set at (x, y) over a page of 320 x 200 palette entries, in the current palette;
// false when less than half of it is on screen.
bool figure_contrast(const std::uint8_t* image, int x, int y, const std::vector<std::uint8_t>& page,
                     Contrast& contrast);

// The CIELAB lightness L* of a palette entry as the display shows it.
double lab_lightness(int entry);

// The figures of stage 1 to 6, read from the game folder that is the working directory.
std::vector<FigureContrast> measure_stage_contrast(int stage);

// One line per stage and figure, failures marked.
std::string contrast_table(const std::vector<std::vector<FigureContrast>>& stages);
