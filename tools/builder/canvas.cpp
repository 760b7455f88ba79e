// SPDX-License-Identifier: MIT
#include "canvas.h"
#include "platform/input.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Paints shapes as palette indices into one row-major byte buffer. Shapes, dithers, gradients and
// stamps all end in set(), which drops pixels off the canvas, so they may hang over an edge;
// fill() writes the buffer directly. dither_on() and the gradients share this threshold table,
// indexed by canvas position modulo 4. It holds each value from 0 to 15 once, so a level of n
// lights n of the 16 pixels in a cell.
constexpr int bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// The cast makes the product a size_t, so it cannot overflow int. Neither size may be negative:
// converted to unsigned, it would ask for a huge buffer.
Canvas::Canvas(int width, int height, std::uint8_t colour)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, colour) {}

std::uint8_t Canvas::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Canvas::set(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Only the low eight bits of the colour are kept, so 256 would store 0.
    pixels_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(colour);
}

void Canvas::fill(int colour) { std::fill(pixels_.begin(), pixels_.end(), static_cast<std::uint8_t>(colour)); }

void Canvas::fill_rect(int x, int y, int w, int h, int colour) {
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) set(xx, yy, colour);
    }
}

void Canvas::rect(int x, int y, int w, int h, int colour) {
    // line() draws in either direction and includes both ends, so without this test a width of 0
    // would still paint the columns x and x - 1.
    if (w <= 0 || h <= 0) return;
    line(x, y, x + w - 1, y, colour);
    line(x, y + h - 1, x + w - 1, y + h - 1, colour);
    line(x, y, x, y + h - 1, colour);
    line(x + w - 1, y, x + w - 1, y + h - 1, colour);
}

void Canvas::line(int x0, int y0, int x1, int y1, int colour) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Bresenham's method with dy held negative, so one error term serves all directions. From
    // (0,0) to (3,1) it starts at 3 - 1 = 2 and paints (0,0), (1,0), (2,1) and (3,1).
    int error = dx + dy;
    while (true) {
        set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        // Taken once before both tests, because the first step changes error; when both tests
        // pass, the move is diagonal.
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void Canvas::fill_ellipse(int cx, int cy, int rx, int ry, int colour) {
    if (rx < 0 || ry < 0) return;
    // A pixel is inside when (dx/rx)^2 + (dy/ry)^2 <= 1, measured from the pixel's centre
    // with a half-pixel allowance, in integers.
    const long long a = 2LL * rx + 1;
    const long long b = 2LL * ry + 1;
    for (int dy = -ry; dy <= ry; ++dy) {
        for (int dx = -rx; dx <= rx; ++dx) {
            // Both sides are multiplied by a*a*b*b to avoid division. With rx = ry = 2, a and b
            // are 5: offset (2,1) gives 500 <= 625 and is painted, (2,2) gives 800 and is not.
            if (4LL * dx * dx * b * b + 4LL * dy * dy * a * a <= a * a * b * b) set(cx + dx, cy + dy, colour);
        }
    }
}

void Canvas::ellipse(int cx, int cy, int rx, int ry, int colour) {
    const long long a = 2LL * rx + 1;
    const long long b = 2LL * ry + 1;
    const auto inside = [&](int dx, int dy) {
        return 4LL * dx * dx * b * b + 4LL * dy * dy * a * a <= a * a * b * b;
    };
    for (int dy = -ry; dy <= ry; ++dy) {
        for (int dx = -rx; dx <= rx; ++dx) {
            // The outline is the set of inside pixels with at least one of their four neighbours
            // outside, so it lies within what fill_ellipse() paints for the same radii.
            if (inside(dx, dy) && (!inside(dx - 1, dy) || !inside(dx + 1, dy) || !inside(dx, dy - 1) ||
                                   !inside(dx, dy + 1))) {
                set(cx + dx, cy + dy, colour);
            }
        }
    }
}

void Canvas::fill_polygon(const std::vector<Point>& points, int colour) {
    if (points.size() < 3) return;
    int top = points[0].y, bottom = points[0].y;
    for (const Point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Clipping the rows here saves scanning those off the canvas; a polygon wholly above or below
    // leaves top > bottom and the loop does not run.
    top = std::max(top, 0);
    bottom = std::min(bottom, height_ - 1);
    const auto ceil_div = [](long long n, long long d) {  // d > 0
        // Integer division cuts towards zero, so the signs need separate forms: 3/2 gives 2 and
        // -3/2 gives -1.
        return n >= 0 ? (n + d - 1) / d : -((-n) / d);
    };
    std::vector<long long> starts;
    for (int y = top; y <= bottom; ++y) {
        // Each edge crossing the line through the pixel centres (y + 1/2) at X gives the first
        // pixel whose centre lies right of it: ceil(X - 1/2). Pixels between pairs are inside.
        starts.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            Point a = points[i];
            Point b = points[(i + 1) % points.size()];
            if (a.y == b.y) continue;
            // Puts the upper end first, which keeps den positive as ceil_div needs.
            if (a.y > b.y) std::swap(a, b);
            // Doubled, the row centre is odd and the ends are even, so they never meet and a
            // corner shared by two edges is not counted twice. An edge from y = 0 to 4 covers rows
            // 0 to 3.
            if (2LL * y + 1 < 2LL * a.y || 2LL * y + 1 >= 2LL * b.y) continue;
            // X = num / den exactly, with den = 2 (b.y - a.y) > 0.
            const long long den = 2LL * (b.y - a.y);
            const long long num = 2LL * a.x * (b.y - a.y) + (2LL * y + 1 - 2LL * a.y) * (b.x - a.x);
            starts.push_back(ceil_div(2 * num - den, 2 * den));
        }
        std::sort(starts.begin(), starts.end());
        for (std::size_t i = 0; i + 1 < starts.size(); i += 2) {
            const long long from = std::max<long long>(starts[i], 0);
            // The end of a span is exclusive, hence width_ and not width_ - 1. Edges at X = 0 and
            // X = 4 give starts 0 and 4 and fill columns 0 to 3.
            const long long to = std::min<long long>(starts[i + 1], width_);
            for (long long x = from; x < to; ++x) set(static_cast<int>(x), y, colour);
        }
    }
}

// Masking with 3 also gives 0 to 3 for negative coordinates, so fills that begin off the canvas
// still index the table correctly.
bool Canvas::dither_on(int x, int y, int level) const { return bayer4[y & 3][x & 3] < level; }

void Canvas::dither_rect(int x, int y, int w, int h, int colour, int level) {
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) {
            if (dither_on(xx, yy, level)) set(xx, yy, colour);
        }
    }
}

