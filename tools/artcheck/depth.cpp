// SPDX-License-Identifier: MIT
#include "depth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "readability.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"

namespace {

using Tally = std::array<long, 256>;

// Measures how light and how varied each background layer of a stage looks. A stage is loaded into
// the shared platform state, each screen pixel at each layer camera is credited to the nearest
// layer with a nonzero entry there, and the tallies by palette entry become mean, spread and
// percentiles of L*. Reading outside a picture gives entry 0, the transparent one, so layers can
// be sampled at shifted positions without a bounds check by the caller.
std::uint8_t pixel(const std::uint8_t* image, int x, int y) {
    const int w = image_width(image), h = image_height(image);
    return x >= 0 && y >= 0 && x < w && y < h ? image[4 + y * w + x] : 0;
}

}  // namespace

// Works from counts per entry instead of a list of pixels, weighting each entry's L* by its count.
// With no pixels it returns early with all statistics 0, since the divisions below need a nonzero
// total.
LayerDepth depth_of(const std::string& layer, const Tally& count, const std::array<double, 256>& lightness) {
    LayerDepth d{layer};
    double sum = 0, squares = 0;
    for (int i = 0; i < 256; ++i) {
        d.pixels += count[i];
        sum += count[i] * lightness[i];
    }
    if (d.pixels == 0) return d;
    d.mean = sum / d.pixels;
    for (int i = 0; i < 256; ++i) squares += count[i] * (lightness[i] - d.mean) * (lightness[i] - d.mean);
    d.spread = std::sqrt(squares / d.pixels);
    // Percentiles over the entries sorted by lightness.
    std::array<int, 256> order{};
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lightness[a] < lightness[b]; });
    long seen = 0;
    bool low_done = false;
    for (int i : order) {
        seen += count[i];
        // Whole-number form of seen / pixels >= 5%. With 200 pixels, p5 is the L* of the entry
        // that brings the running count to 10, and p95 that of the entry that brings it to 190.
        if (!low_done && 20 * seen >= d.pixels) {
            d.p5 = lightness[i];
            low_done = true;
        }
        if (20 * seen >= 19 * d.pixels) {
            d.p95 = lightness[i];
            break;
        }
    }
    return d;
}

std::vector<LayerDepth> measure_stage_depth(int stage) {
    reset_platform();
    play.stage = stage;
    front_image = PictureBuffer{};  // only stages with a front strip load one
    const Result<void> loaded = load_stage(load_respawn);
    if (!loaded) throw std::runtime_error(loaded.error());
    std::array<double, 256> lightness{};
    for (int i = 0; i < 256; ++i) lightness[i] = lab_lightness(i);

    const std::int32_t top = stage_tables.layer_scroll_max;
    Tally far{}, upper{}, lower{}, front{};
    // The scene scrolls over the far layer, which keeps still; every camera counts once.
    for (std::int32_t ls = 0; ls <= top; ++ls) {
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                if (const std::uint8_t c = pixel(layer2_image.data(), x, y + ls); c != 0) {
                    ++upper[c];
                } else if (const std::uint8_t b = pixel(backdrop_image.data(), x, y - top + ls); b != 0) {
                    // The backdrop starts top - ls rows down the screen: with top 60 and ls 20,
                    // its row 0 is seen at screen row 40.
                    ++lower[b];
                } else {
                    ++far[pixel(layer3_image.data(), x, y)];
                }
            }
        }
    }
    std::vector<LayerDepth> layers{depth_of("far", far, lightness), depth_of("scene top", upper, lightness),
                                   depth_of("scene", lower, lightness)};
    const std::uint8_t* strip = front_image.data();
    for (int y = 0; y < image_height(strip); ++y) {
        for (int x = 0; x < image_width(strip); ++x) {
            if (const std::uint8_t c = pixel(strip, x, y); c != 0) ++front[c];
        }
    }
    // The strip is tallied once from its own pixels, not per camera, so its count is on another
    // scale than the other layers'. A strip with no visible pixel adds no entry.
    if (const LayerDepth strip_depth = depth_of("front", front, lightness); strip_depth.pixels > 0) layers.push_back(strip_depth);
    return layers;
}

std::string depth_table(const std::vector<std::vector<LayerDepth>>& stages) {
    std::string text = "stage  layer      pixels   mean L*  sd L*  L* 5%   95%\n";
    char line[120];
    for (std::size_t s = 0; s < stages.size(); ++s) {
        for (const LayerDepth& d : stages[s]) {
            std::snprintf(line, sizeof line, "%-6zu %-10s %8ld %7.1f %6.1f %6.1f %6.1f\n", s + 1, d.layer.c_str(), d.pixels,
                          d.mean, d.spread, d.p5, d.p95);
            text += line;
        }
    }
    return text;
}
