// SPDX-License-Identifier: MIT
#include "readability.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "stage/level_files.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

// Scores how well the figures of a stage stand out by drawing the background and trying the
// figures on it. A stage is loaded into the shared tables and palette, the cameras that follow the
// hero are listed, and for each camera the background is drawn once and copied. Every available
// frame is then compared with that copy at all its places, using a table of CIELAB distances
// between palette entries, and the lowest outline and body scores are kept with their positions.
// Loading has to come first, because the distances, cameras, figures and drawing all read what it
// leaves behind.
struct Lab {
    double l = 0, a = 0, b = 0;
};

// Undoes the sRGB transfer curve, giving light intensity from 0 to 1. The straight part near black
// covers values up to 10, since 10 / 255 is about 0.039 and 11 / 255 about 0.043.
double linear(std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Cube root with a straight line near zero, where the root would be too steep. At t = 0 the line
// gives 16 / 116, so that 116 * f - 16 makes black come out at L* 0.
double lab_f(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }

// sRGB to CIELAB under D65, the way a display shows the palette entry.
Lab lab_of(Rgb8 c) {
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    // Dividing x and z by the white point brings white to about 1 on all three axes; the a and b
    // differences then vanish for greys and L* of white is 100.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

using LabTable = std::array<Lab, 256>;
using Distances = std::array<std::array<float, 256>, 256>;

// Fills one static table anew from the current palette on every call and returns a reference to
// it. A later call after a palette change therefore also changes what earlier callers see through
// their reference; within one stage the caller should fetch it once, as it costs 65536 distances.
const Distances& palette_distances() {
    LabTable lab{};
    for (int i = 0; i < 256; ++i) lab[i] = lab_of(palette_color(i));
    static Distances table{};
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            const double dl = lab[i].l - lab[j].l, da = lab[i].a - lab[j].a, db = lab[i].b - lab[j].b;
            table[i][j] = static_cast<float>(std::sqrt(dl * dl + da * da + db * db));
        }
    }
    return table;
}

// One camera: scroll_y shifts the tiles and figures, layer_scroll_y the background layers, so the
// two have to be kept as a pair.
struct View {
    std::int32_t scroll_y;
    std::int32_t layer_scroll_y;
};

// The cameras that show the hero standing on each row, in both scroll modes.
std::vector<View> hero_views(const StageTables& t) {
    std::vector<View> views;
    for (std::int32_t row = 0; row <= 5; ++row) {
        // The same height stage_figures gives a walker on this row: 47 rows of pixels per tile
        // row, plus 1.
        const float y = static_cast<float>(47 * row + 1);
        // Row 3 gives y = 142 and a layer scroll of (142 - 228) / 2 + 74 = 31; row 5 gives y =
        // 236, past 228, and takes the maximum.
        const std::int32_t layer = y < 228 ? round_half_even((y - 228.0f) / 2.0f + 74.0f) : t.layer_scroll_max;
        const std::int32_t continuous = y < static_cast<float>(t.scroll_y_max + 100) ? round_half_even(y - 100.0f)
                                                                                    : t.scroll_y_max;
        // The limited mode stops at -29. Row 0 has y - 100 = -99, so the modes give -99 and -29;
        // row 2 has -5 in both and yields a single view, provided the lower end of the map is not
        // reached.
        const std::int32_t limited = std::max(continuous, -29);
        for (std::int32_t s : {continuous, limited}) {
            const View v{s, layer};
            // Equal views would repeat all the placements without changing a minimum, so only the
            // first is kept.
            if (std::none_of(views.begin(), views.end(),
                             [&](const View& o) { return o.scroll_y == v.scroll_y && o.layer_scroll_y == v.layer_scroll_y; })) {
                views.push_back(v);
            }
        }
    }
    return views;
}

