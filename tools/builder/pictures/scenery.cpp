// SPDX-License-Identifier: MIT
#include "scenery.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "../content.h"
#include "platform/input.h"

// Paints hills, plants, rocks and the title lettering into a Canvas, with later pixels covering
// earlier ones, so the order of calls is the order of depth. make_ridge and make_peaks return one
// y per column, which fill_ridge turns into shaded ground. A leafy tree draws its trunk, then
// hands its crown to draw_foliage, which places clumps and paints them with draw_clump. The
// caller's SceneRandom advances with each draw, so an added or moved random call changes what is
// painted after it. Ramps are indexed from dark to light, often without a length check.
std::vector<int> make_ridge(SceneRandom& random, int width, int base_y, int amplitude, int roughness) {
    // Midpoint displacement over a power-of-two span, then cut to width.
    int span = 1;
    while (span < width) span *= 2;
    // One point more than the span, so that both ends exist: width 320 gives span 512 and 513
    // points, and the halving steps then reach each index between the ends exactly once.
    std::vector<int> y(static_cast<std::size_t>(span) + 1, base_y);
    y[0] = base_y + random.between(-amplitude, amplitude) / 2;
    y[span] = base_y + random.between(-amplitude, amplitude) / 2;
    int range = amplitude;
    for (int step = span; step > 1; step /= 2) {
        for (int i = step / 2; i < span; i += step) {
            const int mid = (y[i - step / 2] + y[i + step / 2]) / 2;
            // y[i] is the midpoint of two points already settled by a wider step, moved by a
            // random amount. A range that has shrunk to 0 leaves it on the straight line.
            y[i] = mid + (range > 0 ? random.between(-range, range) : 0);
        }
        // Roughness sets how late the bumps start to shrink. With amplitude 30 and roughness 1 the
        // range drops after step 64, to 20, 13, 8, 5 and 3; with roughness 4 it stays 30 through
        // step 16, which leaves strong small bumps. The max keeps a roughness of 0 from dividing
        // by zero.
        if (step <= 64 / std::max(roughness, 1)) range = range * 2 / 3;
    }
    y.resize(static_cast<std::size_t>(width));
    return y;
}

std::vector<int> make_peaks(SceneRandom& random, int width, const std::vector<Point>& peaks, int valley_y) {
    std::vector<int> ridge(static_cast<std::size_t>(width), valley_y);
    int wobble = 0;
    for (int x = 0; x < width; ++x) {
        int y = valley_y;
        // y grows downwards, so the minimum picks the highest flank at this column. A peak at
        // (100, 40) gives 40 + 30 * 2 / 3 = 60 at column 130. With no peaks the ridge stays at the
        // valley.
        for (const Point& p : peaks) y = std::min(y, p.y + std::abs(x - p.x) * 2 / 3);
        // The offset drifts by at most one and often holds for several columns, which makes small
        // ledges instead of noise on the flank.
        if (random.below(3) == 0) wobble = std::clamp(wobble + random.between(-1, 1), -1, 1);
        ridge[static_cast<std::size_t>(x)] = std::min(valley_y, y + wobble);
    }
    return ridge;
}

