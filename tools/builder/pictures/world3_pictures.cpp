// SPDX-License-Identifier: MIT
// World 3: the lakes (stage 5) and the village in snow (stage 6).
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "world_pictures.h"
#include "world_scene.h"

namespace world_art {
namespace {

// A snowfield from row top down: white on the lit crests, blue in the hollows.
void paint_snowfield(Canvas& c, const Ramp& snow, int top, int bottom, int seed, double bright) {
    for (int x = 0; x < c.width; ++x) {
        // The lip lies up to five rows below top. Rows between top and the lip keep what was
        // painted there before.
        const int lip = top + static_cast<int>(6 * smooth_noise(x / 14.0, seed));
        // The height difference over four columns. It is positive where the snow falls away to the
        // right, and that side is darkened.
        const double slope = 6 * (smooth_noise((x + 2) / 14.0, seed) - smooth_noise((x - 2) / 14.0, seed));
        for (int y = lip; y <= bottom; ++y) {
            double t = 0.72 + bright - (y - lip) * 0.012 - slope * 0.15;
            if (y == lip) t += 0.2;
            c.set(x, y, dither_shade(snow, t, x, y));
        }
    }
}

// First and last lake row, both painted. The mountains, the woods and the mirror image are
// measured from lake_top, so moving it moves them together.
constexpr int lake_top = 176;
constexpr int lake_bottom = 236;

// The order carries data here as well as overlap: the lake reads pixels already on the canvas to
// find its reflections, so mountains, woods and shore must be painted before it.
Canvas stage5_scene(const Content& k) {
    Canvas c(320, scene_rows);
    const Ramp snow = ramp_of(k, "snow");
    const Ramp pine = ramp_of(k, "pine");
    const Ramp ice = ramp_of(k, "ice");
    // Near mountains at both sides, snow above the tree line.
    RangeStyle left{};
    left.base_y = lake_top; left.amp = 150; left.scale = 90; left.seed = 201; left.y_bottom = lake_top;
    left.t_lit = 0.85; left.t_shade = 0.3; left.t_fade = -0.2;
    // The mountains go onto a scratch canvas first, because the next loop copies only part of each
    // column into the scene.
    Canvas peaks(320, scene_rows);
    const std::vector<int> ridge_rows = paint_range(peaks, part_of(k, "snow", 0, 5), left);
    // Keep the mountains to the sides, the middle opens onto the far range.
    for (int x = 0; x < 320; ++x) {
        const double centre = std::abs(x - 170) / 150.0;
        // The factor is 0 within 14 columns of x 170, so no mountain is copied there, and reaches
        // 1 about 108 columns out. At 60 columns it is 0.4 * 1.6 - 0.15 = 0.49, which leaves about
        // half of the column's height.
        const int cut = static_cast<int>(lake_top - (lake_top - ridge_rows[static_cast<std::size_t>(x)]) * std::clamp(centre * 1.6 - 0.15, 0.0, 1.0));
        // Rows are copied at their own height, so the slope is cut down and not squeezed; its
        // shading stays where paint_range put it.
        for (int y = cut; y < lake_top; ++y) c.set(x, y, peaks.get(x, std::max(y, ridge_rows[static_cast<std::size_t>(x)])));
    }
    // Pine woods on the lower slopes and along the far shore.
    for (int i = 0; i < 60; ++i) {
        const int x = static_cast<int>(i * 5.4 + 4 * hash01(211, i));
        // Feet climb up to 29 rows at the sides and stay at the shore in the middle, matching the
        // way the mountains open. The shore strip is painted later and covers the lowest feet.
        const int foot = lake_top - 2 - static_cast<int>(30 * hash01(212, i) * std::clamp(std::abs(x - 170) / 150.0 * 1.5, 0.0, 1.0));
        paint_pine(c, x, foot, 14 + static_cast<int>(14 * hash01(213, i)), pine, &snow, -0.05);
    }
    // The far shore's snowy lip.
    for (int x = 0; x < 320; ++x)
        for (int y = lake_top - 3; y < lake_top; ++y) c.set(x, y, dither_shade(snow, 0.55 - (y - lake_top + 3) * 0.15, x, y));
    // The lake: darker under the far shore, the mountains mirrored in it, then open ice.
    for (int y = lake_top; y <= lake_bottom; ++y)
        for (int x = 0; x < 320; ++x) {
            // Each lake row looks up two rows for every row below the shore, so the image is
            // squeezed to half its height: row 200 reads row 128. The rows read are never below
            // lake_top, so painted water is not mirrored again.
            const int mirror_y = lake_top - (y - lake_top) * 2;
            double t = 0.35 + (y - lake_top) * 0.008;
            // Colour 0 counts as unpainted sky. The brightest snow shade is left out too, so only
            // the other parts of the mountains and woods darken the water.
            if (mirror_y > 0 && c.get(x, mirror_y) != 0 && c.get(x, mirror_y) != snow[5]) t -= 0.12;
            // Ripples can appear on every seventh row only, starting three rows below the shore,
            // and break up where the noise is 0.6 or less.
            if ((y - lake_top) % 7 == 3 && smooth_noise(x / 6.0 + y, 221) > 0.6) t += 0.3;  // ripples
            c.set(x, y, dither_shade(ice, t, x, y));
        }
    for (int i = 0; i < 7; ++i) {  // ice floes
        const double fx = 20 + 290 * hash01(222, i);
        // The centres stay between rows 194 and 230 and the half height stays under 4, so a floe
        // never reaches past the last lake row.
        const double fy = lake_top + 18 + 36 * hash01(223, i);
        const double r = 5 + 8 * hash01(224, i);
        Mask m(320, scene_rows);
        mask_ellipse(m, fx, fy, r, r * 0.3);
        // The full radius r is used for the light although the mask is only 0.3 r high. The
        // vertical part of the light hardly changes, so the floe looks like a flat slab.
        paint_sphere(c, m, part_of(k, "snow", 2, 5), fx, fy, r, 0.4, 0.8);
    }
    // The near shore.
    paint_snowfield(c, snow, lake_bottom + 1, scene_rows - 1, 231, -0.05);
    for (int i = 0; i < 6; ++i) {
        const double rx = 320 * hash01(232, i);
        const double ry = lake_bottom + 14 + 16 * hash01(233, i);
        Mask m(320, scene_rows);
        mask_ellipse(m, rx, ry, 7, 4);
        paint_sphere(c, m, ramp_of(k, "farmount"), rx, ry, 7, 0.2, 0.9);
        // The snow cap runs from five pixels left of the centre to three right of it, leaning
        // towards the light.
        for (int x = static_cast<int>(rx) - 5; x <= static_cast<int>(rx) + 3; ++x) c.set(x, static_cast<int>(ry) - 3, snow[5]);
    }
    return c;
}

// The far range sits in the haze: its pale upper shades only, lighter still towards its foot,
// so it stays behind the near mountains and the lake.
Canvas stage5_far(const Content& k) {
    Canvas c(320, 200);
    vertical_gradient(c, ramp_of(k, "wintersky"), 0, 199, 0.6, 1.0);
    const Ramp cloud = part_of(k, "cloud", 0, 2);
    paint_cloud(c, cloud, 30, 30, 70, 241);
    paint_cloud(c, cloud, 200, 46, 90, 242);
    paint_cloud(c, cloud, 140, 18, 36, 243);
    RangeStyle far{};
    far.base_y = 170; far.amp = 90; far.scale = 55; far.seed = 244; far.t_lit = 0.95; far.t_shade = 0.65;
    far.t_fade = 0.15;
    // The style holds only a pointer to this ramp, so the ramp must live until paint_range has
    // returned.
    const Ramp snowcap = part_of(k, "snow", 3, 4);
    far.snow = &snowcap;
    // Noise adds up to three rows to this depth, so the cap's lower edge is uneven, 10 to 13 rows
    // below the crest.
    far.snow_depth = 10;
    paint_range(c, part_of(k, "farmount", 1, 3), far);
    return c;
}

// Frozen reeds and a snowy stone, in front of the play field.
Canvas stage5_front(const Content& k) {
    Canvas c(320, 37);
    const Ramp snow = ramp_of(k, "snow");
    const Ramp wood = ramp_of(k, "wood");
    for (int i = 0; i < 16; ++i) {
        // The reeds stand in the left part of the strip, between x 3 and 65.
        const int x = 3 + i * 4 + static_cast<int>(3 * hash01(251, i));
        const int h = 16 + static_cast<int>(18 * hash01(252, i));
        const int lean = hash01(253, i) < 0.5 ? -1 : 1;
        // The reed bends one column sideways in its upper third and its last three pixels take
        // another shade. With h = 20 it bends from j = 14 and ends at row 17, and the snow pixel
        // goes on row 16 in the bent column.
        for (int j = 0; j < h; ++j) c.set(x + (j > h * 2 / 3 ? lean : 0), 36 - j, wood[j > h - 4 ? 3 : 1 + (i % 2)]);
        c.set(x + lean, 36 - h, snow[5]);
    }
    Mask m(320, 37);
    mask_ellipse(m, 33, 33, 22, 10);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 320; ++x)
            if (m.at(x, y)) {
                // A pixel is snow when the spot two rows above it lies outside the stone, which
                // gives a cover two pixels thick along the curve.
                const bool top = !m.at(x, y - 2);
                const double t = top ? 0.9 - (x - 33) * 0.01 : 0.5 - (x - 33) * 0.015 - (y - 25) * 0.02;
                c.set(x, y, dither_shade(top ? snow : ramp_of(k, "farmount"), t, x, y));
            }
    return c;
}

// base is the lowest wall row and is painted too; the roof rises above wall_top, so the house is
// taller than wall_h. Walls come first, then roof, chimney, windows and door, each painted over
// the one before.
void paint_house(Canvas& c, const Content& k, int x0, int w, int base, int wall_h, int seed) {
    const Ramp wood = ramp_of(k, "wood");
    const Ramp roof = ramp_of(k, "roof");
    const Ramp snow = ramp_of(k, "snow");
    const Ramp lamp = ramp_of(k, "lamp");
    const int wall_top = base - wall_h;
    for (int y = wall_top; y <= base; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            double t = 0.6 - (x - x0) * 0.3 / w;
            if ((y - wall_top) % 4 == 3) t -= 0.2;  // log courses
            c.set(x, y, dither_shade(wood, t, x, y));
        }
    // Roof: a gable with snow lying on it, overhanging the walls.
    const int roof_h = w / 2 + 2;
    Mask m(c.width, c.height);
    mask_polygon(m, {{x0 + w / 2.0, static_cast<double>(wall_top - roof_h)}, {x0 + w + 3.0, wall_top + 2.0}, {x0 - 3.0, wall_top + 2.0}});
    for (int y = 0; y < c.height; ++y)
        for (int x = x0 - 4; x < x0 + w + 4; ++x) {
            if (!m.at(x, y)) continue;
            // Snow covers the upper two thirds of the roof and a band three rows thick along its
            // sloping edges. The dark eave is tested first below, so the lowest pixel of a column
            // is never white.
            const bool snowy = !m.at(x, y - 3) || y < wall_top - roof_h / 3;
            const bool eave = !m.at(x, y + 1);
            const double left = x < x0 + w / 2 ? 0.25 : 0.0;
            c.set(x, y, eave ? roof[0] : snowy ? dither_shade(snow, 0.65 + left, x, y) : dither_shade(roof, 0.4 + left, x, y));
        }
    // Chimney.
    const int cx = x0 + w * 3 / 4;
    // The chimney's foot must end below the roof's surface or it would float. With w = 44 it runs
    // from wall_top - 22 to wall_top - 9, while the slope under its left side begins near wall_top
    // - 13.
    for (int y = wall_top - roof_h + 2; y < wall_top - roof_h / 3; ++y)
        for (int x = cx; x < cx + 4; ++x) c.set(x, y, dither_shade(roof, x == cx ? 0.7 : 0.3, x, y));
    hline(c, cx - 1, cx + 4, wall_top - roof_h + 1, snow[5]);
    // Windows with warm light, a door.
    for (int i = 0; i < 2; ++i) {
        // The second window starts at x0 + w - 7 and is four wide, so both leave three columns of
        // wall at their outer side.
        const int wx = x0 + 3 + i * (w - 10);
        const int wy = wall_top + 4;
        const bool lit = hash01(seed, i) < 0.75;
        for (int y = wy; y < wy + 5; ++y)
            for (int x = wx; x < wx + 4; ++x) c.set(x, y, lit ? lamp[(x + y) % 3 == 0 ? 2 : 1] : wood[0]);
        hline(c, wx, wx + 3, wy + 2, wood[1]);
        hline(c, wx - 1, wx + 4, wy + 5, snow[4]);
    }
    const int dx = x0 + w / 2 - 2;
    for (int y = base - 8; y <= base; ++y)
        for (int x = dx; x < dx + 5; ++x) c.set(x, y, x == dx ? wood[2] : wood[0]);
}

// An arched window in a wall: a dark frame, glass lit from inside and brighter at the top,
// a mullion and a transom in the frame's colour, and snow on the sill.
void paint_arched_window(Canvas& c, const Ramp& frame, const Ramp& glow, const Ramp& snow, int x, int y, int w, int h) {
    Mask glass(c.width, c.height);
    const double r = w / 2.0;
    mask_ellipse(glass, x + r, y + r, r, r);
    // The ellipse supplies the round top; the rectangle starts at its middle row and covers the
    // lower half, leaving a straight-sided window.
    for (int yy = y + static_cast<int>(r); yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) glass.set(xx, yy);
    for (int yy = y - 1; yy <= y + h; ++yy)
        for (int xx = x - 1; xx <= x + w; ++xx) {
            if (glass.at(xx, yy)) {
                // An even width has no middle column, so only odd widths get the upright bar. The
                // cross bar sits just below the arch.
                const bool bar = (w % 2 == 1 && xx == x + w / 2 && yy > y + 1) || yy == y + static_cast<int>(r) + 1;
                c.set(xx, yy, bar ? frame[0] : glow[yy < y + h / 3 ? 2 : 1]);
            } else if (glass.at(xx - 1, yy) || glass.at(xx + 1, yy) || glass.at(xx, yy - 1) || glass.at(xx, yy + 1)) {
                c.set(xx, yy, frame[0]);
            }
        }
    // Painted last, because it replaces the frame pixels that the loop set on row y + h.
    hline(c, x - 1, x + w, y + h, snow[4]);
}

Canvas stage6_scene(const Content& k) {
    Canvas c(320, scene_rows);
    const Ramp snow = ramp_of(k, "snow");
    const Ramp pine = ramp_of(k, "pine");
    // Hills behind the village.
    RangeStyle hills{};
    hills.base_y = 196; hills.amp = 80; hills.scale = 80; hills.seed = 301; hills.y_bottom = scene_rows - 1;
    hills.t_lit = 0.7; hills.t_shade = 0.15; hills.t_fade = -0.1;
    paint_range(c, part_of(k, "snow", 0, 4), hills);
    for (int i = 0; i < 40; ++i) {
        const int x = static_cast<int>(i * 8 + 5 * hash01(311, i));
        const int foot = 168 + static_cast<int>(24 * hash01(312, i));
        // Colour 0 means the hill does not reach up to this spot; a tree here would hang in the
        // sky.
        if (c.get(x, foot) == 0) continue;
        paint_pine(c, x, foot, 12 + static_cast<int>(10 * hash01(313, i)), part_of(k, "pine", 0, 3), &snow, -0.1);
    }
    // The church with its steeple.
    const Ramp stone = ramp_of(k, "farmount");
    const Ramp roof = ramp_of(k, "roof");
    // The walls reach a shade darker than the far range, so they stand in front of it.
    const Ramp wall = join_ramps({part_of(k, "snow", 0, 0), stone});
    const int ch_x = 214, ch_w = 44, ch_base = 226;
    for (int y = 150; y <= ch_base; ++y)
        for (int x = ch_x; x < ch_x + ch_w; ++x) c.set(x, y, dither_shade(wall, 0.8 - (x - ch_x) * 0.65 / ch_w, x, y));
    const int st_x = ch_x + 4, st_w = 16;
    for (int y = 70; y < 150; ++y)
        for (int x = st_x; x < st_x + st_w; ++x) c.set(x, y, dither_shade(wall, 0.9 - (x - st_x) * 0.7 / st_w, x, y));
    Mask spire(320, scene_rows);
    mask_polygon(spire, {{st_x + st_w / 2.0, 14.0}, {st_x + st_w + 2.0, 71.0}, {st_x - 2.0, 71.0}});
    paint_field(c, spire, roof, [&](int x, int) { return 0.8 - (x - st_x + 2.0) / (st_w + 4.0) * 0.7; });
    // Only the first masked pixel of each row gets snow, which draws a thin white line down the
    // spire's left edge.
    for (int y = 14; y < 70; ++y)
        for (int x = st_x - 2; x < st_x + st_w / 2; ++x)
            if (spire.at(x, y) && !spire.at(x - 1, y)) c.set(x, y, snow[4]);
    vline(c, st_x + st_w / 2, 5, 14, stone[0]);
    hline(c, st_x + st_w / 2 - 3, st_x + st_w / 2 + 3, 8, stone[0]);
    // The bell opening, and a lit round window with a cross below it.
    const Ramp lamp = ramp_of(k, "lamp");
    // The glow ramp repeats the darkest stone shade, so the shared window painter leaves the
    // opening unlit.
    paint_arched_window(c, stone, Ramp{{stone[0], stone[0], stone[0]}}, snow, st_x + 5, 76, 6, 9);
    Mask rose_window(320, scene_rows);
    mask_ellipse(rose_window, st_x + 8.0, 96.0, 3.6, 3.6);
    for (int y = 90; y <= 102; ++y)
        for (int x = st_x + 2; x <= st_x + 14; ++x) {
            if (rose_window.at(x, y)) {
                const bool cross = x == st_x + 8 || y == 96;
                c.set(x, y, cross ? stone[0] : lamp[y < 95 ? 2 : 1]);
            } else if (rose_window.at(x + 1, y) || rose_window.at(x - 1, y) || rose_window.at(x, y + 1) ||
                       rose_window.at(x, y - 1)) {
                c.set(x, y, stone[0]);
            }
        }
    Mask nave(320, scene_rows);
    mask_polygon(nave, {{ch_x + ch_w / 2.0 + 8, 128.0}, {ch_x + ch_w + 3.0, 151.0}, {ch_x + 10.0, 151.0}});
    paint_field(c, nave, snow, [&](int x, int) { return 0.8 - (x - ch_x) * 0.01; });
    // Each window is five wide plus a frame pixel at both sides, so the step of 8 leaves one
    // column of wall between the frames.
    for (int i = 0; i < 3; ++i) paint_arched_window(c, stone, lamp, snow, ch_x + 19 + i * 8, 158, 5, 17);
    // Houses.
    const int houses[][4] = {{10, 44, 232, 34}, {64, 38, 222, 30}, {118, 48, 236, 36}, {172, 34, 218, 26}, {266, 46, 234, 34}};
    // Each house gets the next seed, so the lit windows differ from house to house but stay the
    // same on each run.
    int seed = 320;
    for (const auto& h : houses) paint_house(c, k, h[0], h[1], h[2], h[3], seed++);
    // Pines between them.
    const int pines[][2] = {{58, 40}, {110, 52}, {166, 36}, {262, 58}, {310, 44}};
    // Each pair holds a column and a height. The shared foot is row 240, and the street painted
    // next covers it wherever its lip lies higher.
    for (const auto& p : pines) paint_pine(c, p[0], 240, p[1], pine, &snow, 0.0);
    // The snowy street.
    paint_snowfield(c, snow, 238, scene_rows - 1, 331, -0.05);
    // A fence.
    const Ramp wood = ramp_of(k, "wood");
    for (int x = 0; x < 320; ++x) {
        if (x % 9 == 0)
            for (int y = 242; y < 256; ++y) c.set(x, y, y == 242 ? snow[5] : wood[x % 18 == 0 ? 2 : 1]);
        // The rails are drawn after the post of the same column, so they run across the posts
        // without a break.
        c.set(x, 246, wood[1]);
        c.set(x, 252, wood[1]);
    }
    return c;
}

Canvas stage6_far(const Content& k) {
    Canvas c(320, 200);
    vertical_gradient(c, ramp_of(k, "wintersky"), 0, 199, 0.3, 0.8);
    // A few stars and the moon.
    for (int i = 0; i < 40; ++i) {
        const int x = static_cast<int>(320 * hash01(341, i));
        // Stars stay in the top 110 rows. Moon, cloud and mountains are painted over them
        // afterwards, so none shines through.
        const int y = static_cast<int>(110 * hash01(342, i));
        // About three stars in ten take the bright shade.
        c.set(x, y, ramp_of(k, "snow")[hash01(343, i) < 0.3 ? 5 : 3]);
    }
    Mask moon(320, 200);
    mask_ellipse(moon, 64, 40, 13, 13);
    paint_sphere(c, moon, part_of(k, "snow", 2, 5), 64, 40, 13, 0.35, 0.8);
    paint_cloud(c, part_of(k, "wintersky", 2, 4), 90, 56, 80, 344);
    // Moonlit haze: the far range close to the sky at the horizon and flat in its shades.
    RangeStyle far{};
    far.base_y = 176; far.amp = 80; far.scale = 60; far.seed = 345; far.t_lit = 0.8; far.t_shade = 0.5;
    far.t_fade = 0.15;
    const Ramp snowcap = part_of(k, "snow", 2, 3);
    far.snow = &snowcap;
    far.snow_depth = 8;
    paint_range(c, ramp_of(k, "farmount"), far);
    return c;
}

}  // namespace
}  // namespace world_art

using namespace world_art;

void draw_stage5_layer1(::Canvas& out, const Content& k) { copy_layer1(out, stage5_scene(k)); }
void draw_stage5_layer2(::Canvas& out, const Content& k) { copy_layer2(out, stage5_scene(k)); }
void draw_stage5_layer3(::Canvas& out, const Content& k) { copy_rows(out, stage5_far(k), 0); }
void draw_stage5_front(::Canvas& out, const Content& k) { copy_rows(out, stage5_front(k), 0); }
void draw_stage6_layer1(::Canvas& out, const Content& k) { copy_layer1(out, stage6_scene(k)); }
void draw_stage6_layer2(::Canvas& out, const Content& k) { copy_layer2(out, stage6_scene(k)); }
void draw_stage6_layer3(::Canvas& out, const Content& k) { copy_rows(out, stage6_far(k), 0); }
