// SPDX-License-Identifier: MIT
// Painting helpers for the code-drawn world pictures: a canvas of palette indices, ramps
// shaded with ordered dithering, filled shapes lit from the upper left, smooth ridge lines.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace world_art {

// Shades of one hue, dark to light, as palette indices.
struct Ramp {
    std::vector<int> shades;
    int size() const { return static_cast<int>(shades.size()); }
    int operator[](int k) const;  // clamped to the ramp
};
Ramp join_ramps(std::initializer_list<Ramp> parts);

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 0: transparent where the picture is drawn transparent

    Canvas(int w, int h, int fill = 0);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    int get(int x, int y) const;
    void set(int x, int y, int colour);
};

// 0..15, the 4 x 4 ordered-dither threshold of a pixel.
int bayer4(int x, int y);
// A shade of the ramp for t in 0..1 (dark to light), dithered between the two nearest shades.
int dither_shade(const Ramp& ramp, double t, int x, int y);
// Deterministic smooth noise in 0..1 (no machine-dependent random numbers).
double hash01(int a, int b = 0, int c = 0);
double smooth_noise(double x, int seed);                   // 1-D, period free
double ridge(double x, int seed, int octaves, double scale);  // sum of octaves, about 0..1

// A region of a canvas given as a mask (1 inside); filled, then lit from the upper left.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bits;
    Mask(int w, int h);
    bool at(int x, int y) const;
    void set(int x, int y);
};

void fill_rect(Canvas& c, int x0, int y0, int x1, int y1, int colour);  // corners inclusive
void hline(Canvas& c, int x0, int x1, int y, int colour);
void vline(Canvas& c, int x, int y0, int y1, int colour);
void line(Canvas& c, int x0, int y0, int x1, int y1, int colour);
void mask_ellipse(Mask& m, double cx, double cy, double rx, double ry);
void mask_polygon(Mask& m, const std::vector<std::pair<double, double>>& points);
void mask_rect(Mask& m, int x0, int y0, int x1, int y1);

// Vertical gradient of a ramp over rows y0..y1 (top shade t0, bottom t1), dithered.
void vertical_gradient(Canvas& c, const Ramp& ramp, int y0, int y1, double t0, double t1,
                       int x0 = 0, int x1 = -1);

// Fills the mask with a ramp: base level t, plus a lit rim on the edges that face the upper
// left and a shadow on those facing the lower right; outline: darkest shade around it.
struct Lighting {
    double base = 0.5;
    double rim = 0.25;       // added on the upper-left edge
    double shadow = 0.25;    // taken on the lower-right edge
    int rim_width = 2;
    bool outline = false;    // a one-pixel border of shade 0 inside the mask
    double top_fade = 0.0;   // added from bottom (0) to top (this much)
};
void paint_mask(Canvas& c, const Mask& m, const Ramp& ramp, const Lighting& light);
// A ball-like mask shaded as a sphere lit from the upper left.
void paint_sphere(Canvas& c, const Mask& m, const Ramp& ramp, double cx, double cy, double r,
                  double ambient = 0.15, double strength = 1.0);
// Per-pixel custom fill over a mask: f(x, y) gives t.
void paint_field(Canvas& c, const Mask& m, const Ramp& ramp, const std::function<double(int, int)>& f);

// Copies src onto dst at (x, y); colour 0 of src is skipped.
void stamp(Canvas& dst, const Canvas& src, int x, int y, bool flip = false);

// --- Scenery pieces, all lit from the upper left.
// A mountain range: the ridge at base_y - amp * ridge(x), filled down to y_bottom; slopes
// that face left are lit. snow_line: rows above it (from the ridge) get the snow ramp.
struct RangeStyle {
    double base_y = 100, amp = 40, scale = 60;
    int seed = 1, octaves = 4, y_bottom = 199;
    double t_lit = 0.75, t_shade = 0.3, t_fade = 0.0;  // t_fade: darker (negative) or lighter to the foot
    const Ramp* snow = nullptr;
    int snow_depth = 0;
};
// Returns the ridge row of each column.
std::vector<int> paint_range(Canvas& c, const Ramp& ramp, const RangeStyle& s);
// A cloud: a few flattened shaded blobs.
void paint_cloud(Canvas& c, const Ramp& ramp, int x, int y, int w, int seed);
// A conifer standing with its foot at (x, base_y); snow on the lit side of each tier.
void paint_pine(Canvas& c, int x, int base_y, int height, const Ramp& ramp, const Ramp* snow = nullptr,
                double bright = 0.0);
// A broad-leaved tree: trunk and a crown of shaded clumps.
void paint_round_tree(Canvas& c, int x, int base_y, int height, const Ramp& leaves, const Ramp& bark,
                      int seed, double bright = 0.0);
// Copies rows y0..y0+height-1 of src into a new canvas.
// A copy with every one-pixel slit filled from its left: a run of three or more transparent
// pixels, one above the other, each between painted neighbours, where two shapes drawn side
// by side miss each other and the layer behind would show through as a seam.
Canvas without_slits(const Canvas& src);
Canvas crop_rows(const Canvas& src, int y0, int height);

}  // namespace world_art