// What lies behind the figures: the frame loop's layers, liquid, decorations behind the
// play field and the tiles, without anything that moves over them.
std::vector<std::uint8_t> draw_background(const View& view) {
    const StageTables& t = stage_tables;
    const std::int32_t s = view.scroll_y;
    const std::int32_t ls = view.layer_scroll_y;
    set_pages(1, 0);
    clear_screen();
    // Drawn from back to front. The farthest layer is opaque and does not move with the view; the
    // later ones leave it visible through their zero pixels.
    draw_image(0, 0, layer3_image.data(), DrawMode::opaque);
    draw_image(0, t.layer_scroll_max - ls, backdrop_image.data(), DrawMode::transparent);
    draw_image(0, -ls, layer2_image.data(), DrawMode::transparent);
    if (play.stage == 1 || play.stage == 3) {
        for (int tile = 1; tile <= liquid_tile_slots; ++tile) {
            const ObjectRecord& liquid = t.liquid_tiles[tile];
            // Liquid is shifted by the same amount as the backdrop, so it stays in place against
            // it at every layer scroll.
            draw_image(liquid.x, liquid.y - ls + t.layer_scroll_max, frame_image(liquid_sprites, 0), DrawMode::opaque);
        }
    }
    if (play.stage == 3) draw_image(0, t.layer_scroll_max + 166 - ls, front_image.data(), DrawMode::transparent);
    for (int c = 0; c <= t.map_last_column; ++c) {
        for (int r = 0; r <= t.map_last_row; ++r) {
            const int cell = t.level_map[c][r];
            // Map cells hold the frame number plus nothing for empty: 0 draws no tile, and cell 1
            // is frame index 0.
            if (cell >= 1) draw_image(32 * c, 47 * r - s, frame_image(base_sprites, cell - 1), DrawMode::transparent);
        }
    }
    // Hands back a copy, so the page stays valid when the next view is drawn over the work page.
    return {work_page(), work_page() + page_bytes};
}

// A position before scrolling; the camera's scroll_y is subtracted from y only when the figure is
// measured.
struct Place {
    int x = 0;
    int y = 0;  // in the world
};

// A figure with all the frames and places to try. The sprite set is borrowed, not owned, and frame
// numbers start at 1, so 1 is taken off before a lookup.
struct Figure {
    std::string name;
    const SpriteSet* set = nullptr;
    std::vector<int> frames;  // frame numbers
    std::vector<Place> places;
};

// The lowest score so far and where it occurred. It starts at the largest double so that the first
// measured placement replaces it.
struct Score {
    double value = std::numeric_limits<double>::max();
    std::string where;
};

// Positions outside the image count as not inked, which makes figure pixels on the image border
// edge pixels. Pixel data follows a 4-byte header, row by row.
bool is_ink(const std::uint8_t* image, int x, int y) {
    const int w = image_width(image), h = image_height(image);
    return x >= 0 && y >= 0 && x < w && y < h && image[4 + y * w + x] != 0;
}

