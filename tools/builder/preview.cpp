// SPDX-License-Identifier: MIT
#include "preview.h"

#include <fstream>
#include <iterator>
#include <string>

#include "pictures/pictures.h"
#include "platform/input.h"
#include "platform/video.h"

namespace fs = std::filesystem;

namespace {

// Composes preview pages from the content's sprite sheets, font and code-drawn pictures, and saves
// them as 8-bit BMP files. write_previews makes the folder and runs the page functions one after
// another; each builds its own 320-pixel-wide canvas of palette indices, draws from back to front
// and hands it to write_bmp with a palette. The pages share nothing but the read-only content, so
// their order is free. A sheet, glyph or frame that is not in the content is left out of its page
// and does not stop the run. The two put helpers append numbers low byte first, as BMP wants them.
void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<int>(v & 0xffff));
    put16(out, static_cast<int>(v >> 16));
}

// Builds the whole file in memory, then writes it at once. The pixels start at byte 1078: 14 of
// file header, 40 of info header and 256 palette entries of 4 bytes. A BMP row must be a multiple
// of 4 bytes long; the pages here are 320 wide, which already is one, so no row gets padding.
void write_bmp(const fs::path& path, const Canvas& canvas, const Palette& palette) {
    const int row_bytes = (canvas.width() + 3) / 4 * 4;
    const std::uint32_t pixel_bytes = static_cast<std::uint32_t>(row_bytes * canvas.height());
    std::vector<std::uint8_t> out{'B', 'M'};
    put32(out, 1078 + pixel_bytes);
    put32(out, 0);
    put32(out, 1078);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(canvas.width()));
    put32(out, static_cast<std::uint32_t>(canvas.height()));
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);
    put32(out, pixel_bytes);
    put32(out, 2834);
    put32(out, 2834);
    put32(out, 256);
    put32(out, 256);
    // BMP stores a colour as blue, green, red and a zero byte. The headers promise 256 entries, so
    // another number here would shift the pixels away from offset 1078.
    for (const Rgb6& e : palette.entries) {
        out.push_back(six_to_eight_bits(e.b));
        out.push_back(six_to_eight_bits(e.g));
        out.push_back(six_to_eight_bits(e.r));
        out.push_back(0);
    }
    // A positive height in the header means that the bottom row comes first.
    for (int y = canvas.height() - 1; y >= 0; --y) {
        for (int x = 0; x < row_bytes; ++x) out.push_back(canvas.get(x, y));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// The pointer leads into content and lasts only as long as the sheet stays there; null means that
// there is no such sheet, and callers test for it.
const SpriteSheet* find_sheet(const Content& content, std::string_view name) {
    const auto it = content.sheets.find(name);
    return it == content.sheets.end() ? nullptr : &it->second;
}

// Text the way the game sets it: advance = stored record bytes / 8, halves to even.
int draw_text(Canvas& page, const Content& content, int x, int y, std::string_view text) {
    const SpriteSheet* font = find_sheet(content, "PFONT1.FNT");
    if (font == nullptr) return x;
    // A negative x asks for centring on a 320-pixel line. The width has to be known before the
    // first glyph is placed, so this pass adds up the same advances that the drawing loop uses;
    // both must change together. A total of 100 starts the text at 110.
    if (x < 0) {
        int total = 0;
        for (unsigned char c : text) {
            // Frames are numbered from the blank: ' ' (32) is frame 1 and 'A' (65) frame 34. A
            // character without a frame is skipped and takes no room.
            const auto it = font->frames.find(c - 31);
            if (it == font->frames.end()) continue;
            int stored = 4 + it->second.width * it->second.height;
            stored += stored % 2;
            total += round_half_even(stored / 8.0);
        }
        x = (320 - total) >> 1;
    }
    for (unsigned char c : text) {
        const auto it = font->frames.find(c - 31);
        if (it == font->frames.end()) continue;
        page.stamp(it->second, x, y);
        // An 8 x 8 glyph stores 4 + 64 = 68 bytes, and 68 / 8 = 8.5 rounds to 8; a 5 x 7 one
        // stores 39, made even as 40, and advances 5.
        int stored = 4 + it->second.width * it->second.height;
        stored += stored % 2;
        x += round_half_even(stored / 8.0);
    }
    return x;
}

void stamp_frame(Canvas& page, const Content& content, std::string_view sheet, int number, int x, int y) {
    const SpriteSheet* set = find_sheet(content, sheet);
    if (set == nullptr || !set->frames.contains(number)) return;
    page.stamp(set->frames.at(number), x, y);
}

// Finds the picture by its output name and draws it afresh on each call. An unknown name gives a
// new 320 x 200 canvas with nothing drawn on it.
Canvas code_picture(const Content& content, std::string_view output) {
    for (const CodePicture& picture : code_pictures()) {
        if (output == picture.output) {
            Canvas canvas(320, picture.height);
            picture.draw(canvas, content);
            return canvas;
        }
    }
    return Canvas(320, 200);
}

void preview_menu(const Content& content, const fs::path& dir) {
    Canvas page = code_picture(content, "Graphic/MMENU.bgr");
    // Drifting clouds at a few places they pass, then what the menu draws over them.
    stamp_frame(page, content, "Graphic/MAIN.spr", 26, 250, 8);
    stamp_frame(page, content, "Graphic/MAIN.spr", 24, 20, 30);
    stamp_frame(page, content, "Graphic/MAIN.spr", 26, 120, 70);
    stamp_frame(page, content, "Graphic/MAIN.spr", 25, 290, 88);
    stamp_frame(page, content, "Graphic/MAIN.spr", 25, 201, 60);
    stamp_frame(page, content, "Graphic/MAIN.spr", 24, 224, 102);
    const SpriteSheet* font = find_sheet(content, "PFONT1.FNT");
    // Frame 11 is the glyph of '*' (11 + 31 = 42). Its y of 52 puts it beside the second entry,
    // since the entries start at 42 and are 10 rows apart.
    if (font != nullptr && font->frames.contains(11)) page.stamp(font->frames.at(11), 45, 52);
    const char* entries[] = {"START GAME", "HIGHSCORES", "OPTIONS", "INSTRUCTIONS", "CREDITS", "QUIT"};
    for (int i = 0; i < 6; ++i) draw_text(page, content, 71, 42 + 10 * i, entries[i]);
    stamp_frame(page, content, "Graphic/MAIN.spr", 12, 236, 150);
    stamp_frame(page, content, "Graphic/MAIN.spr", 13, 40, 120);
    write_bmp(dir / "menu.bmp", page, content.palette);
    // Only the palette copy changes; the page keeps its indices, so both menu files show the same
    // pixels in different colours.
    Palette bright = content.palette;
    for (Rgb6& e : bright.entries) {
        e = {static_cast<std::uint8_t>(brighten_component(e.r)), static_cast<std::uint8_t>(brighten_component(e.g)),
             static_cast<std::uint8_t>(brighten_component(e.b))};
    }
    write_bmp(dir / "menu_bright.bmp", page, bright);
    // The picture is drawn again because page already carries the sprites and the text.
    write_bmp(dir / "menu_picture.bmp", code_picture(content, "Graphic/MMENU.bgr"), content.palette);
}

// Every frame of a sheet on a sky band and on a dark band, with its number.
void preview_sheet(const Content& content, std::string_view sheet, const fs::path& file) {
    Canvas page(320, 200);
    const SpriteSheet* set = find_sheet(content, sheet);
    const int sky = content.palette.names.contains("sky") ? content.colour("sky.5") : 7;
    page.fill_rect(0, 0, 320, 100, sky);
    page.fill_rect(0, 100, 320, 100, content.palette.names.contains("leaf") ? content.colour("leaf.1") : 2);
    // Without the sheet the file is still written, with just the two bands.
    if (set == nullptr) return write_bmp(file, page, content.palette);
    int x = 2, y = 2, row_height = 0;
    for (const auto& [number, frame] : set->frames) {
        // Starts a new row when the frame would pass column 318. The row moves down by its tallest
        // frame plus 10, which leaves room for the numbers underneath.
        if (x + frame.width > 318) {
            x = 2;
            y += row_height + 10;
            row_height = 0;
        }
        page.stamp(frame, x, y);
        draw_text(page, content, x, y + frame.height + 1, std::to_string(number));
        // Narrow frames still take 14 pixels, so that their numbers do not run into each other: a
        // 10-pixel frame at x = 2 puts the next one at 20.
        x += std::max(frame.width, 14) + 4;
        row_height = std::max(row_height, frame.height);
    }
    write_bmp(file, page, content.palette);
}

// The cells of the name-entry grid as the game reads them: comma-separated fields, quotes
// around a comma or a blank.
std::vector<std::string> alphabet_cells(const Content& content) {
    std::ifstream file(content.root / "data" / "alphabet.DAT", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == '\n')) {
            // A line end closes a cell just as a comma does, so the rows of the file become one
            // flat list. Quotes are dropped and only switch the meaning of what they enclose:
            // A,",",B gives A, a comma and B.
            cells.push_back(cell);
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    // The last cell counts even when no line end follows it.
    if (!cell.empty()) cells.push_back(cell);
    return cells;
}

// Every glyph, then the game's texts where its screens set them, with the name-entry grid.
void preview_font(const Content& content, const fs::path& dir) {
    Canvas page(320, 250);
    page.gradient_v(0, 0, 320, 250, content.palette.names.contains("sky") ? content.ramp("sky") : std::vector<int>{1});
    std::string line;
    int y = 4;
    for (int c = 32; c < 127; ++c) {
        line += static_cast<char>(c);
        // The 95 printable characters make rows of 32, 32 and 31; the test for 126 draws the last,
        // shorter row.
        if (line.size() == 32 || c == 126) {
            draw_text(page, content, 4, y, line);
            line.clear();
            y += 10;
        }
    }
    draw_text(page, content, -1, 38, "STAGE 3");
    draw_text(page, content, -1, 48, "DAZDARIA - THE RIVER");
    draw_text(page, content, -1, 58, "EAT ALL       TO PASS THE STAGE");
    page.rect(105, 58, 14, 8, 15);
    draw_text(page, content, -1, 68, "G A M E  O V E R");
    draw_text(page, content, -1, 78, "ARE YOU SURE(Y/N)?   BEST JUMPERS");
    draw_text(page, content, -1, 88, "ENTER HIGHSCORE(Y/N)?");
    draw_text(page, content, -1, 98, "PRESS ENTER TO EXIT");
    const int top = 58;  // the name entry, moved down this much from where the game sets it
    draw_text(page, content, 20, 51 + top, "PLEASE INPUT YOUR NAME FOR THE ");
    draw_text(page, content, 40, 61 + top, "HIGHSCORE AND CLICK ON OK");
    draw_text(page, content, 75, 78 + top, "YOUR NAME:ABC@");
    const SpriteSheet* font = find_sheet(content, "PFONT1.FNT");
    const std::vector<std::string> cells = alphabet_cells(content);
    // The game draws the box under the letters, here around the first cell of the last row.
    if (font != nullptr && font->frames.contains(97)) page.stamp(font->frames.at(97), 14 * 1 + 72, 13 * 6 + 88 + top);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        // Ten cells to a row, both counted from 1: k = 13 is row 2, column 4, drawn at x = 132 and
        // y = 174.
        const int r = static_cast<int>(k) / 10 + 1, c = static_cast<int>(k) % 10 + 1;
        draw_text(page, content, 14 * c + 76, 13 * r + 90 + top, cells[k]);
    }
    draw_text(page, content, 0, 241, "SCORE: 012345  LIVES: 3  STAGE 1");
    write_bmp(dir / "font.bmp", page, content.palette);
}

