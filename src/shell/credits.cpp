// SPDX-License-Identifier: MIT
#include "shell/credits.h"

#include "assets/font_text.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/menu_backdrop.h"
#include "sound/sound.h"

namespace {

// Draws a fixed table of text lines over a scrolling backdrop until Escape, Enter or Space is
// down, then loads the menu's picture again for the caller.
struct CreditLine {
    int x;
    int y;
    const char* text;
};

constexpr CreditLine credit_lines[] = {
    {55, 25, "GRAPHICS BY ORVANEK"},
    {55, 35, "PROGRAMMING BY ORVANEK"},
    {55, 45, "MUSIC BY ORVANEK"},
    {55, 65, "GAME CONCEPT BASED ON"},
    {55, 75, "GOBLAR BY THE ORVANEK TEAM"},
    {55, 95, "VISIT MY WEBSITE:"},
    {55, 105, "WWW.EXAMPLE.ORG/"},
    {55, 115, "TUVAK"},
    {74, 150, "PRESS ENTER TO EXIT"},
};

}  // namespace

void show_credits() {
    // The Enter that opened this screen may still be down and would close it after one frame.
    wait_keys_released({key::enter, key::space});
    int scroll = 0;
    clear_screen();
    load_backdrop("Graphic/INST1.bgr");
    // The first frame is always drawn; the keys are looked at after it.
    for (;;) {
        draw_scrolling_backdrop(scroll);
        for (const CreditLine& line : credit_lines) draw_text(line.x, line.y, line.text);
        present_frame();
        if (key_down(key::escape) || key_down(key::enter) || key_down(key::space)) break;
    }
    raise_cue(Cue::menu_select);
    clear_screen();
    // The menu resumes without loading its picture, so it must be put back here.
    load_backdrop("Graphic/MMENU.bgr");
}
