#include "platform/platform.h"

#include <cassert>

int image_width(const std::uint8_t* image) { return (image[0] | image[1] << 8) / 8; }

int image_height(const std::uint8_t* image) { return image[2] | image[3] << 8; }

int image_record_bytes(int width, int height) { return 4 + width * height; }

void write_image_header(std::uint8_t* image, int width, int height) {
    const int header = width * 8 + 1;
    image[0] = static_cast<std::uint8_t>(header & 0xff);
    image[1] = static_cast<std::uint8_t>(header >> 8);
    image[2] = static_cast<std::uint8_t>(height & 0xff);
    image[3] = static_cast<std::uint8_t>(height >> 8);
}

std::vector<std::uint8_t> encode_block_file(std::span<const std::uint8_t> data, int kind) {
    std::vector<std::uint8_t> out;
    const auto length = static_cast<std::uint32_t>(data.size());
    if (kind == 253) {
        assert(length <= 0xffff);
        out = {253, 0, 0, 0, 0, static_cast<std::uint8_t>(length & 0xff),
               static_cast<std::uint8_t>(length >> 8)};
    } else {
        assert(kind == 254);
        out = {254, static_cast<std::uint8_t>(length & 0xff), static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
