// SPDX-License-Identifier: MIT
#include "screens/instructions.h"

#include <array>
#include <string>
#include <vector>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/menu_backdrop.h"
#include "sound/sound.h"

namespace {

// Shows pages of text over a still picture, one at a time, and lets the arrows step through them
// until Escape or Enter. The texts stand in one table built on first use, and a page number from 1
// to page_count picks the entry at page - 1, its picture and the indicator in the corner. Each
// pass of the loop reads the arrows, draws the page and only then tests the leaving keys. The
// picture goes through the shared backdrop_image, so the menu's own picture is loaded back on the
// way out.
constexpr int page_count = 7;

// One line of text and its place on the screen in pixels. The text is pointed to, not copied, so
// it has to outlive the table, as string literals do.
struct TextLine {
    int x;
    int y;
    const char* text;
};

// A page as the table holds it. The picture path is relative: load_backdrop puts base_path in
// front.
struct Page {
    const char* picture;
    std::vector<TextLine> lines;
};

// Lines that follow each other 10 pixels apart at one x.
std::vector<TextLine> column(int x, int first_y, std::initializer_list<const char*> texts) {
    // The first text lands at first_y itself: column(40, 78, ...) with four texts gives y 78, 88,
    // 98 and 108.
    std::vector<TextLine> lines;
    int y = first_y;
    for (const char* text : texts) {
        lines.push_back({x, y, text});
        y += 10;
    }
    return lines;
}

// The heading has its own x and a 20-pixel gap below it, so it is placed by hand and the column is
// appended after it.
std::vector<TextLine> first_page_lines() {
    std::vector<TextLine> lines = {{80, 58, "TUVAK INSTRUCTIONS"}};
    for (const TextLine& line : column(40, 78, {"TO NAVIGATE THROUGH THESE", "INSTRUCTIONS PRESS LEFT OR",
                                                "RIGHT ARROW KEY. TO EXIT", "PRESS ESCAPE OR ENTER."}))
        lines.push_back(line);
    return lines;
}

// The table is a local static, built on the first call and returned by reference, so looking it up
// every frame builds nothing. It must hold page_count rows: with fewer the code still compiles,
// and the pages left over have a null picture and no lines.
const std::array<Page, page_count>& pages() {
    static const std::array<Page, page_count> table = {{
        {"Graphic/INST2.bgr", first_page_lines()},
        {"Graphic/INST2.bgr",
         column(20, 28, {"TUVAK IS A GAME THAT COMBINES", "GOBLAR AND PLATFORM GAME",
                         "CONCEPT. YOUR GOAL IN EACH", "STAGE IS TO EAT ALL THE FOOD",
                         "DESIGNATED BEFORE THE STAGE", "STARTS. TUVAK MOVES ALONE",
                         "AND ALL YOU DO IS CHANGE", "TUVAK'S DIRECTION WITH", "LEFT OR RIGHT ARROW KEY.",
                         "YOU ALSO NEED TO AVOID THE", "ENEMIES. IF THEY TOUCH TUVAK",
                         "YOU WILL LOSE A LIFE."})},
        {"Graphic/INST3.bgr",
         column(80, 28, {"TO ELEVATE TO A HIGHER", "LEVEL YOU NEED TO USE", "THE JUMPING PODS PLACED IN",
                         "THE LEFT AND RIGHT CORNER", "OF THE STAGE(JUST WALK OR",
                         "FALL INTO IT). WHILE TUVAK", "IS TRAVELING UP YOU CAN ",
                         "STEP ON ANY PASSING LEVEL", "(HOLD THE ARROW KEY", "TOWARD THAT LEVEL WHEN",
                         "NEAR IT). WHILE TUVAK IS", "TRAVELING DOWN YOU CAN'T", "STEP ON ANY LEVEL. YOU ",
                         "MUST WAIT TO BOUNCE UP", "AGAIN."})},
        {"Graphic/INST6.bgr",
         column(60, 38, {"FEW VERY IMPORTANT THINGS", "TO KNOW. WHILE BOUNCING UP",
                         "OR DOWN ENEMIES CAN'T KILL", "YOU EVEN IF THEY BOUNCE WITH",
                         "YOU. THIS RULE DOESN'T APPLY", "ON THE PITS IN THE STAGE",
                         "(FALLING FROM ONE LEVEL TO", "ANOTHER). USE THE BOUNCING",
                         "AREAS AS 'SAFE' AREAS."})},
        {"Graphic/INST4.bgr",
         column(20, 8, {"EACH TIME YOU BOUNCE OFF A", "JUMPING POD IT CHANGES COLOR.",
                        "FROM BROWN TO BLUE, FROM BLUE", "TO YELLOW AND FROM YELLOW TO",
                        "RED. WHEN A JUMPING POD IS", "RED YOU MUSTN'T JUMP ON IT", "OR YOU'LL DIE.",
                        "A JUMPING POD IS RESTORED TO ", "BROWN EACH TIME YOU JUMP ON",
                        "THE OPPOSITE JUMPING POD.", "THIS FORCES YOU TO USE BOTH",
                        "JUMPING PODS AND TO ROTATE", "BETWEEN THEM."})},
        // The last five lines stand beside the pickup pictures of INST5.
        {"Graphic/INST5.bgr",
         {{20, 4, "SPECIAL PICKUPS APPEAR AFTER A"},
          {20, 15, "PRESET PERIOD OF TIME IN EACH"},
          {20, 25, "STAGE AND IF YOU PICK ONE UP"},
          {20, 35, "YOU WILL RECEIVE SOMETHING."},
          {20, 45, "THIS IS WHAT EACH PICKUP MEANS:"},
          {71, 71, "GIVES YOU EXTRA 500 POINTS"},
          {71, 97, "GIVES YOU EXTRA 1000 POINTS"},
          {71, 127, "SLOWS DOWN THE ENEMIES"},
          {71, 153, "JUMPS TO NEXT STAGE"},
          {71, 177, "GIVES YOU ONE EXTRA LIFE"}}},
        {"Graphic/INST2.bgr",
         {{20, 15, "TUVAK FEATURES 6 STAGES WITH"},
          {20, 25, "DIFFERENT GRAPHICS AND 6 TYPES"},
          {20, 35, "OF ENEMIES. STAGES WILL GET"},
          {20, 45, "TOUGHER AND ENEMIES FASTER."},
          {20, 65, "INSIDE THE GAME YOU CAN PRESS"},
          {20, 75, "ESC TO EXIT OR TO PAUSE."},
          {20, 85, "TO ADVANCE ON TEXT MESSAGES"},
          {20, 95, "OR ON STARTING LEVEL SCREENS"},
          {20, 105, "PRESS ENTER OR SPACE."},
          {20, 125, "FOR MORE INFORMATION PLEASE"},
          {20, 135, "REFER TO README.TXT FILE."},
          {20, 155, "HAVE FUN!"}}},
    }};
    return table;
}

// Blanks stand in for the arrow towards a page that does not exist, so the width never changes.
std::string page_indicator(int page) {
    // Page 1 gives "  1 >", page 4 "< 4 >" and page 7 "< 7  ", five characters in each case; a
    // two-digit page would break that.
    return std::string(page == 1 ? "  " : "< ") + std::to_string(page) + (page == page_count ? "  " : " >");
}

// Page 1 loads nothing of its own: it shares page 2's picture, already in backdrop_image.
void load_page_picture(int page) {
    // Going back from page 2 to page 1 leaves INST2 in place. A different picture for page 1 in
    // the table would not show unless this test and the first load in show_instructions changed
    // too.
    if (page >= 2) load_backdrop(pages()[page - 1].picture);
}

}  // namespace