// Mean differences of one frame set at (px, py). The silhouette: each edge pixel, or the
// pixel inside it where that differs more, against the background pixel beside it. The body: each inner colour against the nearest colour that
// covers a sixteenth of the background around the figure, so a figure painted in the main
// colours behind it scores low however they are arranged (dithered or banded), and a stray
// pixel of its colour does not. False when less than half the figure is on screen.
bool measure_at(const std::uint8_t* image, int px, int py, const std::vector<std::uint8_t>& page,
                const Distances& d, double& outline, double& body) {
    const int w = image_width(image), h = image_height(image);
    double edge_sum = 0;
    int edges = 0, ink = 0, shown = 0;
    std::array<int, 256> inner_count{};
    constexpr std::array<std::array<int, 2>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!is_ink(image, x, y)) continue;
            // Counted before the screen test, so that ink is the whole figure and shown the part
            // on screen.
            ++ink;
            const int sx = px + x, sy = py + y;
            const bool on_screen = sx >= 0 && sy >= 0 && sx < screen_width && sy < screen_height;
            if (!on_screen) continue;
            ++shown;
            const std::uint8_t colour = image[4 + y * w + x];
            bool edge = false;
            for (const auto& [ddx, ddy] : steps) {
                if (is_ink(image, x + ddx, y + ddy)) continue;
                // Set before the neighbour's screen test: a pixel whose open side lies off screen
                // adds no edge score, yet must not be counted as an inner pixel either.
                edge = true;
                const int bx = sx + ddx, by = sy + ddy;
                if (bx < 0 || by < 0 || bx >= screen_width || by >= screen_height) continue;
                // A dark outline on a dark ground still reads when the pixel inside it is lit.
                const std::uint8_t ground = page[by * screen_width + bx];
                // The pixel on the opposite side of the edge stands for the inside; where the
                // figure is one pixel thick there is none and the edge colour is used again. An
                // outline at distance 5 from the ground with an inside at 40 scores 40.
                const std::uint8_t inside = is_ink(image, x - ddx, y - ddy) ? image[4 + (y - ddy) * w + x - ddx] : colour;
                edge_sum += std::max(d[colour][ground], d[inside][ground]);
                // Counts open sides, not pixels: a corner pixel with two open sides enters the
                // mean twice.
                ++edges;
            }
            if (!edge) ++inner_count[colour];
        }
    }
    // With 100 inked pixels, 49 on screen are refused and 50 are enough. On refusal outline and
    // body are left as they were.
    if (ink == 0 || shown * 2 < ink || edges == 0) return false;
    outline = edge_sum / edges;
    std::array<int, 256> around{};
    int area = 0;
    // The surroundings are the image's box widened by 3 pixels on each side and cut off at the
    // screen border.
    for (int y = std::max(0, py - 3); y < std::min(screen_height, py + h + 3); ++y) {
        for (int x = std::max(0, px - 3); x < std::min(screen_width, px + w + 3); ++x) {
            ++around[page[y * screen_width + x]];
            ++area;
        }
    }
    double inner_sum = 0;
    int inners = 0;
    for (int c = 1; c < 256; ++c) {
        if (inner_count[c] == 0) continue;
        float nearest = std::numeric_limits<float>::max();
        for (int b = 0; b < 256; ++b) {
            // Whole-number form of a sixteenth of the area. A 32 by 32 image fully on screen has
            // 38 * 38 = 1444 pixels around it, so a colour needs 91 of them to count.
            if (16 * around[b] >= area) nearest = std::min(nearest, d[c][b]);
        }
        inner_sum += nearest * inner_count[c];
        inners += inner_count[c];
    }
    // A figure so thin that every shown pixel is an edge has no body to judge, and its outline
    // score stands in.
    body = inners > 0 ? inner_sum / inners : outline;
    return true;
}

std::string place_name(int frame, int x, int y) {
    char text[64];
    std::snprintf(text, sizeof text, "frame %d at %d,%d", frame, x, y);
    return text;
}

// The enemy kinds of each world, by kind number.
constexpr std::array<std::array<const char*, 2>, 3> enemy_names{{
    {"thorn beetle", "river toad"},
    {"rock golem", "skeleton guard"},
    {"yeti", "frost spider"},
}};

// Lists what to measure, from tables the caller has already loaded for this stage. Hero and
// enemies share the floor places, while food and pickups have their own.
std::vector<Figure> stage_figures(int stage) {
    const StageTables& t = stage_tables;
    // Walkers stand on every floor tile, from half off its left edge to half off its right.
    std::vector<Place> floors;
    for (int c = 0; c <= t.map_last_column; ++c) {
        for (int r = 0; r <= t.map_last_row; ++r) {
            if (t.level_map[c][r] < 1) continue;
            for (int dx : {-10, 0, 5, 10, 20}) floors.push_back({32 * c + dx, 47 * r + 1});
        }
    }
    std::vector<Figure> figures;
    Figure hero{"hero", &main_sprites, {}, floors};
    for (int n = 1; n <= 14; ++n) hero.frames.push_back(n);
    figures.push_back(hero);
    std::vector<int> kinds;
    for (int slot = 1; slot <= enemy_slots; ++slot) {
        const ObjectRecord& e = t.enemies[slot];
        // Each kind with at least one active enemy is listed once; the sort below makes the order
        // of the result independent of the slots.
        if (e.active == 1 && std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end()) kinds.push_back(e.kind);
    }
    std::sort(kinds.begin(), kinds.end());
    for (int kind : kinds) {
        // Two stages share a world, so stages 3 and 4 both give row 1. Kinds have to be 1 or 2 to
        // stay inside the name table.
        Figure enemy{enemy_names[(stage - 1) / 2][kind - 1], &enemy_sprites, {}, floors};
        // Each kind owns 14 frames in a row: kind 1 has 1 to 14, kind 2 has 15 to 28.
        for (int n = 1; n <= 14; ++n) enemy.frames.push_back((kind - 1) * 14 + n);
        figures.push_back(enemy);
    }
    Figure food{"food", &base_sprites, {t.food_frame}, {}};
    for (int k = 1; k <= t.food_count; ++k) {
        food.places.push_back({static_cast<int>(t.food[k].x), static_cast<int>(t.food[k].y)});
    }
    figures.push_back(food);
    // The pickup shows up over any cell of columns 1-8 above the last row.
    Figure pickups{"pickups", &main_sprites, {19, 20, 21, 22, 23}, {}};
    for (int c = 1; c <= 8; ++c) {
        for (int r = 0; r < t.map_last_row; ++r) pickups.places.push_back({32 * c + 6, 47 * r + 10});
    }
    figures.push_back(pickups);
    return figures;
}