void fill_ridge(Canvas& canvas, const std::vector<int>& ridge, int bottom, int lit, int middle, int shaded,
                int snow_y, int snow) {
    const int width = static_cast<int>(ridge.size());
    for (int x = 0; x < width; ++x) {
        const int top = ridge[static_cast<std::size_t>(x)];
        // The neighbours two columns away are clamped to the ridge, so the outer columns compare
        // over a shorter distance instead of reading outside the vector.
        const int left = ridge[static_cast<std::size_t>(std::max(x - 2, 0))];
        const int right = ridge[static_cast<std::size_t>(std::min(x + 2, width - 1))];
        // Ground rising to the right faces the light in the upper left.
        const int slope = right - left;
        // A difference of one row counts as flat, so the one-pixel wobble of a ridge does not
        // speckle the slopes with light and shade.
        const int face = slope < -1 ? lit : slope > 1 ? shaded : middle;
        for (int y = top; y < bottom; ++y) {
            // The face's shade holds near the crest and fades into the body of the hill.
            const int depth = y - top;
            // The dither level falls from 16 at depth 8 through 8 at depth 12 to 0 at depth 16.
            int colour = depth < 8 || canvas.dither_on(x, y, std::max(0, 16 - (depth - 8) * 2)) ? face : middle;
            // The term x * 7 % 5 runs 0, 2, 4, 1, 3 over the columns and makes the snow line
            // ragged. Lit faces carry snow three rows further down than the others, and it stays
            // within ten rows of the crest.
            if (snow != 0 && y < snow_y + (x * 7 % 5) - (face == lit ? 0 : 3) && depth < 10) colour = snow;
            canvas.set(x, y, colour);
        }
    }
}

void draw_conifer(Canvas& canvas, int x, int base_y, int height, const Shades& leaf, const Shades& bark) {
    const int top = base_y - height;
    const int trunk_h = std::max(2, height / 8);
    canvas.fill_rect(x - 1, base_y - trunk_h, 3, trunk_h, bark[1]);
    canvas.set(x - 1, base_y - trunk_h, bark[2]);
    // Tiers from the bottom up, so the upper ones overlap the lower.
    const int tiers = std::max(2, height / 9);
    const int crown_h = height - trunk_h;
    for (int t = 0; t < tiers; ++t) {
        // With height 45 the trunk takes 5 rows and the crown 40, in 5 tiers. Their bottoms rise
        // by 0, 6, 13, 20 and 26 rows, while a tier spans 15 rows, so it overlaps the one below.
        const int tier_bottom = base_y - trunk_h - t * crown_h / (tiers + 1);
        const int tier_top = std::max(top, tier_bottom - crown_h * 2 / (tiers + 1) - 2);
        // The half width follows the distance to the tip, so tiers narrow upwards: 40 rows below
        // it gives 17, 14 rows below gives 6.
        const int half = std::max(2, (tier_bottom - top) * 2 / 5 + 1);
        for (int y = tier_top; y <= tier_bottom; ++y) {
            const int w = (y - tier_top) * half / std::max(1, tier_bottom - tier_top);
            for (int dx = -w; dx <= w; ++dx) {
                // Lit on the left, dark on the right, rim along the bottom of the tier.
                int k = dx < -w / 3 ? 3 : dx < w / 3 ? 2 : 1;
                if (y >= tier_bottom - 1 || dx == w) k = std::max(0, k - 1);
                if (dx == -w && y < tier_bottom - 1) k = std::min<int>(static_cast<int>(leaf.size()) - 1, 4);
                // The tests run from weak to strong: this one comes last, so the right edge and
                // bottom row stay darkest even where a tier is one pixel wide and its left rim is
                // the same pixel.
                if (dx == w || y == tier_bottom) k = 0;
                canvas.set(x + dx, y, leaf[static_cast<std::size_t>(std::min<int>(k, static_cast<int>(leaf.size()) - 1))]);
            }
        }
    }
    canvas.set(x, top - 1, leaf[0]);
}

