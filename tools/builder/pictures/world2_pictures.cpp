// SPDX-License-Identifier: MIT
// World 2: the volcano (stage 3) and the castle (stage 4).
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "world_pictures.h"
#include "world_scene.h"

namespace world_art {
namespace {

// Stage 3's lava strip covers layer-1 rows 130..177; the front strip is drawn over rows 166..179.
constexpr int lava_top = layer2_rows + 130;
// Both bounds are inclusive: the lake gradient fills lava_top to lava_bottom, and the near ground
// starts at lava_bottom + 1. Adding layer2_rows turns a layer-1 row into a row of the tall scene
// canvas.
constexpr int lava_bottom = layer2_rows + 177;
// The rising puffs start at x 70, scene row 21: the crater sits just below them.
constexpr int crater_x = 77;
constexpr int crater_y = 31;

// Walks down one row at a time and draws a short run of pixels centred on x, stopping before
// y_end. The width noise uses seed and the sideways wander uses seed + 3, so the two do not move
// in step.
void paint_lava_river(Canvas& c, const Ramp& lava, double x, double y, double y_end, int seed, double drift) {
    int step = 0;
    while (y < y_end) {
        const double w = 1.0 + 0.8 * smooth_noise(step / 6.0, seed);
        // w lies between 1.0 and 1.8, so a run reaches at most two pixels to each side. The core
        // gets 0.95; at dx = 2 with w = 1.8, d is 2 / 2.3 = 0.87 and the shade drops to about
        // 0.34.
        for (int dx = static_cast<int>(std::floor(-w)); dx <= static_cast<int>(std::ceil(w)); ++dx) {
            const double d = std::abs(dx) / (w + 0.5);
            c.set(static_cast<int>(x) + dx, static_cast<int>(y), dither_shade(lava, 0.95 - d * 0.7, static_cast<int>(x) + dx, static_cast<int>(y)));
        }
        y += 1;
        // The noise term adds between -0.6 and 0.6 columns per row around the steady drift.
        x += drift + (smooth_noise(step / 5.0, seed + 3) - 0.5) * 1.2;
        ++step;
    }
}

// Paints from back to front, so a later step covers the rough edges of an earlier one; keep that
// order. The noise comes from fixed seeds, so the two layer functions that call this get identical
// scenes and their parts fit together.
Canvas stage3_scene(const Content& k) {
    Canvas c(320, scene_rows);
    const Ramp basalt = ramp_of(k, "basalt");
    const Ramp lava = ramp_of(k, "lava");
    // Ridges behind the lake on the right.
    RangeStyle back{};
    back.base_y = 150; back.amp = 60; back.scale = 50; back.seed = 31; back.y_bottom = lava_top;
    back.t_lit = 0.55; back.t_shade = 0.2; back.t_fade = -0.1;
    paint_range(c, part_of(k, "basalt", 1, 5), back);
    // The volcano: a cone whose left face catches the light.
    Mask cone(320, scene_rows);
    std::vector<std::pair<double, double>> outline_pts;
    outline_pts.push_back({-80, lava_top + 4.0});
    // The left flank rises from x -80, off the canvas, to x 65 at the crater. The power 1.6 keeps
    // the foot shallow and the top steep: halfway along, at f = 0.5, only about a third of the
    // height is reached. The noise roughens it by up to two rows.
    for (int i = 0; i <= 20; ++i) {
        const double f = i / 20.0;
        const double x = -80 + f * (crater_x - 12 + 80);
        const double y = lava_top + 4 - (lava_top + 4 - crater_y) * std::pow(f, 1.6) + 4 * (smooth_noise(i * 0.7, 41) - 0.5);
        outline_pts.push_back({x, y});
    }
    outline_pts.push_back({crater_x + 12.0, crater_y + 0.0});
    // The right flank mirrors that shape: it drops fast at the crater, about 69% of the height by
    // f = 0.5, then flattens. It ends at x 339, past the right edge, so the cone's corner is not
    // seen.
    for (int i = 0; i <= 24; ++i) {
        const double f = i / 24.0;
        const double x = crater_x + 12 + f * 250;
        const double y = crater_y + (lava_top + 4 - crater_y) * (1 - std::pow(1 - f, 1.7)) + 4 * (smooth_noise(i * 0.7, 42) - 0.5);
        outline_pts.push_back({x, y});
    }
    mask_polygon(cone, outline_pts);
    // The sine for the gullies is divided by 1 + depth * 0.02, so 50 rows below the crater the
    // grooves are twice as wide as at the top.
    paint_field(c, cone, basalt, [&](int x, int y) {
        const double side = (x - crater_x) / 120.0;  // negative: the lit left face
        double t = 0.5 - side * 0.45 - (y - crater_y) / 400.0;
        // Gullies run down the slope.
        t += 0.12 * std::sin((x - crater_x) * 0.9 / (1 + (y - crater_y) * 0.02) + smooth_noise(y / 9.0, 43) * 2);
        // The cap of 0.6 keeps the rock out of the upper part of its ramp, and the floor of 0.05
        // keeps deep gullies from going flat. A raw t of 0.9 becomes 0.72 and is cut to 0.6.
        return std::clamp(t * 0.8, 0.05, 0.6);
    });
    // The crater's glowing mouth.
    for (int x = crater_x - 11; x <= crater_x + 11; ++x) {
        const double d = std::abs(x - crater_x) / 11.0;
        // The mouth is a shallow bowl: four rows deep within five columns of the centre, three
        // rows out to ten columns, and two rows at the outermost column, where d * 2 reaches 2.
        for (int y = crater_y - 1; y <= crater_y + 2 - static_cast<int>(d * 2); ++y)
            c.set(x, y, dither_shade(lava, 0.95 - d * 0.5 - (y - crater_y + 1) * 0.12, x, y));
        c.set(x, crater_y - 2, basalt[5]);
    }
    // Lava rivers from the crater down to the lake.
    paint_lava_river(c, lava, crater_x - 7, crater_y + 2, lava_top, 51, -0.45);
    paint_lava_river(c, lava, crater_x + 5, crater_y + 2, lava_top, 52, 0.55);
    // This stream starts 40 rows further down, on the face of the cone instead of at the mouth,
    // and runs almost straight. All three stop at lava_top, and the shore painted next hides their
    // ends.
    paint_lava_river(c, lava, crater_x - 2, crater_y + 40, lava_top, 53, -0.1);
    // The shore above the lake: dark rock lit red from below.
    for (int x = 0; x < 320; ++x) {
        // The noise is below 1, so the lip lies four to eight rows above the lake. That leaves at
        // least two rows of rock above the two glowing rows at the waterline.
        const int lip = lava_top - 8 + static_cast<int>(5 * smooth_noise(x / 7.0, 61));
        for (int y = lip; y < lava_top; ++y) {
            const double glow = (y - lip) / 8.0;
            c.set(x, y, y >= lava_top - 2 ? dither_shade(lava, 0.35 + glow * 0.2, x, y)
                                          : dither_shade(basalt, 0.35 - glow * 0.25, x, y));
        }
    }
    // The lake (the lava strip covers it in play).
    vertical_gradient(c, part_of(k, "lava", 1, 3), lava_top, lava_bottom, 0.9, 0.4);
    // Near ground below the front strip.
    for (int y = lava_bottom + 1; y < scene_rows; ++y)
        for (int x = 0; x < 320; ++x) {
            // Sampling at x / 6 + y * 0.3 shifts the pattern 1.8 pixels to the left with each row,
            // so the patches run as slanted streaks instead of vertical bars.
            const double t = 0.42 - (y - lava_bottom) * 0.012 + 0.1 * smooth_noise(x / 6.0 + y * 0.3, 62);
            c.set(x, y, dither_shade(basalt, t, x, y));
        }
    // Ten small embers of four pixels, zigzagging over two rows. One that starts near the right
    // edge is cut off by Canvas::set.
    for (int i = 0; i < 10; ++i) {
        const int x = static_cast<int>(320 * hash01(63, i));
        const int y = lava_bottom + 6 + static_cast<int>(16 * hash01(64, i));
        for (int d = 0; d < 4; ++d) c.set(x + d, y + (d % 2), lava[d == 1 ? 4 : 2]);
    }
    return c;
}

// The sky reaches the top of its ramp at row 170 and eases back below it. Clouds come before the
// range, so the mountains stand in front of them.
Canvas stage3_far(const Content& k) {
    Canvas c(320, 200);
    vertical_gradient(c, ramp_of(k, "ashsky"), 0, 170, 0.0, 1.0);
    vertical_gradient(c, ramp_of(k, "ashsky"), 171, 199, 1.0, 0.8);
    // Smoke banks drifting across the sky.
    const Ramp haze = ramp_of(k, "haze");
    paint_cloud(c, part_of(k, "ashsky", 1, 4), 10, 40, 90, 71);
    paint_cloud(c, part_of(k, "ashsky", 1, 4), 180, 26, 110, 72);
    paint_cloud(c, part_of(k, "ashsky", 2, 5), 120, 70, 60, 73);
    RangeStyle far{};
    far.base_y = 160; far.amp = 70; far.scale = 60; far.seed = 74; far.t_lit = 0.9; far.t_shade = 0.35;
    far.t_fade = -0.3;
    const std::vector<int> top = paint_range(c, haze, far);
    // A far peak smokes too.
    int px = 0;
    // Rows count downwards, so the smallest value is the highest peak. The strict comparison keeps
    // the leftmost column when several share that row.
    for (int x = 0; x < 320; ++x)
        if (top[static_cast<std::size_t>(x)] < top[static_cast<std::size_t>(px)]) px = x;
    // Each puff sits 12 rows higher, 6 columns further right and 5 pixels wider than the last, so
    // the plume leans and spreads. The first one ends five rows above the peak, because
    // paint_cloud cuts its shape at y + 2.
    for (int i = 0; i < 5; ++i)
        paint_cloud(c, part_of(k, "haze", 1, 3), px - 8 + i * 6, top[static_cast<std::size_t>(px)] - 6 - i * 12, 16 + i * 5, 80 + i);
    return c;
}

Canvas stage3_front(const Content& k) {
    Canvas c(320, 14);
    const Ramp basalt = ramp_of(k, "basalt");
    const Ramp lava = ramp_of(k, "lava");
    for (int x = 0; x < 320; ++x) {
        const double r = ridge(x, 91, 3, 12);
        // ridge stays within 0 and 1, so top falls between 2 and 11. The first two rows stay
        // unpainted, and each column keeps at least three rows of rock for the glowing edge.
        const int top = 2 + static_cast<int>((1 - r) * 9);
        for (int y = top; y < 14; ++y) {
            int colour = dither_shade(basalt, 0.32 - (y - top) * 0.03, x, y);
            if (y == top) colour = lava[3];
            else if (y == top + 1) colour = lava[1];
            c.set(x, y, colour);
        }
    }
    return c;
}

// A round tower lit from the left: stone shaded across its width, a cone roof, windows.
void paint_tower(Canvas& c, const Content& k, int x0, int w, int top, int bottom, int roof_h, int seed) {
    const Ramp stone = ramp_of(k, "castle");
    const Ramp roof = ramp_of(k, "banner");
    const Ramp lava = ramp_of(k, "lava");
    for (int y = top; y <= bottom; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const double u = (x - x0 + 0.5) / w;  // 0 left .. 1 right
            // The square makes the shade fall slowly on the left and quickly on the right, as on a
            // cylinder: 0.61 at u = 0, 0.46 in the middle and 0.01 at u = 1.
            double t = 0.66 - 0.6 * u * u - 0.05;
            if ((y - top) % 6 == 5) t -= 0.15;  // courses of stone
            c.set(x, y, dither_shade(stone, t, x, y));
        }
    // Crenellated rim.
    for (int x = x0 - 1; x <= x0 + w; ++x) {
        const double u = (x - x0 + 0.5) / w;
        c.set(x, top, dither_shade(stone, 0.9 - 0.6 * u, x, top));
        c.set(x, top + 1, stone[1]);
    }
    // Cone roof.
    Mask m(c.width, c.height);
    // The base lies at top + 0.5, exactly the height at which mask_polygon samples row top, so
    // that row is not filled. The roof ends at top - 1 and the rim drawn before it stays visible.
    mask_polygon(m, {{x0 + w / 2.0, static_cast<double>(top - roof_h)}, {x0 + w + 2.0, top + 0.5}, {x0 - 2.0, top + 0.5}});
    paint_field(c, m, roof, [&](int x, int y) { return 0.85 - (x - x0 + 2.0) / (w + 4.0) * 0.7 + (y - top) * 0.0; });
    // Flag.
    const int fx = x0 + w / 2;
    for (int y = top - roof_h - 7; y < top - roof_h; ++y) c.set(fx, y, stone[1]);
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x <= 5 - y; ++x) c.set(fx + x, top - roof_h - 7 + y, roof[3 - (x > 3)]);
    // Windows: lit ones glow.
    for (int i = 0; i < (bottom - top) / 22; ++i) {
        // Integer division gives one window per full 22 rows, and the last ends at least ten rows
        // above the foot. A wall from 96 to 214 gets five, the lowest starting at row 192.
        const int wy = top + 8 + i * 22;
        const int wx = x0 + w / 2 - 1;
        // The choice depends only on the tower's seed and the window number, so a tower keeps the
        // same lit windows each time the scene is drawn.
        const bool lit = hash01(seed, i) < 0.6;
        for (int y = wy; y < wy + 5; ++y)
            for (int x = wx; x < wx + 3; ++x) c.set(x, y, lit ? lava[y == wy ? 3 : 4] : stone[0]);
        c.set(wx + 1, wy - 1, lit ? lava[2] : stone[0]);
    }
}

Canvas stage4_scene(const Content& k) {
    Canvas c(320, scene_rows);
    const Ramp stone = ramp_of(k, "castle");
    const Ramp basalt = ramp_of(k, "basalt");
    // The rock the castle stands on.
    RangeStyle hill{};
    // The wall hides most of this hill. It still matters where the front rocks start below row
    // 214, since it fills the gap between the wall's foot and the rocks.
    hill.base_y = 200; hill.amp = 40; hill.scale = 70; hill.seed = 101; hill.y_bottom = scene_rows - 1;
    hill.t_lit = 0.6; hill.t_shade = 0.25; hill.t_fade = -0.25;
    paint_range(c, basalt, hill);
    // Curtain wall with crenellations.
    const int wall_top = 132;
    const int wall_bottom = 214;
    for (int y = wall_top; y <= wall_bottom; ++y)
        for (int x = 0; x < 320; ++x) {
            double t = 0.38 - (y - wall_top) * 0.003;
            const int course = (y - wall_top) / 5;
            // Odd courses shift by half a brick. At x = 5 in course 1, bx is (5 + 6) % 12 = 11, a
            // joint, while in course 0 the joint falls at x = 11.
            const int bx = (x + (course % 2) * 6) % 12;
            if ((y - wall_top) % 5 == 4 || bx == 11) t -= 0.2;
            else if ((y - wall_top) % 5 == 0 || bx == 0) t += 0.1;
            c.set(x, y, dither_shade(stone, t, x, y));
        }
    for (int x = 0; x < 320; ++x) {
        if (x % 12 < 6)
            for (int y = wall_top - 5; y < wall_top; ++y) c.set(x, y, dither_shade(stone, x % 12 == 0 ? 0.8 : 0.55, x, y));
        c.set(x, wall_top, stone[4]);
    }
    // The gate.
    for (int y = 168; y <= wall_bottom; ++y)
        for (int x = 146; x <= 174; ++x) {
            // A half circle of radius 14 around (160, 180) on top of a straight opening. The loop
            // starts at row 168, so the arch has a flat top 15 pixels wide.
            const double dx = x - 160, dy = y - 180;
            if (y >= 180 || dx * dx + dy * dy <= 14.0 * 14.0) c.set(x, y, (x + y) % 4 == 0 ? stone[1] : stone[0]);
        }
    for (int y = 170; y <= wall_bottom; y += 5) hline(c, 147, 173, y, stone[1]);
    // Towers: the keep in the middle is the tallest.
    paint_tower(c, k, 18, 26, 96, wall_bottom, 28, 1);
    paint_tower(c, k, 88, 22, 70, wall_top, 24, 2);
    // The keep ends at row 167, one row above the gate. It is painted after the gate, so a lower
    // foot would cover the opening.
    paint_tower(c, k, 140, 40, 44, 167, 36, 3);
    paint_tower(c, k, 214, 24, 78, wall_top, 26, 4);
    paint_tower(c, k, 276, 28, 104, wall_bottom, 30, 5);
    // Lit windows along the wall.
    const Ramp lava = ramp_of(k, "lava");
    for (int x = 60; x < 300; x += 38) {
        if (x > 130 && x < 190) continue;
        for (int y = 150; y < 157; ++y)
            for (int xx = x; xx < x + 4; ++xx) c.set(xx, y, y < 152 ? lava[3] : lava[4]);
    }
    // Rocks in front of the wall's foot.
    for (int x = 0; x < 320; ++x) {
        const int lip = wall_bottom - 4 + static_cast<int>(10 * smooth_noise(x / 10.0, 111));
        for (int y = lip; y < scene_rows; ++y)
            c.set(x, y, dither_shade(basalt, 0.5 - (y - lip) * 0.012 + (y == lip ? 0.25 : 0), x, y));
    }
    return c;
}

Canvas stage4_far(const Content& k) {
    Canvas c(320, 200);
    vertical_gradient(c, ramp_of(k, "ashsky"), 0, 185, 0.0, 0.95);
    vertical_gradient(c, ramp_of(k, "ashsky"), 186, 199, 0.95, 0.9);
    // A pale moon behind the smoke.
    Mask moon(320, 200);
    mask_ellipse(moon, 246, 44, 15, 15);
    // Centre and radius repeat those of the mask: paint_sphere derives its light from them, not
    // from the shape. The next cloud is painted afterwards so that it drifts across the moon's
    // lower part.
    paint_sphere(c, moon, part_of(k, "bone", 0, 3), 246, 44, 15, 0.25, 0.9);
    paint_cloud(c, part_of(k, "ashsky", 2, 5), 200, 58, 80, 121);
    paint_cloud(c, part_of(k, "ashsky", 1, 4), 20, 30, 70, 122);
    RangeStyle far{};
    far.base_y = 168; far.amp = 56; far.scale = 46; far.seed = 123; far.t_lit = 0.85; far.t_shade = 0.3;
    far.t_fade = -0.3;
    paint_range(c, ramp_of(k, "haze"), far);
    return c;
}

}  // namespace
}  // namespace world_art

using namespace world_art;

// The leading :: picks the global Canvas of the output picture; world_art has a Canvas of its own,
// the one the scene functions return.
void draw_stage3_layer1(::Canvas& out, const Content& k) { copy_layer1(out, stage3_scene(k)); }
void draw_stage3_layer2(::Canvas& out, const Content& k) { copy_layer2(out, stage3_scene(k)); }
void draw_stage3_layer3(::Canvas& out, const Content& k) { copy_rows(out, stage3_far(k), 0); }
void draw_stage3_front(::Canvas& out, const Content& k) { copy_rows(out, stage3_front(k), 0); }
void draw_stage4_layer1(::Canvas& out, const Content& k) { copy_layer1(out, stage4_scene(k)); }
void draw_stage4_layer2(::Canvas& out, const Content& k) { copy_layer2(out, stage4_scene(k)); }
void draw_stage4_layer3(::Canvas& out, const Content& k) { copy_rows(out, stage4_far(k), 0); }
