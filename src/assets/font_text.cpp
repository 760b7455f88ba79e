// SPDX-License-Identifier: MIT
#include "assets/font_text.h"
#include "platform/input.h"
#include "platform/video.h"

// A 7 by 9 glyph stores 4 + 63 = 67 bytes, padded to 68; 68 / 8 = 8.5 rounds to 8. A code without
// an image advances 0.
int glyph_advance(const SpriteSet& font, int c) {
    const std::uint8_t* glyph = frame_image(font, c - 32);
    if (glyph == nullptr) return 0;
    int stored = 4 + image_width(glyph) * image_height(glyph);
    stored += stored % 2;
    return round_half_even(stored / 8.0);
}

int draw_text(int x, int y, std::string_view text, const SpriteSet& font) {
    if (x == centre_text) {
        int total = 0;
        // Measured with the same advances as the drawing below, so both agree.
        for (unsigned char c : text) total += glyph_advance(font, c);
        x = (screen_width - total) >> 1;
    }
    for (unsigned char c : text) {
        draw_image(x, y, frame_image(font, c - 32), DrawMode::transparent);
        x += glyph_advance(font, c);
    }
    return x;
}
