// SPDX-License-Identifier: MIT
// Building blocks of outdoor scenes shared by the code-drawn pictures: ridges, trees, rocks
// and the title logo. Light comes from the upper left everywhere.
#pragma once

#include <string_view>
#include <vector>

#include "../canvas.h"
#include "platform/input.h"

struct Content;
using Shades = std::vector<int>;  // a ramp's entries, dark to light

// A ridge line: one y per column, wandering around base_y by up to amplitude; larger
// roughness gives more, smaller bumps.
std::vector<int> make_ridge(SceneRandom& random, int width, int base_y, int amplitude, int roughness);
// Mountains: straight flanks falling from each peak at about two rows per three columns,
// roughened by a pixel or two; never lower than valley_y.
std::vector<int> make_peaks(SceneRandom& random, int width, const std::vector<Point>& peaks, int valley_y);
// Fills from the ridge down to bottom: slopes facing the light get the lit shade, the others
// the shaded one, flat parts the middle one; snow above snow_y (none when snow is 0).
void fill_ridge(Canvas& canvas, const std::vector<int>& ridge, int bottom, int lit, int middle, int shaded,
                int snow_y = -1, int snow = 0);

// A fir with tiers of boughs; its tip at (x, base_y - height).
void draw_conifer(Canvas& canvas, int x, int base_y, int height, const Shades& leaf, const Shades& bark);
// A broad tree: a trunk and a crown of shaded foliage clumps around (x, crown_y).
void draw_leafy_tree(Canvas& canvas, SceneRandom& random, int x, int base_y, int crown_y, int crown_radius,
                     const Shades& leaf, const Shades& bark);
// One foliage clump: dark rim, lit upper left, speckled edge. light (0 to 2) moves the
// clump's shades up the ramp, for clumps that face the light.
void draw_clump(Canvas& canvas, int cx, int cy, int r, const Shades& leaf, int light = 1);
// A mass of clumps filling an ellipse, the upper left lit and the lower right in shade.
void draw_foliage(Canvas& canvas, SceneRandom& random, int cx, int cy, int rx, int ry, int clump_r,
                  const Shades& leaf);
void draw_rock(Canvas& canvas, int cx, int base_y, int rx, int ry, const Shades& stone);
void draw_grass_tufts(Canvas& canvas, SceneRandom& random, int x, int y, int w, int h, int count, const Shades& grass);

// Text in the font's letter shapes, scaled up, with a gradient fill, a bevel, a dark outline
// and a drop shadow. Returns the width drawn.
int draw_logo(Canvas& canvas, const Content& content, std::string_view text, int x, int y, int scale);
int logo_width(const Content& content, std::string_view text, int scale);