void draw_clump(Canvas& canvas, int cx, int cy, int r, const Shades& leaf, int light) {
    const int n = static_cast<int>(leaf.size());
    // Light 1 uses k as it stands, 0 moves one shade darker and 2 one lighter. The clamp holds the
    // ends: with five shades and light 2, shade(3) and shade(4) both give the last entry.
    const auto shade = [&](int k) { return leaf[static_cast<std::size_t>(std::clamp(k + light - 1, 0, n - 1))]; };
    canvas.fill_circle(cx, cy, r, leaf[0]);
    // A ragged rim: single leaves stick out of the clump's outline.
    for (int k = 0; k < 8; ++k) {
        static constexpr int dir[8][2] = {{2, 0}, {1, 1}, {0, 2}, {-1, 1}, {-2, 0}, {-1, -1}, {0, -2}, {1, -1}};
        // The gaps in the rim come from the clump's position, not from a random draw, so a clump
        // at the same place looks the same. Two or three of the eight leaves are left out.
        if ((cx * 3 + cy * 5 + k) % 3 == 0) continue;
        canvas.set(cx + dir[k][0] * (r + 1) / 2, cy + dir[k][1] * (r + 1) / 2, leaf[0]);
    }
    canvas.fill_circle(cx, cy, r - 1, shade(1));
    canvas.fill_circle(cx - r / 4, cy - r / 4, r * 3 / 4, shade(2));
    canvas.fill_circle(cx - r / 3, cy - r / 3, r / 2, shade(3));
    // Leaves of the lightest shade where the light falls, dithered so they blend.
    for (int dy = -r; dy <= 0; ++dy) {
        for (int dx = -r; dx <= 0; ++dx) {
            const int d2 = (dx + r / 3) * (dx + r / 3) + (dy + r / 3) * (dy + r / 3);
            // The highlight is a disc of radius r / 3 centred r / 3 up and left, which is why
            // scanning the upper left quarter is enough.
            if (d2 <= (r / 3) * (r / 3) && canvas.dither_on(cx + dx, cy + dy, 6)) canvas.set(cx + dx, cy + dy, shade(4));
        }
    }
}

void draw_foliage(Canvas& canvas, SceneRandom& random, int cx, int cy, int rx, int ry, int clump_r,
                  const Shades& leaf) {
    std::vector<Point> centres;
    // Twice the number of clumps that would tile the box, so they overlap: rx 24, ry 18 and
    // clump_r 6 give 24. clump_r must not be 0.
    const int count = std::max(4, (rx * ry) / (clump_r * clump_r) * 2);
    // Points outside the ellipse are thrown away, so more tries than clumps are allowed; the cap
    // ends the loop even if too few points land inside.
    for (int i = 0; i < count * 4 && static_cast<int>(centres.size()) < count; ++i) {
        const int dx = random.between(-rx, rx);
        const int dy = random.between(-ry, ry);
        // The ellipse test is multiplied out to avoid division. The sum can reach twice (rx * ry)
        // squared, so rx * ry must stay at or below 32767 to fit an int.
        if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) centres.push_back({cx + dx, cy + dy});
    }
    // Back to front: the shaded lower right first, the lit upper left on top.
    std::sort(centres.begin(), centres.end(), [](Point a, Point b) { return a.x + a.y > b.x + b.y; });
    for (const Point& p : centres) {
        const int side = (p.x - cx) * ry + (p.y - cy) * rx;  // > 0: lower right
        // With rx 24 and ry 18 the limit is 144: a clump 12 pixels right of the centre scores 216
        // and is shaded, one 12 pixels left is lit.
        const int light = side > rx * ry / 3 ? 0 : side < -rx * ry / 3 ? 2 : 1;
        draw_clump(canvas, p.x, p.y, clump_r + random.below(3) - 1, leaf, light);
    }
}

void draw_leafy_tree(Canvas& canvas, SceneRandom& random, int x, int base_y, int crown_y, int crown_radius,
                     const Shades& leaf, const Shades& bark) {
    // The trunk widens towards the roots; lit on its left.
    for (int y = crown_y; y < base_y; ++y) {
        // A crown radius of 24 gives a trunk 8 wide, growing to 11 in the last row above base_y.
        const int w = std::max(4, crown_radius / 3) + (y > base_y - 8 ? (y - base_y + 8) / 2 : 0);
        for (int dx = 0; dx < w; ++dx) {
            const int k = dx == 0 || dx == w - 1 ? 0 : dx == 1 ? 3 : dx < w / 2 ? 2 : 1;
            canvas.set(x - w / 2 + dx, y, bark[static_cast<std::size_t>(k)]);
        }
        if ((y * 7) % 11 == 0) canvas.set(x - w / 2 + 2 + y % 2, y, bark[1]);
    }
    // Two boughs reaching into the crown.
    canvas.line(x, crown_y + crown_radius / 2, x + crown_radius / 2, crown_y, bark[1]);
    // The boughs go in before the foliage, so clumps hide their ends where they overlap.
    canvas.line(x - 1, crown_y + crown_radius / 3, x - crown_radius / 2, crown_y - crown_radius / 4, bark[1]);
    draw_foliage(canvas, random, x, crown_y - crown_radius / 4, crown_radius, crown_radius * 3 / 4, crown_radius / 4, leaf);
}

