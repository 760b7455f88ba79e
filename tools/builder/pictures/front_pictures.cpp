// SPDX-License-Identifier: MIT
// The valley of the menu picture, seen a little further downstream: sky, snowy peaks, pale
// hills, a meadow and the river along the foot. INST1 is the valley alone, kept dark where
// text stands; the instruction pictures set a framed slate in it where each page's lines
// stand and put the game's own sprites beside the slate.
#include "front_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../content.h"
#include "platform/input.h"
#include "scenery.h"

namespace {

// The valley is painted three times side by side and the middle copy is kept: a shape that
// crosses a copy's edge goes on into the next copy, and the ridge shading, which looks at
// neighbouring columns, finds the same neighbours on both sides of the seam.
constexpr int period = 320;
constexpr int copies = 3;
constexpr int wide = period * copies;
constexpr int horizon_y = 124;
constexpr int river_top = 184;

std::vector<int> repeated(const std::vector<int>& one) {
    std::vector<int> all;
    for (int k = 0; k < copies; ++k) all.insert(all.end(), one.begin(), one.end());
    return all;
}

std::size_t at(int x) { return static_cast<std::size_t>(x); }

// A ridge whose ends meet: its first columns blend into the columns that follow its last.
std::vector<int> periodic_ridge(SceneRandom& random, int base_y, int amplitude, int roughness) {
    constexpr int blend = 64;
    std::vector<int> ridge = make_ridge(random, period + blend, base_y, amplitude, roughness);
    for (int x = 0; x < blend; ++x) ridge[at(x)] = (ridge[at(x)] * x + ridge[at(x + period)] * (blend - x)) / blend;
    ridge.resize(period);
    return repeated(ridge);
}

// Straight flanks from each peak, as in the menu, with a one-pixel wobble that repeats.
std::vector<int> periodic_peaks(SceneRandom& random, const std::vector<Point>& peaks, int valley_y) {
    std::vector<int> wobble(period, 0);
    int w = 0;
    for (int x = 0; x < period; ++x) {
        if (random.below(3) == 0) w = std::clamp(w + random.between(-1, 1), 0, 1);
        wobble[at(x)] = x > period - 4 ? 0 : w;  // back to 0 before the seam
    }
    std::vector<int> ridge(wide, valley_y);
    for (int x = 0; x < wide; ++x) {
        int y = valley_y;
        for (const Point& p : peaks) {
            for (int k = -1; k <= copies; ++k) y = std::min(y, p.y + std::abs(x - p.x - k * period) * 2 / 3);
        }
        ridge[at(x)] = std::min(valley_y, y + wobble[at(x % period)]);
    }
    return ridge;
}

// Draws something at x in every copy, from one seed, so each copy is the same.
template <typename Draw>
void in_every_copy(int x, std::uint32_t seed, Draw draw) {
    for (int k = 0; k < copies; ++k) {
        SceneRandom random(seed);
        draw(x + k * period, random);
    }
}

void draw_distance(Canvas& c, const Content& k, SceneRandom& random) {
    c.gradient_v(0, 0, wide, horizon_y + 4, k.ramp("sky"));
    const Shades mist = k.ramp("mist");
    const auto mountains = periodic_peaks(random, {{24, 94}, {88, 102}, {150, 88}, {214, 98}, {270, 90}}, horizon_y - 8);
    fill_ridge(c, mountains, horizon_y + 4, mist[4], mist[3], mist[1], 98, k.colour("cloud.2"));
    const Shades far = k.ramp("far");
    const auto hills = periodic_ridge(random, 114, 6, 4);
    fill_ridge(c, hills, horizon_y + 8, far[4], far[3], far[2]);
    const Shades far_leaf{far[1], far[1], far[2], far[3], far[3]};
    for (int x = 1; x < period - 3; x += 3 + random.below(3)) {
        const int h = 5 + random.below(4);
        in_every_copy(x, 0, [&](int cx, SceneRandom&) { draw_conifer(c, cx, hills[at(cx)] + 3, h, far_leaf, far_leaf); });
    }
}

void draw_meadow(Canvas& c, const Content& k, SceneRandom& random) {
    const Shades grass = k.ramp("grass");
    const Shades leaf = k.ramp("leaf");
    const Shades bark = k.ramp("bark");
    c.gradient_v(0, horizon_y + 2, wide, 200 - horizon_y - 2, {grass[2], grass[1], grass[1], grass[0]});
    const auto edge = periodic_ridge(random, horizon_y + 6, 4, 5);
    fill_ridge(c, edge, horizon_y + 12, leaf[3], leaf[2], leaf[1]);
    for (int x = 0; x < period - 4; x += 4 + random.below(4)) {
        const int h = 10 + random.below(9);
        in_every_copy(x, 0, [&](int cx, SceneRandom&) { draw_conifer(c, cx, edge[at(cx)] + 8, h, leaf, bark); });
    }
    // Groups of firs out on the meadow, in the deeper shades so text over them stays legible.
    const Shades deep_leaf{leaf[0], leaf[1], leaf[1], leaf[2], leaf[3]};
    const int groups[][3] = {{36, 158, 34}, {48, 162, 24}, {150, 150, 26}, {226, 166, 40}, {240, 160, 28}, {292, 150, 20}};
    for (const auto& g : groups) {
        in_every_copy(g[0], 0, [&](int cx, SceneRandom&) { draw_conifer(c, cx, g[1], g[2], deep_leaf, bark); });
    }
    const Shades tuft{grass[0], grass[1], grass[1], grass[2], grass[3]};
    for (int i = 0; i < 6; ++i) {
        const int x = i * 53 + random.below(20);
        in_every_copy(x, 77 + static_cast<std::uint32_t>(i),
                      [&](int cx, SceneRandom& r) { draw_grass_tufts(c, r, cx, 140, 40, 40, 14, tuft); });
    }
}

void draw_river(Canvas& c, const Content& k, SceneRandom& random) {
    const Shades water = k.ramp("water");
    const Shades soil = k.ramp("soil");
    const auto bank = periodic_ridge(random, river_top, 2, 6);
    for (int x = 0; x < wide; ++x) {
        const int top = bank[at(x)];
        for (int y = top; y < 200; ++y) {
            // Darker under the near bank, the sky's light in the middle of the stream.
            const int d = y - top;
            int colour = d < 2 ? water[1] : d < 9 ? water[2] : water[2];
            if (d >= 4 && d < 11 && c.dither_on(x, y, 6)) colour = water[3];
            if (y >= 196) colour = water[1];
            c.set(x, y, colour);
        }
        c.set(x, top - 1, soil[2]);
        c.set(x, top - 2, soil[1]);
    }
    for (int i = 0; i < 22; ++i) {
        const int x = random.below(period);
        const int y = river_top + 3 + random.below(11);
        const int len = 3 + random.below(6);
        in_every_copy(x, 0, [&](int cx, SceneRandom&) {
            for (int s = 0; s < len; ++s) c.set(cx + s, y, s == 0 || s == len - 1 ? water[4] : water[5]);
        });
    }
    // Bushes and stones on the near side, at the foot of the picture.
    const Shades leaf = k.ramp("leaf");
    const Shades shade_leaf{leaf[0], leaf[0], leaf[1], leaf[2], leaf[3], leaf[4]};
    const Shades stone = k.ramp("stone");
    const int bushes[][2] = {{30, 22}, {132, 16}, {206, 26}, {300, 18}};
    for (int i = 0; i < 4; ++i) {
        in_every_copy(bushes[i][0], 300 + static_cast<std::uint32_t>(i), [&](int cx, SceneRandom& r) {
            draw_foliage(c, r, cx, 202, bushes[i][1], 8, 6, shade_leaf);
        });
    }
    in_every_copy(96, 0, [&](int cx, SceneRandom&) { draw_rock(c, cx, 199, 9, 6, stone); });
    in_every_copy(254, 0, [&](int cx, SceneRandom&) { draw_rock(c, cx, 200, 7, 5, stone); });
}

// The valley, one period wide.
Canvas valley(const Content& k) {
    Canvas wide_canvas(wide, 200);
    SceneRandom random(0x1a5e);
    draw_distance(wide_canvas, k, random);
    draw_meadow(wide_canvas, k, random);
    draw_river(wide_canvas, k, random);
    Canvas out(period, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < period; ++x) out.set(x, y, wide_canvas.get(x + period, y));
    }
    return out;
}

