// SPDX-License-Identifier: MIT
// What the world pictures share: the ramps by name, and the one tall scene that layers 1 and 2
// cut from (layer 2 is the top 74 rows, layer 1 the 200 below, so they join without a seam).
#pragma once

#include <string_view>

#include "../canvas.h"
#include "../content.h"
#include "platform/input.h"
#include "world_paint.h"

namespace world_art {

constexpr int layer2_rows = 74;
constexpr int scene_rows = layer2_rows + 200;

inline Ramp ramp_of(const Content& content, std::string_view name) { return Ramp{content.ramp(name)}; }

// Shades first..last of a named ramp.
inline Ramp part_of(const Content& content, std::string_view name, int first, int last) {
    const std::vector<int> all = content.ramp(name);
    Ramp r;
    for (int k = first; k <= last && k < static_cast<int>(all.size()); ++k) r.shades.push_back(all[static_cast<std::size_t>(k)]);
    return r;
}

inline void copy_rows(::Canvas& out, const Canvas& src, int y0) {
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) out.set(x, y, src.get(x, y0 + y));
}

// Layer 1 is rows 74..273 of the scene, layer 2 rows 0..73.
inline void copy_layer1(::Canvas& out, const Canvas& scene) { copy_rows(out, without_slits(scene), layer2_rows); }
inline void copy_layer2(::Canvas& out, const Canvas& scene) { copy_rows(out, without_slits(scene), 0); }

}  // namespace world_art
