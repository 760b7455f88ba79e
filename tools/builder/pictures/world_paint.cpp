// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "world_paint.h"

#include <algorithm>
#include <cmath>

namespace world_art {

// Clamping lets callers name a shade such as 5 without knowing the ramp's length: on a ramp of
// three shades it returns the last one. An empty ramp gives 0, the colour that stamp treats as
// transparent.
int Ramp::operator[](int k) const {
    if (shades.empty()) return 0;
    return shades[static_cast<std::size_t>(std::clamp(k, 0, size() - 1))];
}

Ramp join_ramps(std::initializer_list<Ramp> parts) {
    Ramp out;
    for (const Ramp& r : parts) out.shades.insert(out.shades.end(), r.shades.begin(), r.shades.end());
    return out;
}

Canvas::Canvas(int w, int h, int fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(fill)) {}

// Positions outside the canvas read as 0, so neighbour tests at the border need no checks of their
// own.
int Canvas::get(int x, int y) const {
    return inside(x, y) ? pixels[static_cast<std::size_t>(y) * width + x] : 0;
}

// Positions outside are ignored, so painters may start or end off the canvas and have their shapes
// cut at the edge.
void Canvas::set(int x, int y, int colour) {
    if (inside(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(colour);
}

// Returns a threshold from 0 to 15 that repeats every four pixels. The mask & 3 also gives a valid
// index for negative coordinates.
int bayer4(int x, int y) {
    static constexpr int table[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return table[y & 3][x & 3];
}

// Turns a brightness into one shade of the ramp, with t held to 0..1. For example, five shades and
// t = 0.4 give v = 1.6: shade 1 with a fraction of 0.6, so twelve of every sixteen pixels take
// shade 2. Pass canvas coordinates, so that neighbouring shapes share one dot pattern.
int dither_shade(const Ramp& ramp, double t, int x, int y) {
    const int n = ramp.size();
    if (n == 0) return 0;
    const double v = std::clamp(t, 0.0, 1.0) * (n - 1);
    int k = static_cast<int>(std::floor(v));
    const double frac = v - k;
    // Bands joined by a short seam of sparse dots, a quarter then three quarters of the next
    // shade: a half-and-half checkerboard reads as noise at this size.
    const int level = frac < 0.25 ? 0 : frac < 0.5 ? 4 : frac < 0.75 ? 12 : 16;
    // At t = 1 the fraction is 0 and the level is 0, so k never steps past the last shade.
    if (level > bayer4(x, y)) ++k;
    return ramp[k];
}

// The result depends only on the three numbers, so pictures come out the same on each run. The
// unsigned arithmetic wraps by design.
double hash01(int a, int b, int c) {
    std::uint32_t h = static_cast<std::uint32_t>(a) * 0x9E3779B1u ^ static_cast<std::uint32_t>(b) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(c) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Keeping 24 bits and dividing by 2 to the 24th gives a value from 0 to just under 1. Callers
    // rely on that upper bound: 320 times the result, cut to an integer, is at most 319.
    return (h & 0xFFFFFF) / 16777216.0;
}

// Blends the hash values of the two whole numbers around x; at x = 2.5 the result is the mean of
// those for 2 and 3. floor, unlike a plain cast, also picks the right pair for negative x.
double smooth_noise(double x, int seed) {
    const double f = std::floor(x);
    const int i = static_cast<int>(f);
    const double t = x - f;
    // This curve is flat at both ends, so the noise has no kinks where one pair of values meets
    // the next.
    const double s = t * t * (3 - 2 * t);
    return hash01(i, seed) * (1 - s) + hash01(i + 1, seed) * s;
}

// Sums layers of noise, each with half the height and twice the detail of the last. Dividing by
// the summed weights, 1.75 for three octaves, keeps the result between 0 and 1. octaves must be at
// least 1, as otherwise the division is 0 by 0.
double ridge(double x, int seed, int octaves, double scale) {
    double sum = 0, amp = 1, total = 0, freq = 1.0 / scale;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * smooth_noise(x * freq, seed * 31 + o);
        total += amp;
        amp *= 0.5;
        freq *= 2;
    }
    return sum / total;
}

Mask::Mask(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>(w) * h, 0) {}
// Outside counts as not set, so a shape that touches the border has an edge there and gets its rim
// or outline.
bool Mask::at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<std::size_t>(y) * width + x];
}
// Only adds pixels, so shapes drawn into one mask merge. A separate shape needs a fresh mask.
void Mask::set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) bits[static_cast<std::size_t>(y) * width + x] = 1;
}

// Both corners are included; swapped corners paint nothing.
void fill_rect(Canvas& c, int x0, int y0, int x1, int y1, int colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) c.set(x, y, colour);
}
void hline(Canvas& c, int x0, int x1, int y, int colour) { fill_rect(c, x0, y, x1, y, colour); }
void vline(Canvas& c, int x, int y0, int y1, int colour) { fill_rect(c, x, y0, x, y1, colour); }

