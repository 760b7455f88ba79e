// SPDX-License-Identifier: MIT
// The screen: two 320 x 200 pages of palette colours, the retrace, images, block files and
// screenshots, the built-in character text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int page_bytes = screen_width * screen_height;
// A full-screen image record: 4 header bytes plus one page, and one spare byte.
constexpr int full_image_bytes = page_bytes + 5;

enum class DrawMode { transparent, opaque };

// --- Image records: u16 width * 8 + bytes per pixel, u16 height, pixels row by row.
int image_width(const std::uint8_t* image);
int image_height(const std::uint8_t* image);
int image_record_bytes(int width, int height);  // 4 + width * height
void write_image_header(std::uint8_t* image, int width, int height);

// --- Rounding: the two conversions the game uses; nothing else calls lround.
std::int32_t round_half_away(double v);  // drawing: 2.5 -> 3, -0.5 -> -1
std::int32_t round_half_even(double v);  // play: 2.5 -> 2, 3.5 -> 4

// --- Screen and pages.
// Opens the screen (bit 0 of flags: 1 full screen); fails, naming the display it tried, when
// no form could be opened.
Result<void> open_screen(int flags);
void hide_pointer();
void set_pages(int work, int visible);
void clear_screen();
void copy_page();
// Waits for the next 1/60 s retrace of the virtual display; the display refreshes from the
// visible page there. May end the program (window closed, frame limit reached).
void wait_retrace();
void lock_screen();
void unlock_screen();
// The one way a frame is shown: copy_page, wait_retrace, and the 2 ms sleep (unless no_sleep
// is set) with the display lock held.
void present_frame();


std::uint8_t* work_page();
const std::uint8_t* page_data(int page);
int work_page_number();
int visible_page_number();

// --- Palette: packed 6-bit components (bits 0-5 red, 8-13 green, 16-21 blue).
void set_palette_entry(int index, std::uint32_t packed);
std::uint8_t six_to_eight_bits(int component);
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
Rgb8 palette_color(int index);  // the 8-bit intensities the display shows

// --- Images.
void draw_image(double x, double y, const std::uint8_t* image, DrawMode mode);
// Copies a rectangle of the work page into buffer as an image record; nothing when any part
// lies off screen or the record would not fit in buffer.
void capture_image(double x1, double y1, double x2, double y2, std::span<std::uint8_t> buffer);

// --- Block files (kind 253 with a 7-byte header, 254 with a 5-byte header).
// Into buffer: the data, at most buffer.size() bytes. Returns the bytes read; fails for a file
// that cannot be read or is no block file.
Result<std::size_t> load_block(const std::string& name, std::span<std::uint8_t> buffer);
// The same from a file's bytes already read; name is for messages.
Result<std::size_t> copy_block(const std::string& name, const std::vector<std::uint8_t>& file,
                               std::span<std::uint8_t> buffer);
// Onto the work page: at most 64000 data bytes, then an optional palette block. Fails, the
// page untouched, for a file that cannot be read or is no block file.
Result<void> load_block_to_page(const std::string& name);
// Encodes data as a block file: kind 253 (7-byte header, u16 length) or 254 (5-byte
// header, u32 length).
std::vector<std::uint8_t> encode_block_file(std::span<const std::uint8_t> data, int kind);
// Writes the work page as a screenshot BMP (the only use the game has) into a new file;
// gives back the path written.
Result<std::string> save_block(const std::string& name);
// The 65078-byte BMP image of a page with the current palette.
std::vector<std::uint8_t> bmp_of_page(int page);

// --- Built-in 8 x 8 character text, 40 x 25 cells, colour 15 on 0.
// Characters past column 40 are not drawn; printing on row 25 scrolls the page up one row.
void text_at(int row, int column, std::string_view text);
int text_cursor_row();  // 1..25: the row the next line would go to

// --- Settings the platform needs from the settings file.
void set_no_sleep(bool no_sleep);
bool no_sleep();

// --- Frame counting, for the summary line and tests.
std::int64_t retrace_count();
