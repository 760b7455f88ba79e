// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core_state.h"
#include "platform/font8x8.h"
#include "platform/input.h"
#include "platform/pixel_loops.h"
#include "platform/run_state.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace {

// Keeps a 320 x 200 display in one global Screen: two pages of palette indexes, the palette and
// the text cursor. Drawing, capture and text work on the page work_page() points to; copy_page
// brings it to the visible page, and wait_retrace hands that page and the palette to the backend.
// wait_retrace is also the clock tick of a run: it counts the retrace, refreshes the held keys and
// makes the checks that can end the program. Pixels stay palette indexes until
// convert_page_to_rgba looks their colours up.
constexpr int text_rows = 25;
constexpr int text_columns = 40;
constexpr int cell_px = 8;
constexpr std::uint8_t text_foreground = 15;
constexpr std::uint8_t text_background = 0;

// Drawing starts on page 1 while page 0 is shown, so a half-drawn picture stays hidden until
// copy_page. While drawing is false, clear_screen and draw_image leave the page as it is.
struct Screen {
    std::array<std::array<std::uint8_t, page_bytes>, 2> pages{};
    int work = 1;
    int visible = 0;
    std::array<Rgb8, 256> palette{};
    int cursor_row = 1;
    bool no_sleep = false;
    bool drawing = true;
};
Screen screen;

// Casting a double outside the int32 range is undefined in C++, so the value is clamped before the
// cast. NaN would pass through the clamp unchanged, so it becomes 0 first.
std::int32_t clamp_to_int32(double r) {
    if (std::isnan(r)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(r, lo, hi));
}

void scroll_text_up() {
    std::uint8_t* page = work_page();
    constexpr int row_bytes = screen_width * cell_px;
    // Source and destination overlap by all but one text row of 2560 bytes, which memcpy does not
    // allow.
    std::memmove(page, page + row_bytes, page_bytes - row_bytes);
    std::memset(page + page_bytes - row_bytes, text_background, row_bytes);
}

void draw_cell(int row, int column, std::uint8_t code) {
    const auto& glyph = builtin_glyph(code);
    // Row and column count from 1: row 2, column 3 starts at byte 1 * 8 * 320 + 2 * 8 = 2576.
    // Nothing is clipped here, so the caller must pass a cell that lies on the page, as text_at
    // does.
    std::uint8_t* cell = work_page() + (row - 1) * cell_px * screen_width + (column - 1) * cell_px;
    for (int gy = 0; gy < cell_px; ++gy) {
        for (int gx = 0; gx < cell_px; ++gx) {
            const bool set = (glyph[gy] >> gx) & 1;  // bit 0 is the leftmost pixel
            cell[gy * screen_width + gx] = set ? text_foreground : text_background;
        }
    }
}

}  // namespace

void reset_screen_state() {
    // One copy from a fresh screen kept aside: no temporary of twice the page bytes each time.
    static const Screen fresh;
    screen = fresh;
    use_pixel_loops(pixel_loop_variants().front());
}