void line(Canvas& c, int x0, int y0, int x1, int y1, int colour) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // dy is kept negative, so one error value steers both axes and a step may move in x, in y or
    // in both. From (0,0) to (3,1) the pixels are (0,0), (1,0), (2,1) and (3,1).
    int err = dx + dy;
    while (true) {
        c.set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
}

void mask_ellipse(Mask& m, double cx, double cy, double rx, double ry) {
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y)
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            // Tests the pixel's centre, hence the 0.5. With centre 10 and radius 2, the row at the
            // middle covers pixels 8 to 11.
            const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            if (u * u + v * v <= 1.0) m.set(x, y);
        }
}

// Fills row by row: it collects where the outline crosses the row's middle, sorts those points and
// fills between pairs. The last point is joined to the first, so callers need not repeat it.
void mask_polygon(Mask& m, const std::vector<std::pair<double, double>>& pts) {
    if (pts.size() < 3) return;
    double ymin = pts[0].second, ymax = ymin;
    for (const auto& p : pts) { ymin = std::min(ymin, p.second); ymax = std::max(ymax, p.second); }
    for (int y = static_cast<int>(std::floor(ymin)); y <= static_cast<int>(std::ceil(ymax)); ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            // One end of an edge counts and the other does not, so a corner lying exactly on the
            // sample row is not counted twice and the crossings stay paired. Level edges never
            // match, which also keeps the division below from being by zero.
            if ((a.second <= sy && b.second > sy) || (b.second <= sy && a.second > sy)) {
                xs.push_back(a.first + (sy - a.second) / (b.second - a.second) * (b.first - a.first));
            }
        }
        std::sort(xs.begin(), xs.end());
        // A pixel is filled when its centre lies between the two crossings: from 2.3 to 5.6, that
        // is pixels 2 to 5.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x <= static_cast<int>(std::floor(xs[i + 1] - 0.5)); ++x)
                m.set(x, y);
    }
}

void mask_rect(Mask& m, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) m.set(x, y);
}

void vertical_gradient(Canvas& c, const Ramp& ramp, int y0, int y1, double t0, double t1, int x0, int x1) {
    // A negative x1 means up to the right edge.
    if (x1 < 0) x1 = c.width - 1;
    for (int y = y0; y <= y1; ++y) {
        // A band of one row would divide by zero, so it simply takes t0.
        const double f = y1 == y0 ? 0 : static_cast<double>(y - y0) / (y1 - y0);
        const double t = t0 + (t1 - t0) * f;
        for (int x = x0; x <= x1; ++x) c.set(x, y, dither_shade(ramp, t, x, y));
    }
}

void paint_mask(Canvas& c, const Mask& m, const Ramp& ramp, const Lighting& light) {
    // The first pass finds the shape's top and bottom rows, because top_fade is spread over the
    // shape's own height: full at the top row, nothing at the bottom.
    int top = m.height, bottom = -1;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) { top = std::min(top, y); bottom = std::max(bottom, y); }
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (!m.at(x, y)) continue;
            double t = light.base;
            if (light.top_fade != 0 && bottom > top) t += light.top_fade * (bottom - y) / double(bottom - top);
            bool lit = false, shaded = false;
            for (int d = 1; d <= light.rim_width; ++d) {
                // Light comes from the upper left: a pixel near a left or upper edge is lit, one
                // near a right or lower edge is shaded. A pixel that is both, as in a thin stroke,
                // keeps its base shade.
                if (!m.at(x - d, y) || !m.at(x, y - d) || !m.at(x - d, y - d)) lit = true;
                if (!m.at(x + d, y) || !m.at(x, y + d)) shaded = true;
            }
            if (lit && !shaded) t += light.rim;
            if (shaded && !lit) t -= light.shadow;
            int colour = dither_shade(ramp, t, x, y);
            if (light.outline &&
                (!m.at(x - 1, y) || !m.at(x + 1, y) || !m.at(x, y - 1) || !m.at(x, y + 1))) colour = ramp[0];
            c.set(x, y, colour);
        }
}

void paint_sphere(Canvas& c, const Mask& m, const Ramp& ramp, double cx, double cy, double r, double ambient,
                  double strength) {
    // Light from the upper left, a little towards the viewer.
    const double lx = -0.55, ly = -0.6, lz = 0.58;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (!m.at(x, y)) continue;
            // u and v place the pixel on a ball of radius r, and w is the height towards the
            // viewer. Mask pixels outside that ball have a negative w2, and w is then held at 0 to
            // avoid the root of a negative number.
            const double u = (x + 0.5 - cx) / r, v = (y + 0.5 - cy) / r;
            const double w2 = 1 - u * u - v * v;
            const double w = w2 > 0 ? std::sqrt(w2) : 0;
            const double d = std::max(0.0, u * lx + v * ly + w * lz);
            // ambient is the darkest value; light fills part of what remains. With 0.18 and 0.85
            // the brightest pixel gets about 0.18 + 0.85 * 0.82 = 0.88.
            c.set(x, y, dither_shade(ramp, ambient + strength * d * (1 - ambient), x, y));
        }
}

