// SPDX-License-Identifier: MIT
// The high-score file: its eight lines loaded, their scores read and every line drawn.
#include <cstddef>
#include <cstdint>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "fuzz_support.h"
#include "platform/runtime.h"
#include "screens/high_score_entry.h"
#include "screens/high_scores.h"

// Globals outlive a single input, so the font is loaded only while its file name is still empty,
// whereas the platform state and the table's bytes are set anew each time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    if (font_sprites.file_name.empty()) {
        font_sprites.file_name = "PFONT1.FNT";
        load_sprite_set(font_sprites);
    }
    reset_platform();
    use_input(base_path + high_score_file, as_text(data, size));
    const HighScoreTable table = load_high_scores();
    for (const std::string& line : table) {
        // The score is discarded: parsing arbitrary text without crashing is the whole test.
        score_of_line(line);
        draw_text(101, 60, line);
        draw_text(centre_text, 150, line);
    }
    return 0;
}
