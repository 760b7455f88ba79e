#include "screens/high_scores.h"

#include <cstddef>

#include "assets/font_text.h"
#include "assets/settings.h"
#include "platform/platform.h"
#include "screens/menu_backdrop.h"

const std::string high_score_key = "vakturn";

namespace {

// A line stored as a quoted empty field reads back as the empty field it was; written bare,
// the reader would skip the empty line and shift every following line up by one.
constexpr const char* empty_line_form = "\"\"";

}  // namespace

void scramble_text(std::string& text, const std::string& key) {
    if (key.empty()) return;
    std::size_t k = 0;
    for (char& c : text) {
        c = static_cast<char>(static_cast<unsigned char>(c) + static_cast<unsigned char>(key[k]));
        k = (k + 1) % key.size();
    }
}

void descramble_text(std::string& text, const std::string& key) {
    if (key.empty()) return;
    std::size_t k = 0;
    for (char& c : text) {
        c = static_cast<char>(static_cast<unsigned char>(c) - static_cast<unsigned char>(key[k]));
        k = (k + 1) % key.size();
    }
}

HighScoreTable load_high_scores() {
    HighScoreTable table;
    TextReader file = open_text_read(base_path + high_score_file);
    for (std::string& line : table) {
        line = read_text_field(file);
        descramble_text(line, high_score_key);
    }
    return table;
}

void write_high_score_lines(TextWriter& file, const HighScoreTable& table) {
    for (std::string line : table) {
        scramble_text(line, high_score_key);
        write_text_line(file, line.empty() ? empty_line_form : line);
    }
}

bool save_high_scores(const HighScoreTable& table) {
    TextWriter file = open_text_write(base_path + high_score_file);
    write_high_score_lines(file, table);
    return close_text_write(file);
}

namespace {

void draw_table(const HighScoreTable& table, int& sx) {
    const int dy = wobble_offset();
    draw_scrolling_backdrop(sx);
    draw_text(100, 30 + dy, "BEST JUMPERS");
    for (int place = 1; place <= 4; ++place) {
        const int y = 50 + 10 * place + dy;
        draw_text(101, y, table[place - 1]);
        draw_text(182, y, table[place + 3]);  // as loaded: scores are not reformatted
    }
    draw_text(74, 150 + dy, "PRESS ENTER TO EXIT");
}

}  // namespace

void show_high_scores() {
    wait_keys_released({key::enter, key::space});
    int sx = 0;
    clear_screen();
    load_backdrop("Graphic/INST1.bgr");
    const HighScoreTable table = load_high_scores();
    // Escape is not read here.
    for (;;) {
        advance_wobble();
        draw_table(table, sx);
        present_locked_frame();
        if (key_down(key::enter) || key_down(key::space)) break;
    }
    wait_keys_released({key::enter, key::space});
    load_backdrop("Graphic/MMENU.bgr");
}