void show_instructions() {
    // Enter still held from the menu would otherwise close the instructions after one frame.
    wait_keys_released({key::enter, key::space});
    int page = 1;
    clear_screen();
    load_backdrop("Graphic/INST2.bgr");
    for (;;) {
        // Right first, so both arrows together leave pages 1 to 6 where they were.
        const int shown = page;
        if (key_down(key::right)) {
            // On page 7 Right cannot move, so there both arrows together end on page 6. The
            // picture is loaded again even when the number stays.
            if (page < page_count) ++page;
            load_page_picture(page);
        }
        if (key_down(key::left)) {
            if (page > 1) --page;
            load_page_picture(page);
        }
        // Compared with the page at the start of the pass, so an arrow at either end, or two
        // arrows that cancel out, makes no sound.
        if (page != shown) raise_cue(Cue::menu_move);
        // One press turns one page, however long it is held. The wait stands before the drawing,
        // so the new page's text appears once both arrows are let go.
        wait_keys_released({key::left, key::right});
        // The opaque picture covers the text drawn in the pass before, so the page needs no
        // clearing here.
        draw_image(0, 0, backdrop_image.data(), DrawMode::opaque);
        for (const TextLine& line : pages()[page - 1].lines) draw_text(line.x, line.y, line.text);
        draw_text(283, 192, page_indicator(page));
        present_frame();
        // Leaves with Escape or Enter still held; the menu waits for Enter's release.
        if (key_down(key::escape) || key_down(key::enter)) break;
    }
    raise_cue(Cue::menu_select);
    clear_screen();
    // backdrop_image still holds an instruction picture at this point, so the menu's is put back
    // before returning.
    load_backdrop("Graphic/MMENU.bgr");
}