std::int32_t round_half_away(double v) {
    // Every draw rounds two coordinates. In the int32 range twice v is exact, and its
    // truncation, one more half pixel away from zero, halved, is the rounded value: a
    // single conversion instead of a library call.
    if (v > -2147483649.0 && v < 2147483648.0) {
        // 2.5 gives 5, then 6 / 2 = 3; 2.4 gives 4, then 5 / 2 = 2; -0.5 gives -1, then -2 / 2 =
        // -1.
        const auto halves = static_cast<std::int64_t>(v * 2.0);
        const std::int64_t r = (halves + (halves < 0 ? -1 : 1)) / 2;
        // The clamp matters at the very ends: 2147483647.5 rounds to 2147483648, one more than an
        // int32 holds.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    }
    // NaN lands here too, since it fails both comparisons, and comes back as 0.
    return clamp_to_int32(std::round(v));
}

std::int32_t round_half_even(double v) {
    double r = std::round(v);
    // Only exact halves are redone: 2.5 becomes 2 * round(1.25) = 2, and 3.5 becomes 2 *
    // round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return clamp_to_int32(r);
}

// Both numbers must be 0 or 1. They may be equal: drawing then goes straight to the visible page
// and copy_page has nothing to do.
void set_pages(int work, int visible) {
    assert(work >= 0 && work <= 1 && visible >= 0 && visible <= 1);
    screen.work = work;
    screen.visible = visible;
}

void clear_screen() {
    if (screen.drawing) screen.pages[screen.work].fill(0);
}

void set_drawing(bool on) { screen.drawing = on; }

void copy_page() {
    if (screen.work != screen.visible) screen.pages[screen.visible] = screen.pages[screen.work];
}

void lock_screen() {}
void unlock_screen() {}

// The pointer belongs to the page that is the work page now; a later set_pages does not redirect
// it.
std::uint8_t* work_page() { return screen.pages[screen.work].data(); }

const std::uint8_t* page_data(int page) {
    assert(page >= 0 && page <= 1);
    return screen.pages[page].data();
}

int work_page_number() { return screen.work; }
int visible_page_number() { return screen.visible; }

void clear_both_pages() {
    for (auto& page : screen.pages) page.fill(0);
}

std::uint8_t six_to_eight_bits(int component) {
    const int c = component & 63;
    // The division truncates: 1 gives 254 / 63 = 4, 32 gives 8159 / 63 = 129, and 63 gives 16064 /
    // 63 = 254.
    return c == 0 ? 0 : static_cast<std::uint8_t>((255 * c - 1) / 63);
}

void set_palette_entry(int index, std::uint32_t packed) {
    if (index < 0 || index > 255) return;
    screen.palette[index] = Rgb8{six_to_eight_bits(packed & 63), six_to_eight_bits((packed >> 8) & 63),
                                 six_to_eight_bits((packed >> 16) & 63)};
}

void set_palette_color(int index, Rgb8 color) {
    if (index < 0 || index > 255) return;
    screen.palette[index] = color;
}

Rgb8 palette_color(int index) { return screen.palette.at(index); }

const std::array<Rgb8, 256>& palette_table() { return screen.palette; }

std::array<std::uint32_t, 256> argb_lookup(const std::array<Rgb8, 256>& palette) {
    std::array<std::uint32_t, 256> lut{};
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = palette[i];
        // Alpha fills the top byte, so each colour is opaque: red 254 alone becomes 0xfffe0000.
        lut[i] = 0xff000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
    return lut;
}

void convert_page_to_rgba(const std::uint8_t* page, const std::array<Rgb8, 256>& palette, RgbaPage& out) {
    const std::array<std::uint32_t, 256> lut = argb_lookup(palette);
    // Most of a frame is what the last one showed: blocks that compare equal keep their
    // colours, unless the palette changed under them.
    const bool skip_unchanged = out.filled && lut == out.lut;
    // Stored only after the comparison above, which needs the colours of the previous call.
    out.lut = lut;
    out.filled = true;
    pixel_loops().look_up_colours(page, out.lut.data(), out.pixels.data(), out.source.data(), page_bytes,
                                  skip_unchanged);
}

void draw_image(double x, double y, const std::uint8_t* image, DrawMode mode) {
    if (image == nullptr || !screen.drawing) return;
    const int header = image[0] | image[1] << 8;
    const int width = header / 8;
    const int height = image[2] | image[3] << 8;
    // The low three bits of the first word hold the bytes per pixel, so a 16-pixel width is stored
    // as 128 or 129; other remainders are refused.
    if (header % 8 > 1 || width == 0 || height == 0) return;

    // 64-bit positions keep left + width from overflowing when a coordinate was clamped to the
    // int32 limit.
    const std::int64_t left = round_half_away(x);
    const std::int64_t top = round_half_away(y);
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, screen_width);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(top + height, screen_height);
    if (x0 >= x1 || y0 >= y1) return;

    // Skips the rows and columns cut off at the top and left: a 16-pixel-wide image at x = -3
    // starts 3 pixels into its row and draws 13.
    const std::uint8_t* src = image + 4 + (y0 - top) * width + (x0 - left);
    std::uint8_t* dst = work_page() + y0 * screen_width + x0;
    auto run = static_cast<std::size_t>(x1 - x0);
    auto rows = static_cast<std::size_t>(y1 - y0);
    const auto src_pitch = static_cast<std::size_t>(width);
    // Images never live in a page: the row loops may assume the two do not overlap.
    assert(reinterpret_cast<std::uintptr_t>(image) >= reinterpret_cast<std::uintptr_t>(screen.pages.data() + 2) ||
           reinterpret_cast<std::uintptr_t>(image) + 4 + static_cast<std::uintptr_t>(width) * height <=
               reinterpret_cast<std::uintptr_t>(screen.pages.data()));
    // Rows a whole page wide follow each other in both: one long row.
    if (run == screen_width && src_pitch == screen_width) {
        run *= rows;
        rows = 1;
    }
    if (mode == DrawMode::opaque) {
        for (; rows > 0; --rows, dst += screen_width, src += src_pitch) std::memcpy(dst, src, run);
    } else {
        pixel_loops().draw_transparent(dst, src, run, rows, src_pitch);
    }
}

