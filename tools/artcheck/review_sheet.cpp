// SPDX-License-Identifier: MIT
#include "review_sheet.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "assets/loaded_records.h"
#include "assets/sprite_set.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_loader.h"

namespace fs = std::filesystem;

namespace {

// Builds one picture per world for looking over the art: each background layer becomes a panel,
// with the sprite frames laid over it. Layers are copied out as the world's two stages are loaded,
// composed as palette indices on a sheet, turned into RGB and written as PNG by a small encoder
// that stores the data uncompressed. Colours are looked up only at writing time, so each world has
// to be finished before the next one is loaded.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG and the Adler-32 trailer require: 0x01020304 is appended as
// 1, 2, 3, 4.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends length, type, data and checksum. The length covers the data alone, while the checksum
// also covers the four type letters, hence the start taken after the length. Exactly four
// characters of type are read.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A page of palette indices, any size; 0 where nothing is drawn.
struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // Drops anything outside the sheet, so callers may stamp over its borders.
    void put(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
    // Entry 0 is skipped so the background shows through; a null image draws nothing.
    void stamp(const std::uint8_t* image, int x, int y) {
        if (image == nullptr) return;
        const int w = image_width(image), h = image_height(image);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const std::uint8_t c = image[4 + j * w + i];
                if (c != 0) put(x + i, y + j, c);
            }
        }
    }
};

// A picture buffer copied out, since the next stage's load replaces it.
std::vector<std::uint8_t> copy_image(const std::uint8_t* image) {
    // The size is the 4-byte header plus one byte per pixel, so the copy can be read with the same
    // image functions as the original.
    return {image, image + 4 + image_width(image) * image_height(image)};
}

void write_png(const fs::path& path, const Sheet& sheet) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(sheet.pixels.size() * 3);
    for (std::uint8_t c : sheet.pixels) {
        const Rgb8 colour = palette_color(c);
        rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
    const std::vector<std::uint8_t> png = png_bytes(sheet.width, sheet.height, rgb);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed opening leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The font's frame 0 is the space, character 32. The pen moves on by the glyph's width rounded up
// to an even number, so 5 and 6 both advance by 6, and a missing glyph also leaves 6.
void draw_label(Sheet& sheet, int x, int y, const std::string& text) {
    for (unsigned char c : text) {
        const std::uint8_t* glyph = frame_image(font_sprites, c - 32);
        sheet.stamp(glyph, x, y);
        x += glyph == nullptr ? 6 : (image_width(glyph) + 1) / 2 * 2;
    }
}

constexpr int sheet_width = 640;
constexpr int cell_width = 34;
constexpr int cell_height = 36;

// Every frame of the sets in a flowing grid; returns the height used.
int stamp_frames(Sheet* sheet, const std::vector<const SpriteSet*>& sets, int top) {
    // Starts 12 pixels down to leave room for the panel's label.
    int x = 4, y = top + 12, row_height = cell_height;
    for (const SpriteSet* set : sets) {
        for (int k = 0; k < frame_count(*set); ++k) {
            const std::uint8_t* image = frame_image(*set, k);
            // Narrow frames still take 30 pixels plus a gap of 4, which puts 18 of them on a row;
            // wider ones take their own width.
            const int w = std::max(image_width(image), cell_width - 4), h = image_height(image);
            if (x + w > sheet_width - 4) {
                x = 4;
                y += row_height;
                row_height = cell_height;
            }
            // Without a sheet the same walk only measures, so the height found in advance matches
            // the later drawing.
            if (sheet != nullptr) sheet->stamp(image, x, y);
            row_height = std::max(row_height, h + 6);
            x += w + 4;
        }
    }
    return y + row_height - top;
}

}  // namespace

