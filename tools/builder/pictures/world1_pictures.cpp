// SPDX-License-Identifier: MIT
// World 1: the river (stage 1) and the forest (stage 2).
#include <cmath>

#include "platform/input.h"
#include "world_pictures.h"
#include "world_scene.h"

namespace world_art {
namespace {

// Scene rows of stage 1's river: the water strip covers layer-1 rows 102..149.
constexpr int river_top = layer2_rows + 102;
// This is the last water row, not one past it: the strip is 48 rows tall and the near bank starts
// at river_bottom + 1.
constexpr int river_bottom = layer2_rows + 149;

// Grows at most one stem per column, upwards from foot. Its shape depends on the seed and the
// column alone, so a repeated call with the same arguments gives the same reeds.
void paint_reeds(Canvas& c, int x0, int x1, int foot, int tall, const Ramp& grass, int seed) {
    for (int x = x0; x <= x1; ++x) {
        const double r = hash01(seed, x);
        if (r > 0.45) continue;
        // Stems are between 0.4 and 1 times tall, cut to whole rows: tall 12 gives at least 4.
        const int h = static_cast<int>(tall * (0.4 + 0.6 * hash01(seed, x, 2)));
        const int lean = hash01(seed, x, 3) < 0.5 ? -1 : 1;
        for (int i = 0; i < h; ++i) {
            // The upper third bends one column to the side, and the two topmost pixels take the
            // lightest of the shades used here.
            const int xx = x + (i > h * 2 / 3 ? lean : 0);
            c.set(xx, foot - i, grass[i > h - 3 ? 3 : (x % 3 == 0 ? 1 : 2)]);
        }
        if (r < 0.08) {  // a bulrush head
            // The head reuses r, so it grows on a share of the columns that already have a stem.
            // It sits just above the stem's last pixel and follows its lean.
            c.set(x + lean, foot - h, grass[0]);
            c.set(x + lean, foot - h - 1, grass[0]);
        }
    }
}

// A grassy bank from row top down to bottom: a lit lip, then earth darkening with depth.
void paint_bank(Canvas& c, const Content& k, int top, int bottom, int seed) {
    const Ramp grass = ramp_of(k, "grass");
    const Ramp soil = ramp_of(k, "soil");
    const Ramp stone = ramp_of(k, "stone");
    for (int x = 0; x < c.width; ++x) {
        const int lip = top + static_cast<int>(3 * smooth_noise(x / 9.0, seed));
        for (int y = lip; y <= bottom; ++y) {
            const int d = y - lip;
            // A second noise with its own seed varies the depth of the turf, so its lower border
            // does not run parallel to the lip.
            if (d < 5 + static_cast<int>(3 * smooth_noise(x / 5.0, seed + 1))) {
                c.set(x, y, dither_shade(grass, 0.85 - d * 0.09, x, y));
            } else {
                // The soil goes from 0.55 at the lip to just above 0.05 at the bottom, whatever
                // the height of the bank.
                c.set(x, y, dither_shade(soil, 0.55 - 0.5 * (y - lip) / double(bottom - lip + 1), x, y));
            }
        }
    }
    for (int i = 0; i < 9; ++i) {
        const double sx = 320 * hash01(seed, i, 7);
        // The offsets keep stone centres between top + 10 and bottom - 4, clear of the lip and the
        // lower border.
        const double sy = top + 10 + (bottom - top - 14) * hash01(seed, i, 8);
        const double r = 3 + 4 * hash01(seed, i, 9);
        // A fresh mask per stone confines the shading to that stone; a shared one would keep the
        // earlier ellipses in it.
        Mask m(c.width, c.height);
        mask_ellipse(m, sx, sy, r * 1.3, r * 0.8);
        paint_sphere(c, m, part_of(k, "stone", 0, 3), sx, sy, r * 1.3, 0.15, 0.8);
    }
    (void)stone;
}

// Builds the scene for layers 1 and 2 as one tall canvas, with the strip of layer 2 above layer 1.
// Things are painted from far to near, because later ones cover the feet of earlier ones.
Canvas stage1_scene(const Content& k) {
    Canvas c(320, scene_rows);
    const Ramp leaf = ramp_of(k, "leaf");
    const Ramp bark = ramp_of(k, "bark");
    const Ramp grass = ramp_of(k, "grass");
    // Back row of the far bank: low, dim trees.
    for (int i = 0; i < 22; ++i) {
        const int x = static_cast<int>(i * 15.5 + 8 * hash01(1, i));
        // Back trees are 34 to 55 rows tall, and about three in ten are pines. Using the lower
        // part of the leaf ramp keeps them behind the front row.
        const int h = 34 + static_cast<int>(22 * hash01(2, i));
        if (hash01(3, i) < 0.3)
            paint_pine(c, x, river_top - 6, h + 8, part_of(k, "leaf", 0, 4), nullptr, -0.1);
        else
            paint_round_tree(c, x, river_top - 6, h, part_of(k, "leaf", 0, 4), bark, 10 + i, -0.05);
    }
    // Front row: big trees at both sides frame the view and reach into the strip above.
    const int big[][3] = {{18, 150, 1}, {62, 112, 2}, {252, 128, 3}, {300, 160, 4}, {148, 70, 5}, {196, 84, 6}};
    for (const auto& t : big) paint_round_tree(c, t[0], river_top - 2, t[1], part_of(k, "leaf", 0, 5), bark, 40 + t[2], -0.04);
    paint_pine(c, 226, river_top - 2, 96, part_of(k, "leaf", 0, 5), nullptr, 0.05);
    paint_pine(c, 100, river_top - 2, 62, part_of(k, "leaf", 0, 5), nullptr, 0.05);
    // The far shore: a grassy lip and reeds at the water's edge.
    for (int x = 0; x < 320; ++x) {
        // The uneven lip stays above river_top, and the loop below it closes the gap down to the
        // water.
        const int lip = river_top - 7 + static_cast<int>(2 * smooth_noise(x / 11.0, 5));
        for (int y = lip; y < river_top; ++y)
            c.set(x, y, dither_shade(y == lip ? grass : part_of(k, "soil", 0, 3), 0.8 - (y - lip) * 0.14, x, y));
    }
    paint_reeds(c, 0, 319, river_top - 3, 9, grass, 7);
    // The river itself (the water strip covers it in play).
    vertical_gradient(c, part_of(k, "water", 1, 4), river_top, river_bottom, 0.8, 0.3);
    // The near bank.
    paint_bank(c, k, river_bottom + 1, scene_rows - 1, 11);
    // These reeds must follow paint_bank, which would cover them. Rooted five rows inside the
    // bank, the tallest still rise over the lowest water rows.
    paint_reeds(c, 0, 319, river_bottom + 6, 12, grass, 9);
    return c;
}

// Paints the backdrop on its own 200-row canvas: sky and clouds first, then mountains, hills and
// trees, each over the last.
Canvas stage1_far(const Content& k) {
    Canvas c(320, 200);
    vertical_gradient(c, ramp_of(k, "sky"), 0, 199, 0.25, 1.0);
    const Ramp cloud = ramp_of(k, "cloud");
    paint_cloud(c, cloud, 20, 38, 60, 1);
    paint_cloud(c, cloud, 130, 22, 44, 2);
    paint_cloud(c, cloud, 225, 52, 70, 3);
    paint_cloud(c, cloud, 90, 74, 30, 4);
    // The braces clear the fields that are not set below, so a style carries no leftover values.
    RangeStyle far{};
    far.base_y = 142; far.amp = 60; far.scale = 70; far.seed = 3; far.t_lit = 0.95; far.t_shade = 0.45;
    far.t_fade = -0.15;
    paint_range(c, ramp_of(k, "far"), far);
    RangeStyle hills{};
    hills.base_y = 172; hills.amp = 30; hills.scale = 40; hills.seed = 4; hills.t_lit = 0.8; hills.t_shade = 0.35;
    hills.t_fade = -0.2;
    paint_range(c, ramp_of(k, "mist"), hills);
    // A pale line of distant trees on the hills.
    for (int i = 0; i < 40; ++i) {
        // Forty trees at 8.2 pixels span the full 320 columns, and the shift of up to 4 pixels
        // breaks the even spacing.
        const int x = static_cast<int>(i * 8.2 + 4 * hash01(9, i));
        paint_pine(c, x, 190 + static_cast<int>(6 * hash01(8, i)), 14 + static_cast<int>(10 * hash01(7, i)),
                   part_of(k, "mist", 0, 3), nullptr, 0.1);
    }
    return c;
}

// Works like stage1_scene, one tall canvas painted from back to front, but the ground comes after
// the trees and hides their feet.
Canvas stage2_scene(const Content& k) {
    Canvas c(320, scene_rows);
    const Ramp leaf = ramp_of(k, "leaf");
    const Ramp bark = ramp_of(k, "bark");
    const int floor_y = scene_rows - 30;
    // Back trees, dim and small.
    for (int i = 0; i < 16; ++i) {
        const int x = static_cast<int>(i * 21 + 10 * hash01(21, i));
        const int h = 90 + static_cast<int>(40 * hash01(22, i));
        paint_round_tree(c, x, floor_y, h, part_of(k, "leaf", 0, 3), part_of(k, "bark", 0, 2), 60 + i, -0.05);
    }
    // Middle trees.
    for (int i = 0; i < 7; ++i) {
        const int x = 20 + i * 47 + static_cast<int>(14 * hash01(23, i));
        const int h = 150 + static_cast<int>(50 * hash01(24, i));
        paint_round_tree(c, x, floor_y + 4, h, part_of(k, "leaf", 0, 4), bark, 80 + i, 0.0);
    }
    // Three great trees in front, their crowns high in the strip above.
    const int great[][2] = {{44, 250}, {168, 232}, {286, 262}};
    for (int i = 0; i < 3; ++i) {
        const int x = great[i][0];
        const int h = great[i][1];
        // A wide trunk with roots.
        for (int y = floor_y + 8 - h / 2; y <= floor_y + 10; ++y) {
            // Below floor_y the trunk gains a pixel on both sides per row, up to a half width of
            // 15 at the last row. The floor pass later covers what lies below its lip.
            const int flare = y > floor_y ? (y - floor_y) : 0;
            const int w = 5 + flare;
            for (int xx = x - w; xx <= x + w; ++xx)
                c.set(xx, y, dither_shade(bark, 0.85 - (xx - x + w) * 0.7 / (2.0 * w + 1), xx, y));
        }
        // This tree's foot is four rows below the top of the wide trunk, so the two join without a
        // gap. For h = 250 the trunk starts 117 rows above the floor and the upper tree stands at
        // 113.
        paint_round_tree(c, x, floor_y + 10 - h / 2 + 2, h / 2 + 30, part_of(k, "leaf", 0, 5), bark, 100 + i, 0.0);
        // Two smaller crowns, lower and to either side, break up the outline; their seeds differ
        // from the main crown's so the shapes do not repeat.
        paint_round_tree(c, x - 14, floor_y - h / 2 + 50, 60, leaf, bark, 110 + i, 0.0);
        paint_round_tree(c, x + 16, floor_y - h / 2 + 56, 54, leaf, bark, 120 + i, -0.02);
    }
    // The forest floor: moss, earth, bushes and ferns.
    for (int x = 0; x < 320; ++x) {
        const int lip = floor_y + static_cast<int>(4 * smooth_noise(x / 13.0, 31));
        for (int y = lip; y < scene_rows; ++y) {
            const int d = y - lip;
            c.set(x, y, d < 4 ? dither_shade(ramp_of(k, "grass"), 0.75 - d * 0.12, x, y)
                              : dither_shade(ramp_of(k, "soil"), 0.5 - d * 0.018, x, y));
        }
    }
    for (int i = 0; i < 14; ++i) {
        const double bx = i * 24 + 12 * hash01(33, i);
        const double by = floor_y + 3;
        const double r = 6 + 6 * hash01(34, i);
        Mask m(c.width, c.height);
        // The ellipse is cut off two rows below its centre by the loop that follows, leaving a
        // dome that sits on the ground. That loop indexes the bits with a row length of 320, which
        // must match the canvas width.
        mask_ellipse(m, bx, by, r * 1.4, r);
        for (int y = static_cast<int>(by) + 2; y < scene_rows; ++y)
            for (int x = 0; x < 320; ++x) m.bits[static_cast<std::size_t>(y) * 320 + x] = 0;
        paint_sphere(c, m, part_of(k, "leaf", 1, 6), bx, by, r * 1.4, 0.2, 0.9);
    }
    return c;
}

Canvas stage2_far(const Content& k) {
    Canvas c(320, 200);
    vertical_gradient(c, part_of(k, "sky", 2, 7), 0, 199, 0.3, 1.0);
    const Ramp mist = ramp_of(k, "mist");
    const Ramp far = ramp_of(k, "far");
    paint_cloud(c, ramp_of(k, "cloud"), 170, 30, 56, 8);
    paint_cloud(c, ramp_of(k, "cloud"), 40, 50, 40, 9);
    // Three rows of distant conifers, each nearer row darker.
    for (int row = 0; row < 3; ++row) {
        // Rows stand at 118, 148 and 178, and the trees get 10 rows taller each time, so nearer
        // rows look larger.
        const int foot = 118 + row * 30;
        const Ramp& r = row == 0 ? mist : far;
        const double bright = row == 0 ? 0.05 : (row == 1 ? -0.05 : -0.2);
        for (int i = 0; i < 34; ++i) {
            // The extra row * 3 shifts the rows against each other, so trunks do not line up.
            const int x = static_cast<int>(i * 10 + 6 * hash01(50 + row, i) + row * 3);
            const int h = 34 + row * 10 + static_cast<int>(20 * hash01(60 + row, i));
            paint_pine(c, x, foot + static_cast<int>(6 * hash01(70 + row, i)), h, r, nullptr, bright);
        }
        // Fills the ground under the row in its own shade down to the bottom edge. The next row
        // paints over the lower part, which leaves a band of this one showing between them.
        for (int y = foot + 4; y < 200; ++y)
            for (int x = 0; x < 320; ++x) c.set(x, y, dither_shade(r, 0.3 + bright * 0.6, x, y));
    }
    return c;
}

}  // namespace
}  // namespace world_art

using namespace world_art;

// Both layers come from the same scene, painted anew for each call, so it has to come out
// identical both times or trees crossing the border would not meet. The leading :: names the
// global Canvas that the picture table's function type expects.
void draw_stage1_layer1(::Canvas& out, const Content& k) { copy_layer1(out, stage1_scene(k)); }
void draw_stage1_layer2(::Canvas& out, const Content& k) { copy_layer2(out, stage1_scene(k)); }
// The backdrop is a separate canvas of the picture's full height, so it is copied from row 0.
void draw_stage1_layer3(::Canvas& out, const Content& k) { copy_rows(out, stage1_far(k), 0); }
void draw_stage2_layer1(::Canvas& out, const Content& k) { copy_layer1(out, stage2_scene(k)); }
// Takes the upper strip of the scene that draw_stage2_layer1 also paints; a change to stage2_scene
// therefore alters both pictures.
void draw_stage2_layer2(::Canvas& out, const Content& k) { copy_layer2(out, stage2_scene(k)); }
void draw_stage2_layer3(::Canvas& out, const Content& k) { copy_rows(out, stage2_far(k), 0); }
