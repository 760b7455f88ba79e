// SPDX-License-Identifier: MIT
// A sprite set or font: loaded, every frame drawn in both modes at the edges and inside the
// page, and the set used as the font of a line of text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/font_text.h"
#include "assets/sprite_set.h"
#include "fuzz_support.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

struct Spot {
    double x;
    double y;
};
constexpr std::array<Spot, 4> spots{{{0, 0}, {150.5, 90.5}, {-7, -3}, {310, 195}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    reset_platform();
    use_input("Graphic/FUZZ.spr", as_text(data, size));
    SpriteSet set;
    set.file_name = "Graphic/FUZZ.spr";
    // A set with no whole image fails, but what it holds is still drawn.
    (void)read_sprite_set(set);
    for (int k = 0; k < frame_count(set); ++k) {
        for (const Spot& spot : spots) {
            draw_image(spot.x, spot.y, frame_image(set, k), DrawMode::transparent);
            draw_image(spot.x, spot.y, frame_image(set, k), DrawMode::opaque);
        }
    }
    static const std::string every_code = [] {
        std::string codes;
        for (int c = 1; c < 256; ++c) codes += static_cast<char>(c);
        return codes;
    }();
    draw_text(centre_text, 20, every_code, set);
    draw_text(-40, 190, every_code, set);
    return 0;
}
