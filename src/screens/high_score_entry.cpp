// SPDX-License-Identifier: MIT
#include "screens/high_score_entry.h"

#include <array>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "assets/sprite_set.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"
#include "screens/high_scores.h"
#include "screens/menu_backdrop.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"

namespace {

constexpr const char* alphabet_file = "data/alphabet.DAT";
constexpr int places = 4;
constexpr int max_name_entries = 8;
constexpr int grid_columns = 10;
constexpr int grid_rows = 6;
constexpr int last_row_cells = 2;  // delete and finish
constexpr int delete_entry = 51;
constexpr int finish_entry = 52;
constexpr int box_frame_index = 96;  // the glyph set's frame after the 95 characters
constexpr int blink_period_frames = 10;
constexpr int blink_step_tick = 3;
constexpr int underscore_phase = 3;

// Scores by place, 1-4 (index 0 unused).
using PlaceScores = std::array<std::int32_t, places + 1>;

// True on Y, false on N. A Y still held from the quit question has to be let go first.
bool ask_for_high_score() {
    clear_screen();
    load_backdrop("Graphic/INST1.bgr");
    play_music(Music::high_score);
    wait_keys_released({key::y});
    for (;;) {
        draw_backdrop();
        draw_text(60, 93, "ENTER HIGHSCORE(Y/N)?");
        if (key_down(key::n)) return false;
        present_frame();
        if (key_down(key::y)) return true;
    }
}

// Moves places p to 3 down by one, from the bottom up; the old fourth place is dropped.
void insert_at(HighScoreTable& table, PlaceScores& scores, int place, const std::string& name,
               std::int32_t score) {
    for (int k = places - 1; k >= place; --k) {
        table[k] = table[k - 1];  // name k + 1 takes name k
        scores[k + 1] = scores[k];
    }
    table[place - 1] = name;
    scores[place] = score;
    for (int p = 1; p <= places; ++p) table[p + places - 1] = std::to_string(scores[p]);
}

void move_cursor(NameEntry& e) {
    // Each arrow on its own: several held at once all act.
    if (key_down(key::up) || key_down(key::down) || key_down(key::right) || key_down(key::left)) {
        raise_cue(Cue::name_key);
    }
    if (key_down(key::up)) e.row -= 1;
    if (key_down(key::down)) e.row += 1;
    if (key_down(key::right)) e.column += 1;
    if (key_down(key::left)) e.column -= 1;
    if (e.column < 1) e.column = grid_columns;
    if (e.column > grid_columns) e.column = 1;
    if (e.row < 1) e.row = grid_rows;
    if (e.row > grid_rows) e.row = 1;
    if (e.row == grid_rows && e.column > last_row_cells) e.column = 1;
}

std::string name_of(const NameEntry& e) {
    std::string name;
    for (int slot = 1; slot <= max_name_entries; ++slot) name += e.slots[slot];
    return name;
}

// Enter acts on the cell selected at the end of the previous frame. True on finish.
bool act_on_selected(NameEntry& e) {
    assert(e.selected >= 0 && e.selected <= finish_entry);
    if (e.selected < delete_entry) {
        // A full name takes no more letters: only the key is heard.
        if (e.count < max_name_entries) {
            e.count += 1;
            e.slots[e.count] = e.alphabet[e.selected];
            raise_cue(Cue::name_letter);
        } else {
            raise_cue(Cue::name_key);
        }
    } else if (e.selected == delete_entry) {
        raise_cue(Cue::name_delete);
        e.slots[e.count].clear();
        if (e.count > 0) e.count -= 1;
    } else {
        std::string name = name_of(e);
        if (name.empty()) name = "UNKNOWN";
        e.name = name;
        e.finishing = true;
        return true;
    }
    return false;
}

void draw_name_entry(const NameEntry& e) {
    draw_image(14 * e.column + 72, 13 * e.row + 88, frame_image(font_sprites, box_frame_index),
               DrawMode::transparent);
    for (int k = 1; k <= grid_rows; ++k) {
        for (int j = 1; j <= grid_columns && 10 * (k - 1) + j <= finish_entry; ++j) {
            draw_text(14 * j + 76, 13 * k + 90, e.alphabet[10 * (k - 1) + j]);
        }
    }
    const char* mark = e.blink_phase == underscore_phase ? "_" : "@";
    draw_text(20, 51, "PLEASE INPUT YOUR NAME FOR THE ");
    draw_text(40, 61, "HIGHSCORE AND CLICK ON OK");
    draw_text(75, 78, "YOUR NAME:" + name_of(e) + mark);
}

}  // namespace

std::int32_t score_of_line(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    double sign = 1.0;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
        if (line[i] == '-') sign = -1.0;
        ++i;
    }
    double value = 0.0;
    bool digits = false;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        value = value * 10.0 + (line[i] - '0');
        digits = true;
    }
    if (i < line.size() && line[i] == '.') {
        double scale = 0.1;
        for (++i; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
            value += (line[i] - '0') * scale;
            scale /= 10.0;
            digits = true;
        }
    }
    if (!digits) return 0;
    // The file is outside input: a number past the 32-bit range counts as the nearest end.
    const double limit_low = std::numeric_limits<std::int32_t>::min();
    const double limit_high = std::numeric_limits<std::int32_t>::max();
    value *= sign;
    if (value <= limit_low) return std::numeric_limits<std::int32_t>::min();
    if (value >= limit_high) return std::numeric_limits<std::int32_t>::max();
    return round_half_even(value);
}