// The shipped stages load; anything else is a broken build, not a measurement.
void require(const Result<void>& loaded) {
    if (!loaded) throw std::runtime_error(loaded.error());
}

}  // namespace

double lab_lightness(int entry) { return lab_of(palette_color(entry)).l; }

// Rebuilds the distance table for the current palette on each call; contrast is changed only when
// the result is true.
bool figure_contrast(const std::uint8_t* image, int x, int y, const std::vector<std::uint8_t>& page,
                     Contrast& contrast) {
    return measure_at(image, x, y, page, palette_distances(), contrast.outline, contrast.body);
}

// Resets and loads everything the stage needs, then searches all views, frames and places for the
// worst scores. A failed load throws, so no result is ever made from a partly loaded stage.
std::vector<FigureContrast> measure_stage_contrast(int stage) {
    reset_platform();
    main_sprites.file_name = "Graphic/MAIN.spr";
    load_sprite_set(main_sprites);
    play.stage = stage;
    reset_liquid_tiles();
    require(load_stage(load_respawn));
    require(read_level_map(level_map_name(stage)));
    // The food table is emptied before the pick file is read, because stage_figures takes its
    // places from food_count and the entries up to it.
    for (ObjectRecord& item : stage_tables.food) item.active = 0;
    stage_tables.food_count = 0;
    require(read_pick_file(level_pick_name(stage)));
    const Distances& d = palette_distances();

    const StageTables& t = stage_tables;
    const std::vector<Figure> figures = stage_figures(stage);
    std::vector<Score> outline(figures.size()), body(figures.size());
    for (const View& view : hero_views(t)) {
        const std::vector<std::uint8_t> page = draw_background(view);
        for (std::size_t f = 0; f < figures.size(); ++f) {
            const Figure& figure = figures[f];
            for (int frame : figure.frames) {
                const std::uint8_t* image = frame_image(*figure.set, frame - 1);
                if (image == nullptr) continue;
                for (const Place& place : figure.places) {
                    const int x = place.x, y = place.y - view.scroll_y;
                    double o = 0, b = 0;
                    if (!measure_at(image, x, y, page, d, o, b)) continue;
                    // Outline and body keep separate minimums, so their worst placements may
                    // differ. On a tie the placement found first stays.
                    if (o < outline[f].value) outline[f] = {o, place_name(frame, x, y)};
                    if (b < body[f].value) body[f] = {b, place_name(frame, x, y)};
                }
            }
        }
    }
    std::vector<FigureContrast> result;
    for (std::size_t f = 0; f < figures.size(); ++f) {
        result.push_back({figures[f].name, outline[f].value, body[f].value, outline[f].where, body[f].where});
    }
    return result;
}

std::string contrast_table(const std::vector<std::vector<FigureContrast>>& stages) {
    std::string text;
    char line[200];
    std::snprintf(line, sizeof line, "stage  figure          outline  body   (floors %.0f, %.0f)  worst outline / worst body\n",
                  outline_floor, body_floor);
    text += line;
    for (std::size_t s = 0; s < stages.size(); ++s) {
        for (const FigureContrast& f : stages[s]) {
            // The same test decides the exit status of the contrast command, so a marked line and
            // a failing run go together.
            const bool low = f.outline < outline_floor || f.body < body_floor;
            std::snprintf(line, sizeof line, "%-6zu %-15s %7.1f %6.1f  %-19s %s / %s\n", s + 1, f.figure.c_str(),
                          f.outline, f.body, low ? "BELOW THE FLOOR" : "", f.outline_worst.c_str(),
                          f.body_worst.c_str());
            text += line;
        }
    }
    return text;
}
