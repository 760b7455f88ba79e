// SPDX-License-Identifier: MIT
// A page of palette indices that code-drawn pictures paint on. Every operation clips to
// the canvas and uses integer arithmetic only, so the same code gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input.h"
#include "sprite_sheet.h"

struct Point {
    int x = 0;
    int y = 0;
};

class Canvas {
public:
    Canvas(int width, int height, std::uint8_t colour = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::uint8_t get(int x, int y) const;  // 0 outside
    void set(int x, int y, int colour);    // nothing outside

    void fill(int colour);
    void fill_rect(int x, int y, int w, int h, int colour);
    void rect(int x, int y, int w, int h, int colour);  // outline
    void line(int x0, int y0, int x1, int y1, int colour);
    void fill_ellipse(int cx, int cy, int rx, int ry, int colour);
    void ellipse(int cx, int cy, int rx, int ry, int colour);  // outline
    void fill_circle(int cx, int cy, int r, int colour) { fill_ellipse(cx, cy, r, r, colour); }
    // Fills a polygon by the even-odd rule over pixel centres.
    void fill_polygon(const std::vector<Point>& points, int colour);

    // Ordered dithering (4 x 4 Bayer): level 0 paints nothing, 16 paints every pixel; the
    // pattern is fixed to the canvas, so neighbouring fills join without seams.
    bool dither_on(int x, int y, int level) const;
    void dither_rect(int x, int y, int w, int h, int colour, int level);
    // A vertical gradient through the shades, top to bottom: bands joined by sparse dots.
    void gradient_v(int x, int y, int w, int h, const std::vector<int>& shades);
    void gradient_h(int x, int y, int w, int h, const std::vector<int>& shades);

    // Draws a frame with its top-left at (x, y); colour 0 is transparent.
    void stamp(const Frame& frame, int x, int y, bool mirror = false);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// A small deterministic generator for scenery placement (never the game's own random
// numbers): the same seed gives the same picture.
class SceneRandom {
public:
    explicit SceneRandom(std::uint32_t seed) : state_(seed) {}
    int below(int n);                                  // 0..n-1
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    std::uint32_t state_;
};