void paint_field(Canvas& c, const Mask& m, const Ramp& ramp, const std::function<double(int, int)>& f) {
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) c.set(x, y, dither_shade(ramp, f(x, y), x, y));
}

void stamp(Canvas& dst, const Canvas& src, int x, int y, bool flip) {
    for (int v = 0; v < src.height; ++v)
        for (int u = 0; u < src.width; ++u) {
            const int colour = src.get(flip ? src.width - 1 - u : u, v);
            // Colour 0 is see-through, so a stamp can cover pixels but never clear them.
            if (colour != 0) dst.set(x + u, y + v, colour);
        }
}

// Finds the crest row of every column first, since the slope needs the neighbours, then fills down
// to y_bottom inclusive. The returned rows are not clipped to the canvas. The canvas must be at
// least two columns wide, or the slope divides by zero.
std::vector<int> paint_range(Canvas& c, const Ramp& ramp, const RangeStyle& s) {
    std::vector<int> top(static_cast<std::size_t>(c.width));
    for (int x = 0; x < c.width; ++x)
        top[static_cast<std::size_t>(x)] = static_cast<int>(std::floor(s.base_y - s.amp * ridge(x, s.seed, s.octaves, s.scale) + 0.5));
    for (int x = 0; x < c.width; ++x) {
        const int t0 = top[static_cast<std::size_t>(x)];
        // The slope over a few columns decides whether the face looks to the light.
        const int xl = std::max(0, x - 2), xr = std::min(c.width - 1, x + 2);
        const double slope = (top[static_cast<std::size_t>(xr)] - top[static_cast<std::size_t>(xl)]) / double(xr - xl);
        // A slope of about 0.56 rows per column in either direction already reaches full light or
        // full shade.
        const double lit = std::clamp(0.5 + slope * 0.9, 0.0, 1.0);
        for (int y = std::max(0, t0); y <= s.y_bottom && y < c.height; ++y) {
            const double depth = (y - t0) / double(std::max(1, s.y_bottom - t0));
            double t = s.t_shade + (s.t_lit - s.t_shade) * lit + s.t_fade * depth;
            if (y == t0) t += 0.12;
            const Ramp* r = &ramp;
            if (s.snow && y - t0 < s.snow_depth + 3.0 * smooth_noise(x * 0.4, s.seed + 7)) r = s.snow;
            c.set(x, y, dither_shade(*r, t, x, y));
        }
    }
    return top;
}

// Merges a row of ellipses into one mask and cuts it off at row y + 2, so y sets the cloud's base.
// Larger w gives more puffs: 8 for w = 80.
void paint_cloud(Canvas& c, const Ramp& ramp, int x, int y, int w, int seed) {
    Mask m(c.width, c.height);
    const int n = 3 + w / 16;
    for (int i = 0; i < n; ++i) {
        const double f = (i + 0.5) / n;
        // Puffs shrink towards both ends, to about three quarters of the middle size, so the cloud
        // tapers.
        const double r = w * (0.16 + 0.1 * hash01(seed, i)) * (1.0 - 0.5 * std::abs(f - 0.5));
        mask_ellipse(m, x + f * w, y - r * 0.35 + 2, r, r * 0.7);
    }
    // Flat bottoms.
    for (int yy = y + 2; yy < c.height; ++yy)
        for (int xx = 0; xx < c.width; ++xx) m.bits[static_cast<std::size_t>(yy) * m.width + xx] = 0;
    int top = y;
    for (int yy = 0; yy < c.height; ++yy) {
        bool any = false;
        for (int xx = x; xx < x + w && !any; ++xx) any = m.at(xx, yy);
        if (any) { top = yy; break; }
    }
    for (int yy = 0; yy < c.height; ++yy)
        for (int xx = 0; xx < c.width; ++xx) {
            if (!m.at(xx, yy)) continue;
            // Runs from 0.35 at the flat base to 0.95 at the highest row found above; upper edges
            // then get 0.25 more.
            double t = 0.35 + 0.6 * (y + 2 - yy) / double(std::max(1, y + 2 - top));
            if (!m.at(xx - 1, yy - 1) || !m.at(xx, yy - 1)) t += 0.25;
            c.set(xx, yy, dither_shade(ramp, t, xx, yy));
        }
}