void copy_into(Canvas& out, const Canvas& picture) {
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) out.set(x, y, picture.get(x, y));
    }
}

// --- The instruction pages.

// A slate in a wooden frame, lit from the upper left; corners x0, y0 to x1, y1 inclusive.
void draw_slate(Canvas& c, const Content& k, int x0, int y0, int x1, int y1) {
    const Shades bark = k.ramp("bark");
    const Shades night = k.ramp("night");
    c.gradient_v(x0 + 3, y0 + 3, x1 - x0 - 5, y1 - y0 - 5, {night[2], night[1], night[1], night[0]});
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const int d = std::min({x - x0, y - y0, x1 - x, y1 - y});
            if (d > 3) continue;
            const bool lit_side = x - x0 == d || y - y0 == d;  // top and left faces
            int colour = 0;
            if (d == 0) {
                const bool corner = (x == x0 || x == x1) && (y == y0 || y == y1);
                if (corner) continue;
                colour = bark[0];
            } else if (d == 1) {
                colour = lit_side ? bark[4] : bark[1];
            } else if (d == 2) {
                colour = lit_side ? bark[2] : bark[1];
                if ((x * 5 + y * 3) % 13 == 0) colour = bark[3];  // grain
            } else {
                // The slate lies below the frame: the frame's shadow falls on its upper left.
                colour = lit_side ? night[0] : c.get(x, y);
            }
            c.set(x, y, colour);
        }
    }
}

