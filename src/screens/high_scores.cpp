// SPDX-License-Identifier: MIT
#include "screens/high_scores.h"

#include "assets/font_text.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/menu_backdrop.h"
#include "sound/sound.h"

namespace {

// prompt: false while a save waits, when Enter does nothing yet.
void draw_table(const HighScoreTable& table, const std::string& notice, int& sx, bool prompt = true) {
    const int dy = wobble_offset();
    draw_scrolling_backdrop(sx);
    if (!notice.empty()) draw_text(centre_text, 12, notice);
    draw_text(100, 30 + dy, "BEST JUMPERS");
    for (int place = 1; place <= 4; ++place) {
        // The left column holds entries 0 to 3 and each score sits four entries further on: place
        // 1 pairs table[0] with table[4] and is drawn at y 60 + dy.
        const int y = 50 + 10 * place + dy;
        draw_text(101, y, table[place - 1]);
        draw_text(182, y, table[place + 3]);  // as loaded: scores are not reformatted
    }
    if (prompt) draw_text(74, 150 + dy, "PRESS ENTER TO EXIT");
}

}  // namespace

// The table is loaded once, before the loop, so a score written to the file while the screen is up
// does not appear on it.
void show_high_scores(const std::string& notice) {
    // A key still held from the screen before would otherwise end the loop after its first frame.
    wait_keys_released({key::enter, key::space});
    int sx = 0;
    clear_screen();
    load_backdrop("Graphic/INST1.bgr");
    const HighScoreTable table = load_high_scores();
    // Escape is not read here.
    for (;;) {
        advance_wobble();
        draw_table(table, notice, sx);
        present_frame();
        if (key_down(key::enter) || key_down(key::space)) break;
    }
    raise_cue(Cue::menu_select);
    // Held until release so that one press does not also count in the screen returned to.
    wait_keys_released({key::enter, key::space});
    load_backdrop("Graphic/MMENU.bgr");
}

void show_saving_frame(SavingScreen& screen) {
    // Loading happens on the first call only; later calls with the same SavingScreen reuse its
    // table and scroll position.
    if (!screen.open) {
        clear_screen();
        load_backdrop("Graphic/INST1.bgr");
        screen.table = load_high_scores();
        screen.open = true;
    }
    advance_wobble();
    draw_table(screen.table, "SAVING...", screen.sx, false);
    present_frame();
}