void draw_rock(Canvas& canvas, int cx, int base_y, int rx, int ry, const Shades& stone) {
    for (int dy = -ry; dy <= 0; ++dy) {
        for (int dx = -rx; dx <= rx; ++dx) {
            // The axes are doubled and widened by one, which puts the outline half a pixel beyond
            // rx and ry and keeps the test in whole numbers. The products have four factors, hence
            // long long.
            const long long a = 2LL * rx + 1, b = 2LL * ry + 1;
            if (4LL * dx * dx * b * b + 4LL * dy * dy * a * a > a * a * b * b) continue;
            // A pixel is on the edge when the one diagonally outwards from it fails the ellipse
            // test.
            const bool edge = 4LL * (std::abs(dx) + 1) * (std::abs(dx) + 1) * b * b + 4LL * (dy - 1) * (dy - 1) * a * a > a * a * b * b;
            int k = dx * ry - dy * rx < 0 ? 3 : 2;  // upper left lit
            if (dx > rx / 3 && dy > -ry / 2) k = 1;
            if (dy > -2) k = std::min(k, 1);
            if (edge) k = 0;
            canvas.set(cx + dx, base_y + dy, stone[static_cast<std::size_t>(k)]);
        }
    }
    canvas.set(cx - rx / 2, base_y - ry + 1, stone[4 < stone.size() ? 4 : stone.size() - 1]);
}

void draw_grass_tufts(Canvas& canvas, SceneRandom& random, int x, int y, int w, int h, int count, const Shades& grass) {
    for (int i = 0; i < count; ++i) {
        const int tx = x + random.below(w);
        const int ty = y + random.below(h);
        const int len = 2 + random.below(3);
        for (int k = 0; k < len; ++k) {
            canvas.set(tx, ty - k, grass[static_cast<std::size_t>(k == len - 1 ? 4 : 3)]);
            // The side blade leans left, stays upright or leans right in turn with i. For an
            // upright one, the next step of the stem paints over this pixel.
            if (k < len - 1) canvas.set(tx - 1 + (i % 3), ty - k - 1, grass[2]);
        }
        canvas.set(tx + 1, ty, grass[1]);
    }
}

namespace {

// A glyph's ink as a mask: every pixel of the font's fill shades (not its dark edge).
bool glyph_ink(const Frame& glyph, const Content& content, int x, int y) {
    // Outside counts as empty, so draw_logo can ask for the neighbours of a border pixel without
    // its own checks.
    if (x < 0 || y < 0 || x >= glyph.width || y >= glyph.height) return false;
    const int c = glyph.pixel(x, y);
    return c != 0 && c != content.colour("ink.0") && c != content.colour("gold.0");
}

int glyph_advance(const Frame& glyph) {
    // As the game sets text: an odd width gets one more column.
    return glyph.width + glyph.width % 2;
}

}  // namespace

int logo_width(const Content& content, std::string_view text, int scale) {
    int w = 0;
    // Frames start at character code 31, so 'A' (65) is frame 34. The unsigned char keeps codes
    // above 127 from turning negative.
    for (unsigned char c : text) w += glyph_advance(content.frame("PFONT1.FNT", c - 31)) * scale;
    return w;
}