// A tall fir at the right edge, as in the menu picture, framing each page.
void draw_edge_fir(Canvas& c, const Content& k, int x, int height) {
    draw_conifer(c, x, river_top - 2, height, k.ramp("leaf"), k.ramp("bark"));
}

// The page indicator's little slate in the lower right corner of every page: a tab standing
// on the bottom edge with its right frame on screen. The text (x 283 to 316, y 192 to 199)
// reaches the last row, so the tab has no bottom frame.
void draw_indicator_slate(Canvas& c, const Content& k) { draw_slate(c, k, 277, 187, 319, 205); }

const Frame& hero(const Content& k, int frame) { return k.frame("Graphic/MAIN.spr", frame); }
const Frame& world1(const Content& k, int frame) { return k.frame("Graphic/W1BASE.spr", frame); }
// Enemy frames of world 1: the beetle is 1-14, the toad 15-28.
const Frame& enemy(const Content& k, int frame) { return k.frame("Graphic/W1ENEMY.spr", frame); }

// A soft shadow on the ground under a standing figure whose feet are at row foot_y.
void draw_ground_shadow(Canvas& c, const Content& k, int cx, int foot_y, int rx) {
    const Shades grass = k.ramp("grass");
    for (int dx = -rx; dx <= rx; ++dx) {
        c.set(cx + dx, foot_y + 1, grass[0]);
        if (std::abs(dx) < rx - 2) c.set(cx + dx, foot_y + 2, grass[0]);
    }
}

// Dots along the hero's way up a shaft.
void draw_trail(Canvas& c, const Content& k, int x, int y_from, int y_to) {
    for (int y = y_from; y >= y_to; y -= 6) {
        c.set(x, y, k.colour("spark"));
        c.set(x, y - 1, k.colour("gold.2"));
    }
}

// A pod idle on the ground with its foot at row foot_y; colour 0 brown, 1 blue, 2 yellow, 3 red.
void draw_pod(Canvas& c, const Content& k, int x, int foot_y, int colour) {
    const Frame& pod = world1(k, 16 + 3 * colour);
    c.stamp(pod, x, foot_y - pod.height + 1);
}

}  // namespace

void draw_scrolling_backdrop(Canvas& canvas, const Content& content) { copy_into(canvas, valley(content)); }

// Pages 1, 2 and 7: the slate on the left, TUVAK with food on the right.
void draw_instruction_picture_2(Canvas& canvas, const Content& content) {
    copy_into(canvas, valley(content));
    draw_edge_fir(canvas, content, 308, 150);
    draw_slate(canvas, content, 12, 7, 259, 171);
    draw_indicator_slate(canvas, content);
    const Frame& walker = hero(content, 5);
    canvas.stamp(world1(content, 14), 298, 162);
    canvas.stamp(world1(content, 15), 266, 150);
    draw_ground_shadow(canvas, content, 283, 176, 8);
    canvas.stamp(walker, 272, 176 - walker.height + 1);
    canvas.stamp(world1(content, 14), 214, 172);
    canvas.stamp(world1(content, 15), 150, 174);
    canvas.stamp(world1(content, 14), 74, 173);
    draw_ground_shadow(canvas, content, 112, 181, 9);
    canvas.stamp(enemy(content, 2), 100, 181 - 29);
}