namespace {

// Shade at position t of n along a dithered gradient through the shades.
int gradient_colour(const std::vector<int>& shades, int t, int n, int px, int py) {
    // Also keeps n - 1 below from being zero and shades[band + 1] inside the list. The list must
    // not be empty; both callers check that.
    if (shades.size() == 1 || n <= 1) return shades.front();
    const long long steps = static_cast<long long>(shades.size() - 1);
    // Position in sixteenths of a shade step.
    const long long pos = static_cast<long long>(t) * steps * 16 / (n - 1);
    // The last position would land one band too far, so it is capped and frac becomes 16, which
    // selects the last shade. With 3 shades and n = 9, t = 8 gives pos 32, band 1, frac 16; t = 1
    // gives pos 4 and a quarter of the second shade.
    const int band = static_cast<int>(std::min<long long>(pos / 16, steps - 1));
    const int frac = static_cast<int>(pos - 16LL * band);
    // Bands joined by a seam of sparse dots (a quarter, then three quarters of the next
    // shade), never a half-and-half checkerboard.
    const int level = frac < 4 ? 0 : frac < 8 ? 4 : frac < 12 ? 12 : 16;
    return bayer4[py & 3][px & 3] < level ? shades[band + 1] : shades[band];
}

}  // namespace

void Canvas::gradient_v(int x, int y, int w, int h, const std::vector<int>& shades) {
    if (shades.empty()) return;
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) set(xx, y + yy, gradient_colour(shades, yy, h, xx, y + yy));
    }
}

void Canvas::gradient_h(int x, int y, int w, int h, const std::vector<int>& shades) {
    if (shades.empty()) return;
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = 0; xx < w; ++xx) set(x + xx, yy, gradient_colour(shades, xx, w, x + xx, yy));
    }
}

void Canvas::stamp(const Frame& frame, int x, int y, bool mirror) {
    for (int fy = 0; fy < frame.height; ++fy) {
        for (int fx = 0; fx < frame.width; ++fx) {
            // Mirroring changes the column read, not the one written, so the frame covers the same
            // rectangle either way.
            const std::uint8_t c = frame.pixel(mirror ? frame.width - 1 - fx : fx, fy);
            if (c != 0) set(x + fx, y + fy, c);
        }
    }
}

int SceneRandom::below(int n) {
    // xorshift32: fixed, portable, good enough to scatter trees.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The state has moved on even when n <= 0, so such a call still uses up one number. The seed
    // must not be 0: these shifts map 0 to itself and the result would stay 0.
    return n <= 0 ? 0 : static_cast<int>(state_ % static_cast<std::uint32_t>(n));
}