int draw_logo(Canvas& canvas, const Content& content, std::string_view text, int x0, int y0, int scale) {
    const int w = logo_width(content, text, scale) + 4 * scale;
    const int h = 8 * scale + 4 * scale;
    // The letters' mask, with room for the outline and shadow around it.
    const int pad = 2 * scale;
    std::vector<char> mask(static_cast<std::size_t>(w) * h, 0);
    // at does not check its bounds, while in does. The mask has room for glyphs of ten rows, since
    // 2 * scale of padding plus 10 * scale makes the full height.
    const auto at = [&](int x, int y) -> char& { return mask[static_cast<std::size_t>(y) * w + x]; };
    const auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && at(x, y) != 0; };
    int pen = pad;
    for (unsigned char c : text) {
        const Frame& glyph = content.frame("PFONT1.FNT", c - 31);
        for (int gy = 0; gy < glyph.height; ++gy) {
            for (int gx = 0; gx < glyph.width; ++gx) {
                if (!glyph_ink(glyph, content, gx, gy)) continue;
                for (int sy = 0; sy < scale; ++sy) {
                    for (int sx = 0; sx < scale; ++sx) {
                        // Round the outer corners of each scaled pixel block.
                        const bool corner_x = (sx == 0 && !glyph_ink(glyph, content, gx - 1, gy)) ||
                                              (sx == scale - 1 && !glyph_ink(glyph, content, gx + 1, gy));
                        const bool corner_y = (sy == 0 && !glyph_ink(glyph, content, gx, gy - 1)) ||
                                              (sy == scale - 1 && !glyph_ink(glyph, content, gx, gy + 1));
                        // A block pixel is dropped where both its horizontal and its vertical
                        // neighbour are empty, so straight edges stay whole.
                        if (corner_x && corner_y) continue;
                        at(pen + gx * scale + sx, pad + gy * scale + sy) = 1;
                    }
                }
            }
        }
        pen += glyph_advance(glyph) * scale;
    }
    const Shades fur = content.ramp("fur");
    const Shades night = content.ramp("night");
    const int text_h = 7 * scale;
    // Drop shadow, then a two-pixel outline, then the fill with its bevel.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Three shifted copies thicken the shadow. Painting stops at the mask's border, so the
            // padding has to hold the shift: at scale 2 it is 4 pixels against 3.
            if (in(x - 3, y - 3) || in(x - 2, y - 3) || in(x - 3, y - 2)) canvas.set(x0 + x - pad, y0 + y - pad, night[1]);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy) {
                // The distance limit of 3 leaves out the four corners of the 5 by 5 square, which
                // rounds the outline.
                for (int dx = -2; dx <= 2 && !near; ++dx) near = std::abs(dx) + std::abs(dy) <= 3 && in(x + dx, y + dy);
            }
            if (near) canvas.set(x0 + x - pad, y0 + y - pad, fur[0]);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!in(x, y)) continue;
            // Fill: light at the top, deeper towards the bottom, dithered between bands.
            const int t = (y - pad) * 16 * 4 / std::max(1, text_h);  // 0..64
            const int band = std::clamp(t / 16, 0, 3);
            const int frac = t % 16;
            // The last shade is repeated so that band + 1 stays valid in band 3. At scale 3, row
            // 10 gives t = 30, so band 1 and level 14 mix fur[5] with fur[4].
            const int shades[5] = {fur[6], fur[5], fur[4], fur[3], fur[3]};
            int colour = canvas.dither_on(x, y, frac) ? shades[band + 1] : shades[band];
            // Bevel: lit edges up and left, shaded edges down and right.
            if (!in(x - 1, y) || !in(x, y - 1) || !in(x - 1, y - 1)) colour = content.colour("cream.3");
            else if (!in(x + 1, y) || !in(x, y + 1) || !in(x + 1, y + 1)) colour = fur[2];
            else if (!in(x + 2, y + 2)) colour = fur[3];
            canvas.set(x0 + x - pad, y0 + y - pad, colour);
        }
    }
    // Taking the padding off again leaves exactly logo_width, without outline or shadow.
    return w - 2 * pad;
}
