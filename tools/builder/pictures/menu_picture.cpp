// SPDX-License-Identifier: MIT
// The main menu's picture: the title over a river valley of the first world. The entries
// are set in the calm sky left of centre (x 44-170, y 40-101); two clouds of the hero's
// sprite set sit at (201, 60) and (224, 102), so that part of the sky stays open.
#include "../content.h"
#include "pictures.h"
#include "platform/input.h"
#include "scenery.h"

namespace {

constexpr int horizon_y = 124;

void draw_sky_and_distance(Canvas& canvas, const Content& content, SceneRandom& random) {
    canvas.gradient_v(0, 0, 320, horizon_y + 4, content.ramp("sky"));
    const Shades mist = content.ramp("mist");
    const auto mountains = make_peaks(random, 320,
                                      {{-10, 92}, {38, 84}, {92, 96}, {140, 80}, {196, 90}, {252, 82}, {306, 94}},
                                      horizon_y - 8);
    fill_ridge(canvas, mountains, horizon_y + 4, mist[4], mist[3], mist[1], 92, content.colour("cloud.2"));
    const Shades far = content.ramp("far");
    const auto hills = make_ridge(random, 320, 114, 6, 4);
    fill_ridge(canvas, hills, horizon_y + 8, far[3], far[3], far[3]);
    // A far forest along the hills: small firs in pale shades.
    const Shades far_leaf{far[1], far[1], far[2], far[3], far[3]};
    for (int x = 1; x < 320; x += 3 + random.below(3)) {
        const int base = hills[static_cast<std::size_t>(x)] + 3;
        draw_conifer(canvas, x, base, 5 + random.below(4), far_leaf, far_leaf);
    }
}

// The river: a band that winds from the far hills down to the foot of the picture.
std::vector<Point> river_outline() {
    return {{196, horizon_y},     {204, horizon_y},     {210, 132}, {206, 140}, {214, 150},
            {236, 162},           {246, 176},           {244, 188}, {252, 200}, {118, 200},
            {132, 186},           {150, 172},           {176, 160}, {184, 150}, {186, 140},
            {192, 132}};
}

void draw_valley(Canvas& canvas, const Content& content, SceneRandom& random) {
    const Shades grass = content.ramp("grass");
    const Shades leaf = content.ramp("leaf");
    // Meadows: pale in the distance, deeper towards the front.
    canvas.gradient_v(0, horizon_y + 2, 320, 200 - horizon_y - 2, {grass[3], grass[2], grass[1], grass[1]});
    // The far edge of the forest on both banks.
    const auto edge = make_ridge(random, 320, horizon_y + 6, 4, 5);
    fill_ridge(canvas, edge, horizon_y + 12, leaf[3], leaf[2], leaf[1]);
    for (int x = 0; x < 320; x += 4 + random.below(4)) {
        if (x > 186 && x < 214) continue;
        draw_conifer(canvas, x, edge[static_cast<std::size_t>(x)] + 8, 10 + random.below(9), leaf, content.ramp("bark"));
    }
    // Water: darker at the banks, the sky's light along the middle, streaks of current.
    const Shades water = content.ramp("water");
    canvas.fill_polygon(river_outline(), water[1]);
    std::vector<Point> inner;
    for (const Point& p : river_outline()) inner.push_back({p.x + (p.x < 200 ? 4 : -4) * (p.y - horizon_y) / 76, p.y});
    canvas.fill_polygon(inner, water[2]);
    for (int y = horizon_y; y < 200; ++y) {
        for (int x = 100; x < 260; ++x) {
            const int c = canvas.get(x, y);
            if (c == water[2] && canvas.dither_on(x, y, 16 - (y - horizon_y) / 5)) canvas.set(x, y, water[3]);
        }
    }
    for (int i = 0; i < 46; ++i) {
        const int y = horizon_y + 2 + random.below(200 - horizon_y - 2);
        const int x = 120 + random.below(130);
        const int len = 2 + (y - horizon_y) / 10 + random.below(4);
        for (int k = 0; k < len; ++k) {
            const int c = canvas.get(x + k, y);
            if (c == water[2] || c == water[3]) canvas.set(x + k, y, k == 0 || k == len - 1 ? water[4] : water[5]);
        }
    }
    // Banks: a rim of soil where grass meets water.
    const Shades soil = content.ramp("soil");
    for (int y = horizon_y + 1; y < 200; ++y) {
        for (int x = 1; x < 319; ++x) {
            const int c = canvas.get(x, y);
            const bool water_here = c == water[1] || c == water[2] || c == water[3] || c == water[4] || c == water[5];
            if (water_here) continue;
            const int r = canvas.get(x + 1, y);
            const int l = canvas.get(x - 1, y);
            if (r == water[1] || r == water[2]) canvas.set(x, y, soil[2]);
            if (l == water[1] || l == water[2]) canvas.set(x, y, soil[1]);
        }
    }
}

// A footpath from the lower left that meets the river bank, in the soil's shades.
void draw_path(Canvas& canvas, const Content& content) {
    const Shades soil = content.ramp("soil");
    const Shades grass = content.ramp("grass");
    const std::vector<Point> path = {{44, 200}, {58, 186}, {82, 172}, {112, 162}, {140, 154}, {160, 150},
                                     {164, 152}, {146, 158}, {120, 168}, {98, 180}, {84, 200}};
    canvas.fill_polygon(path, soil[3]);
    // The grass overhangs the path: a shaded rim under its far edge, a lit rim along the near.
    for (int y = 199; y >= 148; --y) {
        for (int x = 40; x < 170; ++x) {
            if (canvas.get(x, y) != soil[3]) continue;
            const int above = canvas.get(x, y - 1);
            const int below = canvas.get(x, y + 1);
            if (above != soil[3] && above != soil[1]) {
                canvas.set(x, y, soil[1]);
            } else if (below == grass[1] || below == grass[2] || below == grass[0]) {
                canvas.set(x, y, soil[2]);
                canvas.set(x, y + 1, grass[3]);
            } else if ((x * 13 + y * 7) % 37 == 0) {
                canvas.set(x, y, content.colour("stone.3"));  // a pebble
                canvas.set(x + 1, y, soil[2]);
            }
        }
    }
}

// Birds far off over the mountains: two-pixel wings in the sky's deep shade.
void draw_birds(Canvas& canvas, const Content& content) {
    const int dark = content.colour("sky.1");
    for (const Point b : {Point{226, 44}, Point{236, 50}, Point{221, 53}, Point{262, 40}}) {
        canvas.set(b.x - 2, b.y - 1, dark);
        canvas.set(b.x - 1, b.y, dark);
        canvas.set(b.x, b.y, dark);
        canvas.set(b.x + 1, b.y - 1, dark);
    }
}

void draw_foreground(Canvas& canvas, const Content& content, SceneRandom& random) {
    const Shades leaf = content.ramp("leaf");
    const Shades bark = content.ramp("bark");
    const Shades grass = content.ramp("grass");
    const Shades stone = content.ramp("stone");
    draw_grass_tufts(canvas, random, 30, 140, 100, 40, 60, grass);
    draw_grass_tufts(canvas, random, 224, 150, 30, 24, 16, grass);
    // Flowers in the meadow.
    const Shades berry = content.ramp("berry");
    for (int i = 0; i < 24; ++i) {
        const int x = 30 + random.below(110);
        const int y = 150 + random.below(40);
        if (canvas.get(x, y) == grass[1] || canvas.get(x, y) == grass[2]) {
            canvas.set(x, y, berry[2]);
            canvas.set(x + 1, y + 1, berry[0]);
            canvas.set(x, y - 1, berry[3]);
        }
    }
    draw_path(canvas, content);
    // Firs on the right bank, framing the picture.
    draw_conifer(canvas, 262, 176, 64, leaf, bark);
    draw_conifer(canvas, 312, 190, 150, leaf, bark);
    draw_conifer(canvas, 286, 182, 112, leaf, bark);
    // The broad tree on the left: its crown fills the corner above the entries, its shadow
    // falls to the lower right on the meadow.
    for (int y = 176; y < 192; ++y) {
        for (int x = 0; x < 60; ++x) {
            const int dx = x - 26, dy = (y - 184) * 3;
            const int c = canvas.get(x, y);
            if (dx * dx + dy * dy < 30 * 30 && (c == grass[1] || c == grass[2] || c == grass[3])) {
                canvas.set(x, y, canvas.dither_on(x, y, 10) ? grass[0] : grass[1]);
            }
        }
    }
    draw_leafy_tree(canvas, random, 12, 184, 26, 30, leaf, bark);
    draw_foliage(canvas, random, 30, 4, 34, 16, 8, leaf);
    draw_foliage(canvas, random, 4, 30, 22, 20, 7, leaf);
    // Bushes and rocks along the foot of the picture.
    const Shades shade_leaf{leaf[0], leaf[0], leaf[1], leaf[2], leaf[3], leaf[4]};
    draw_foliage(canvas, random, 12, 200, 40, 14, 5, shade_leaf);
    draw_foliage(canvas, random, 296, 202, 34, 12, 5, shade_leaf);
    draw_rock(canvas, 118, 194, 11, 8, stone);
    draw_rock(canvas, 104, 197, 7, 5, stone);
    draw_rock(canvas, 246, 184, 8, 6, stone);
}

}  // namespace

void draw_menu_picture(Canvas& canvas, const Content& content) {
    SceneRandom random(0x7a11);
    draw_sky_and_distance(canvas, content, random);
    draw_valley(canvas, content, random);
    draw_birds(canvas, content);
    draw_foreground(canvas, content, random);
    const int w = logo_width(content, "TUVAK", 4);
    // Below y 124, where no drifting cloud ever passes (they start at y 1 to 100 and are at
    // most 23 high), so the clouds never cross the title.
    draw_logo(canvas, content, "TUVAK", (320 - w) / 2 + 8, 130, 4);
}