// Page 3: the shaft on the left, the hero rising from a pod past a floor.
void draw_instruction_picture_3(Canvas& canvas, const Content& content) {
    copy_into(canvas, valley(content));
    draw_edge_fir(canvas, content, 312, 140);
    draw_slate(canvas, content, 72, 20, 289, 191);
    draw_indicator_slate(canvas, content);
    canvas.stamp(world1(content, 3), 36, 84);
    draw_pod(canvas, content, 2, 182, 0);
    draw_trail(canvas, content, 18, 140, 100);
    canvas.stamp(hero(content, 12), 7, 66);
}

// Page 5: the four colours of a pod, one after the other, under the slate.
void draw_instruction_picture_4(Canvas& canvas, const Content& content) {
    copy_into(canvas, valley(content));
    draw_edge_fir(canvas, content, 308, 130);
    draw_slate(canvas, content, 12, 1, 261, 141);
    draw_indicator_slate(canvas, content);
    const Shades ink = content.ramp("ink");
    for (int i = 0; i < 4; ++i) {
        const int x = 28 + 62 * i;
        draw_pod(canvas, content, x, 183, i);
        if (i < 3) {
            // An arrow to the next colour.
            const int ax = x + 38, ay = 166;
            canvas.fill_rect(ax, ay - 1, 13, 3, ink[0]);
            canvas.line(ax + 1, ay, ax + 12, ay, ink[3]);
            for (int d = 0; d < 4; ++d) {
                canvas.line(ax + 12 - d, ay - d - 1, ax + 12 - d, ay + d + 1, d == 0 ? ink[3] : ink[2]);
                canvas.set(ax + 12 - d, ay - d - 2, ink[0]);
                canvas.set(ax + 12 - d, ay + d + 2, ink[0]);
            }
        }
    }
    draw_ground_shadow(canvas, content, 283, 181, 8);
    canvas.stamp(hero(content, 1), 272, 181 - 28);
}

// Page 6: the five pickups, each on a round inset beside its line of text.
void draw_instruction_picture_5(Canvas& canvas, const Content& content) {
    copy_into(canvas, valley(content));
    draw_edge_fir(canvas, content, 312, 150);
    draw_slate(canvas, content, 12, 0, 286, 188);
    draw_indicator_slate(canvas, content);
    const Shades night = content.ramp("night");
    constexpr int line_y[5] = {71, 97, 127, 153, 177};  // the lines' tops; glyphs are 8 high
    for (int i = 0; i < 5; ++i) {
        const int cx = 50;
        const int cy = line_y[i] + 4;
        canvas.fill_circle(cx, cy, 12, night[3]);
        canvas.fill_circle(cx, cy, 11, night[0]);
        canvas.fill_circle(cx + 1, cy + 1, 10, night[2]);
        canvas.fill_circle(cx, cy, 9, night[1]);
        const Frame& icon = hero(content, 19 + i);
        canvas.stamp(icon, cx - icon.width / 2, cy - icon.height / 2);
    }
}

// Page 4: the safe shafts: TUVAK over one pod and an enemy over the other, untouched.
void draw_instruction_picture_6(Canvas& canvas, const Content& content) {
    copy_into(canvas, valley(content));
    draw_slate(canvas, content, 52, 30, 285, 133);
    draw_indicator_slate(canvas, content);
    draw_pod(canvas, content, 6, 182, 1);
    draw_trail(canvas, content, 22, 141, 134);
    canvas.stamp(hero(content, 11), 11, 102);
    draw_pod(canvas, content, 287, 182, 2);
    draw_trail(canvas, content, 303, 141, 136);
    canvas.stamp(enemy(content, 24), 291, 104);
    canvas.stamp(world1(content, 14), 150, 170);
    canvas.stamp(world1(content, 15), 178, 168);
    draw_ground_shadow(canvas, content, 112, 181, 9);
    canvas.stamp(enemy(content, 1), 100, 181 - 29);
}