void paint_pine(Canvas& c, int x, int base_y, int height, const Ramp& ramp, const Ramp* snow, double bright) {
    const int trunk_h = std::max(1, height / 8);
    const int half_w = std::max(2, height * 2 / 7);
    Mask m(c.width, c.height);
    const int tiers = std::max(2, height / 9);
    for (int k = 0; k < tiers; ++k) {
        // Tier 0 is the top one. Lower tiers are wider and begin above the end of the tier before,
        // so the triangles overlap into a jagged outline.
        const double top = base_y - height + k * (height - trunk_h) * 0.7 / tiers;
        const double bot = base_y - trunk_h - (tiers - 1 - k) * (height - trunk_h) * 0.22 / tiers;
        const double w = half_w * (0.45 + 0.55 * (k + 1) / tiers);
        mask_polygon(m, {{x + 0.5, top}, {x + 0.5 + w, bot}, {x + 0.5 - w, bot}});
    }
    for (int y = base_y - trunk_h; y <= base_y; ++y) c.set(x, y, ramp[0]);
    for (int yy = std::max(0, base_y - height - 1); yy <= base_y && yy < c.height; ++yy)
        for (int xx = x - half_w - 1; xx <= x + half_w + 1; ++xx) {
            if (!m.at(xx, yy)) continue;
            double t = 0.5 + bright - (xx - x) * 0.5 / half_w;
            const bool edge_top = !m.at(xx, yy - 1);
            if (edge_top) t += 0.2;
            if (!m.at(xx, yy + 1)) t -= 0.25;
            const Ramp* r = &ramp;
            // Snow lies on upper edges left of a point a third of the way out on the right. The
            // next branch adds a dimmer second row, left of the trunk only. With a null snow
            // pointer the tree keeps its own ramp.
            if (snow && edge_top && xx <= x + half_w / 3) { r = snow; t = 0.75 + bright - (xx - x) * 0.3 / half_w; }
            else if (snow && !m.at(xx, yy - 2) && xx < x) { r = snow; t = 0.35 + bright; }
            c.set(xx, yy, dither_shade(*r, t, xx, yy));
        }
}

void paint_round_tree(Canvas& c, int x, int base_y, int height, const Ramp& leaves, const Ramp& bark, int seed,
                      double bright) {
    const int crown_r = std::max(3, height * 3 / 10);
    const int crown_y = base_y - height + crown_r;
    // Trunk, lit on its left.
    const int tw = std::max(1, height / 12);
    for (int y = crown_y; y <= base_y; ++y)
        for (int xx = x - tw; xx <= x + tw; ++xx)
            c.set(xx, y, dither_shade(bark, 0.35 + bright - (xx - x + tw) * 0.25 / (tw + 1), xx, y));
    // Crown: clumps from the back (lower right, darker) to the front (upper left).
    const int n = 5 + height / 10;
    for (int i = 0; i < n; ++i) {
        const double a = hash01(seed, i, 1) * 6.283;
        const double d = crown_r * 0.55 * hash01(seed, i, 2);
        // The factors 1.1 here and 0.8 for the row spread the clumps wider than high.
        const double cx = x + std::cos(a) * d * 1.1;
        const double cy = crown_y + std::sin(a) * d * 0.8;
        const double r = crown_r * (0.45 + 0.25 * hash01(seed, i, 3));
        // Each clump has its own mask, as a shared one would repaint the earlier clumps with the
        // new clump's light.
        Mask m(c.width, c.height);
        mask_ellipse(m, cx, cy, r, r * 0.9);
        paint_sphere(c, m, leaves, cx, cy, r, 0.18 + bright, 0.85);
    }
}

// Closes gaps one pixel wide that have painted pixels on both sides and run for three rows or
// more, using the colour to their left. It reads src and writes out, so one filled column cannot
// change the test for the next.
Canvas without_slits(const Canvas& src) {
    Canvas out = src;
    for (int x = 1; x + 1 < src.width; ++x) {
        int run = 0;
        // The loop goes one row past the end, where slit is false, so that a gap reaching the
        // bottom is filled too.
        for (int y = 0; y <= src.height; ++y) {
            const bool slit = y < src.height && src.get(x, y) == 0 && src.get(x - 1, y) != 0 && src.get(x + 1, y) != 0;
            if (slit) {
                ++run;
                continue;
            }
            if (run >= 3) {
                for (int k = y - run; k < y; ++k) out.set(x, k, src.get(x - 1, k));
            }
            run = 0;
        }
    }
    return out;
}

// Rows that lie outside src come out as 0, because get returns 0 there.
Canvas crop_rows(const Canvas& src, int y0, int height) {
    Canvas out(src.width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < src.width; ++x) out.set(x, y, src.get(x, y0 + y));
    return out;
}

}  // namespace world_art