// A piece of stage 1: the world's pictures, a row of floor tiles, food and the hero
// standing on them, to check that feet, floors and food line up.
void preview_stage(const Content& content, const fs::path& dir) {
    Canvas page = code_picture(content, "Graphic/W13.bgr");
    const Canvas near = code_picture(content, "Graphic/W11.bgr");
    // Index 0 of the near layer is transparent, so the far picture stays visible there.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (near.get(x, y) != 0) page.set(x, y, near.get(x, y));
        }
    }
    const int r = 2;
    // Ten tiles of 32 pixels span the page, with frames 3 and 5 at the ends and 1 between. Rows of
    // the stage are 47 pixels apart, so r = 2 lies at y = 94 and the next row at 141.
    for (int c = 0; c < 10; ++c) stamp_frame(page, content, "Graphic/W1BASE.spr", c == 0 ? 3 : c == 9 ? 5 : 1, 32 * c, 47 * r);
    for (int c = 0; c < 10; ++c) stamp_frame(page, content, "Graphic/W1BASE.spr", 10, 32 * c, 47 * (r + 1));
    for (int c = 1; c < 9; c += 3) stamp_frame(page, content, "Graphic/W1BASE.spr", 14, 32 * c + 11, 47 * r + 12);
    const int frames[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) stamp_frame(page, content, "Graphic/MAIN.spr", frames[i], 8 + 38 * i, 47 * r + 1);
    stamp_frame(page, content, "Graphic/W1ENEMY.spr", 1, 150, 47 * (r + 1) + 1);
    stamp_frame(page, content, "Graphic/W1ENEMY.spr", 15, 200, 47 * (r + 1) + 1);
    stamp_frame(page, content, "Graphic/MAIN.spr", 1, 100, 47 * (r + 1) + 1);
    stamp_frame(page, content, "Graphic/MAIN.spr", 20, 32 * 7 + 6, 47 * (r + 1) + 10);
    write_bmp(dir / "stage.bmp", page, content.palette);
}

void preview_palette(const Content& content, const fs::path& dir) {
    Canvas page(320, 200);
    // A 16 x 16 grid with index 0 at the top left; each cell is 20 x 12 but filled only 19 x 11,
    // which leaves a gap between neighbours. Index 37 lands in column 5, row 2, at (100, 24).
    for (int i = 0; i < 256; ++i) page.fill_rect(i % 16 * 20, i / 16 * 12, 19, 11, i);
    write_bmp(dir / "palette.bmp", page, content.palette);
}

}  // namespace

void write_previews(const Content& content, const fs::path& dir) {
    // Must come first, since opening a file for writing does not create its folder.
    fs::create_directories(dir);
    preview_menu(content, dir);
    preview_sheet(content, "Graphic/MAIN.spr", dir / "sprites.bmp");
    preview_font(content, dir);
    preview_palette(content, dir);
    preview_stage(content, dir);
}