// Encodes 8-bit RGB, three bytes per pixel in rows from the top; rgb has to hold at least width *
// height * 3 bytes.
std::vector<std::uint8_t> png_bytes(int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, colour type 2 for RGB, then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_chunk(out, "IHDR", header);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        // Each row starts with its filter type; 0 means the bytes are stored as they are.
        raw.push_back(0);
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3;
        raw.insert(raw.end(), row, row + width * 3);
    }
    // zlib stream of stored blocks, then the Adler-32 of the raw bytes.
    std::vector<std::uint8_t> z{0x78, 0x01};
    // A stored block has a 16-bit length, so it holds at most 65535 bytes: 100000 bytes become
    // blocks of 65535 and 34465. The at == 0 case still writes one final block when there is no
    // data, and the break below then ends the loop.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The first byte marks the last block; the length follows low byte first, then its bitwise
        // complement, which decoders use as a check.
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (n == 0) break;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, (b << 16) | a);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    return out;
}

// Writes one file per world and returns the paths in that order. The folder has to exist already,
// and a failed load or write throws, leaving the sheets finished before it in place.
std::vector<std::string> write_review_sheets(const fs::path& dir) {
    reset_platform();
    main_sprites.file_name = "Graphic/MAIN.spr";
    load_sprite_set(main_sprites);
    font_sprites.file_name = "PFONT1.FNT";
    load_sprite_set(font_sprites);
    std::vector<std::string> written;
    for (int world = 1; world <= 3; ++world) {
        struct Layer {
            std::string name;
            std::vector<std::uint8_t> image;
            std::vector<std::uint8_t> under;  // the stage's far layer, seen through transparent parts
        };
        std::vector<Layer> layers;
        // World 2 covers stages 3 and 4.
        for (int stage = 2 * world - 1; stage <= 2 * world; ++stage) {
            play.stage = stage;
            if (const Result<void> loaded = load_stage(load_respawn); !loaded) throw std::runtime_error(loaded.error());
            const std::vector<std::uint8_t> far = copy_image(layer3_image.data());
            const std::string w = "W" + std::to_string(stage);
            layers.push_back({w + "3 FAR", far, {}});
            layers.push_back({w + "1", copy_image(backdrop_image.data()), far});
            layers.push_back({w + "2", copy_image(layer2_image.data()), far});
            if (stage == 3 || stage == 5) layers.push_back({w + " FRONT", copy_image(front_image.data()), far});
        }
        const std::vector<const SpriteSet*> sets{&main_sprites, &base_sprites, &enemy_sprites, &liquid_sprites};
        // A dry run finds the height the frames need, and every panel of the sheet gets that
        // height. It comes after both stages are loaded, so it measures the very frames that are
        // stamped later.
        const int panel_height = 12 + stamp_frames(nullptr, sets, 0);
        Sheet sheet{sheet_width, panel_height * static_cast<int>(layers.size()), {}};
        sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0);
        for (std::size_t k = 0; k < layers.size(); ++k) {
            const int top = panel_height * static_cast<int>(k);
            const Layer& layer = layers[k];
            const int lw = image_width(layer.image.data()), lh = image_height(layer.image.data());
            // The last two rows of a panel keep entry 0 and separate it from the next.
            for (int y = 0; y < panel_height - 2; ++y) {
                for (int x = 0; x < sheet_width; ++x) {
                    // Layers smaller than the panel are repeated in both directions.
                    std::uint8_t c = layer.image[4 + (y % lh) * lw + x % lw];
                    // The far layer is indexed as 320 by 200 pixels, so it must have that size.
                    // Far panels have no layer under them and keep their zero pixels.
                    if (c == 0 && !layer.under.empty()) c = layer.under[4 + (y % 200) * 320 + x % 320];
                    sheet.put(x, top + y, c);
                }
            }
            draw_label(sheet, 4, top + 2, layer.name);
            stamp_frames(&sheet, sets, top);
        }
        const fs::path path = dir / ("world" + std::to_string(world) + ".png");
        write_png(path, sheet);
        written.push_back(path.string());
    }
    return written;
}