void capture_image(double x1, double y1, double x2, double y2, std::span<std::uint8_t> buffer) {
    const std::int32_t ax = round_half_away(x1), bx = round_half_away(x2);
    const std::int32_t ay = round_half_away(y1), by = round_half_away(y2);
    const int left = std::min(ax, bx), right = std::max(ax, bx);
    const int top = std::min(ay, by), bottom = std::max(ay, by);
    if (left < 0 || top < 0 || right >= screen_width || bottom >= screen_height) return;
    // Both corners belong to the rectangle, so 10 to 17 is 8 pixels wide. The bounds check above
    // comes first and keeps this sum small.
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // The safe form: a buffer too small for the record keeps its contents.
    if (buffer.size() < static_cast<std::size_t>(image_record_bytes(width, height))) return;

    write_image_header(buffer.data(), width, height);
    const std::uint8_t* page = work_page();
    for (int row = 0; row < height; ++row) {
        std::memcpy(buffer.data() + 4 + row * width, page + (top + row) * screen_width + left,
                    static_cast<std::size_t>(width));
    }
}

void text_at(int row, int column, std::string_view text) {
    if (row < 1 || row > text_rows) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A column below 1 is allowed: the characters left of the screen are skipped and the rest
        // still appear in their places.
        const std::int64_t c = column + static_cast<std::int64_t>(i);
        if (c < 1) continue;
        if (c > text_columns) break;
        draw_cell(row, static_cast<int>(c), static_cast<std::uint8_t>(text[i]));
    }
    // The cursor moves down even for empty text. After printing on row 25 the page scrolls, so
    // that line ends up on row 24 and row 25 is blank for the next.
    screen.cursor_row = row + 1;
    if (screen.cursor_row > text_rows) {
        scroll_text_up();
        screen.cursor_row = text_rows;
    }
}

int text_cursor_row() { return screen.cursor_row; }

void set_no_sleep(bool no_sleep) { screen.no_sleep = no_sleep; }
bool no_sleep() { return screen.no_sleep; }

// --- The display and the virtual clock: each retrace shows the page and reads the keys.
Result<void> open_screen(int flags) {
    clear_both_pages();
    return backend().open(flags);
}

void hide_pointer() { backend().hide_pointer(); }

void wait_retrace() {
    // A script's END at retrace 0 takes effect here, not inside start_run.
    if (current_run.end_due) end_program(0);
    write_retrace_audio();
    ++current_run.retraces;
    backend().keys_read(current_run.read);
    // The keys asked about since the last retrace have just been reported; collecting starts again
    // for the next one.
    current_run.read = 0;
    backend().retrace(current_run.retraces, page_data(visible_page_number()), palette_table());
    if (backend().close_requested()) end_program(0);
    if (current_run.scripted) {
        apply_due_events();
        // Where the recorded session ended: before its keys of this retrace mattered.
        if (current_run.end_due) end_program(0);
    } else {
        current_run.held = backend().held_keys();
        // Being away counts as holding Escape, added to whatever keys are really down.
        if (current_run.pause_when_away && backend().away()) current_run.held |= key_bit(key::escape);
    }
    // Runs after the held keys are refreshed and before they are recorded, so the hook sees this
    // retrace's keys.
    if (current_run.hook) current_run.hook();
    record_keys();
    // The listener hears changes only; heard keeps the last set it was given.
    if (current_run.key_listener && current_run.held != current_run.heard) {
        current_run.heard = current_run.held;
        current_run.key_listener(current_run.retraces, current_run.held);
    }
    if (current_run.frame_limit > 0 && current_run.retraces >= current_run.frame_limit) end_program(0);
    end_if_keys_ran_out();
}

void present_frame() {
    // Must come before wait_retrace, which shows the visible page; otherwise the display would lag
    // one frame behind the drawing.
    copy_page();
    wait_retrace();
    lock_screen();
    if (!no_sleep()) sleep_ms(2);
    unlock_screen();
}

std::int64_t retrace_count() { return current_run.retraces; }