NameEntry open_name_entry() {
    clear_screen();
    load_backdrop("Graphic/INST1.bgr");
    NameEntry entry;
    // Without its letters the grid would be blank: the file must be there.
    Result<std::vector<std::uint8_t>> letters = read_file_bytes(base_path + alphabet_file);
    if (!letters) end_program_failed(letters.error());
    TextReader file{std::move(letters).value(), 0};
    for (int n = 1; n <= finish_entry; ++n) entry.alphabet[n] = read_text_field(file);
    return entry;
}

bool run_name_entry_frame(NameEntry& e) {
    // Finish leaves once Enter is let go: until then a frame is one bare retrace.
    if (e.finishing) {
        if (!key_down(key::enter)) return true;
        wait_retrace();
        return false;
    }
    if (!e.releasing) {
        draw_backdrop();
        e.blink_tick = e.blink_tick % blink_period_frames + 1;
        if (e.blink_tick == blink_step_tick) e.blink_phase = e.blink_phase % 3 + 1;
        move_cursor(e);
        if (key_down(key::enter) && act_on_selected(e)) return run_name_entry_frame(e);
    }
    // Every press acts once: while any key of the screen is held, a frame is one bare
    // retrace, and the screen is drawn again once all are let go.
    e.releasing = any_key_down({key::up, key::down, key::left, key::right, key::enter});
    if (e.releasing) {
        wait_retrace();
        return false;
    }
    e.selected = 10 * (e.row - 1) + e.column;
    draw_name_entry(e);
    present_frame();
    return false;
}

std::string enter_name() {
    NameEntry entry = open_name_entry();
    wait_keys_released({key::enter});
    while (!run_name_entry_frame(entry)) {
    }
    return entry.name;
}

namespace {

PlaceScores scores_of(const HighScoreTable& table) {
    PlaceScores scores{};
    for (int p = 1; p <= places; ++p) scores[p] = score_of_line(table[p + places - 1]);
    return scores;
}

// Strictly lower: an equal score goes below the one already there. 0 when it is no place.
int place_of(const PlaceScores& scores, std::int32_t score) {
    if (score <= scores[places]) return 0;
    int place = 1;
    while (scores[place] >= score) ++place;
    return place;
}

}  // namespace

std::string unsaved_notice(FailureKind kind) {
    switch (kind) {
    case FailureKind::read_only:
        return "NOT SAVED: SCORE FILE READ-ONLY";
    case FailureKind::folder:
        return "NOT SAVED: FOLDER NOT WRITABLE";
    case FailureKind::no_space:
        return "NOT SAVED: THE DISK IS FULL";
    case FailureKind::no_save_folder:
        return "NOT SAVED: NO FOLDER TO SAVE IN";
    case FailureKind::busy:
        return "NOT SAVED: ANOTHER GAME SAVING";
    default:
        return "NOT SAVED: CANNOT WRITE THE FILE";
    }
}

namespace {

// A retrace's worth of waiting between frames: the window stays alive while another game's
// slow disk holds the lock, and a run without a display does not race through frames.
constexpr int lock_wait_per_frame_ms = 15;

// The entry into the table as the file holds it now; the caller holds the save lock.
Result<SaveOutcome> merge_entry(const std::string& name, std::int32_t score) {
    Result<HighScoreTable> table = read_high_scores();
    if (!table) return table.failed();
    HighScoreTable fresh = std::move(table).value();
    PlaceScores scores = scores_of(fresh);
    const int place = place_of(scores, score);
    if (place == 0) return SaveOutcome::outranked;
    insert_at(fresh, scores, place, name, score);
    if (Result<void> saved = save_high_scores(fresh); !saved) return saved.failed();
    return SaveOutcome::saved;
}

}  // namespace

Result<SaveOutcome> commit_high_score(const std::string& name, std::int32_t score,
                                      const std::function<void()>& while_waiting) {
    // Another game may have saved since this one read the table: the entry goes into the
    // table as it is now, read, changed and written under the lock.
    if (high_scores_in_memory.used) return merge_entry(name, score);
    const std::string file = base_path + high_score_file;
    // However long another game holds the lock, the entry is not given up: frames go on
    // between tries, and when the program ends meanwhile the wait goes on without them.
    Result<SaveLock> lock = lock_for_update(file, lock_wait_per_frame_ms);
    while (!lock && lock.kind() == FailureKind::busy) {
        try {
            while_waiting();
        } catch (const ProgramEnd&) {
            if (const Result<SaveLock> last = lock_for_update(file, -1); last) {
                if (const Result<SaveOutcome> kept = merge_entry(name, score); !kept) {
                    report_problem("the high-score table was not saved: " + kept.error());
                }
            }
            throw;
        }
        lock = lock_for_update(file, lock_wait_per_frame_ms);
    }
    if (!lock) return lock.failed();
    return merge_entry(name, score);
}

std::string enter_high_score() {
    const std::int32_t score = play.score;
    if (place_of(scores_of(load_high_scores()), score) == 0) return {};
    if (!ask_for_high_score()) return {};
    const std::string name = enter_name();
    // A save that fails keeps the old file whole; the table below shows what it holds, with a
    // line saying why the new score is not there.
    SavingScreen saving;
    const Result<SaveOutcome> saved = commit_high_score(name, score, [&saving] { show_saving_frame(saving); });
    if (saved && saved.value() == SaveOutcome::saved) {
        raise_cue(Cue::high_score_saved);
        show_high_scores();
        return name;
    }
    if (saved) {
        report_problem("the high-score table was not changed: games saved meanwhile hold four better scores");
        show_high_scores("NOT KEPT: BETTER SCORES CAME IN");
        return name;
    }
    report_problem("the high-score table was not saved: " + saved.error());
    show_high_scores(unsaved_notice(saved.kind()));
    return name;
}
