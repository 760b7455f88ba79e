// SPDX-License-Identifier: MIT
// A picture with its palette block: onto the page and captured whole and in part, then the
// same bytes read as a palette file and as a block into a small buffer.
#include <array>
#include <cstddef>
#include <cstdint>

#include "assets/sprite_set.h"
#include "fuzz_support.h"
#include "platform/runtime.h"
#include "platform/video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    reset_platform();
    use_input("Graphic/FUZZ.bgr", as_text(data, size));
    std::array<std::uint8_t, 100> small{};
    (void)load_block("Graphic/FUZZ.bgr", small);
    // A picture or palette the game cannot use ends the program, a clean outcome.
    run_to_end([] {
        static PictureBuffer buffer;
        load_picture("Graphic/FUZZ.bgr", buffer);
        draw_image(0, 0, buffer.data(), DrawMode::opaque);
        load_picture("Graphic/FUZZ.bgr", buffer, 215, 27);
        draw_image(-100, 180, buffer.data(), DrawMode::transparent);
        load_palette("Graphic/FUZZ.bgr");
    });
    return 0;
}
