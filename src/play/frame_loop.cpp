// SPDX-License-Identifier: MIT
#include "play/frame_loop.h"

#include <string>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/collisions.h"
#include "play/enemies.h"
#include "play/food.h"
#include "play/hero.h"
#include "play/scenery.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_kinds.h"

namespace {

// Drives play one frame at a time: it advances the shared animation counters, updates and draws
// the stage, then reports whether play goes on, the hero must respawn, the stage is done, the
// player wants out or the game is over. The counters must move first, because the drawing and the
// enemies read their phases. Moving and drawing are not separate passes, so the order of calls in
// a frame sets both what covers what and which positions each test sees.
constexpr std::int32_t full_detail = 1;
constexpr std::int32_t clear_timer_last = 200;  // the stage ends when the counter passes it
constexpr std::int32_t cleared_points = 300;
constexpr std::int32_t finished_points = 500;
constexpr std::int32_t stage_after_last = 7;

// Each stage ticks its half step and its enemies' walk phase on its own counter.
std::int32_t stage_tick() {
    switch (stage_kind(play.stage).clock) {
    case StageClock::every14:
        return counters.anim_tick;
    case StageClock::every12:
        return counters.anim_tick12;
    case StageClock::every10:
        break;
    }
    return counters.anim_tick10;
}


}  // namespace

void new_game() {
    play.respawn_due = 0;
    play.stage = start_stage;  // 1 unless a practice stage was chosen
    play.lives = 3;
    play.score = 0;
}

void advance_counters() {
    AnimCounters& c = counters;
    // Runs 1 to 14 and back to 1; a starting 0 also becomes 1. Each phase below moves on one
    // chosen tick, so once per round of its counter.
    c.anim_tick = c.anim_tick % 14 + 1;
    c.anim_tick12 = c.anim_tick12 % 12 + 1;
    c.anim_tick10 = c.anim_tick10 % 10 + 1;
    // Swaps 1 and 2, and turns a starting 0 into 1. It must come before enemies_step, which reads
    // the new value.
    if (stage_tick() == 7) c.half_step = (c.half_step & 1) + 1;
    if (c.anim_tick == 10) c.wobble_phase = (c.wobble_phase & 1) + 1;
    // Slowed enemies animate only on frames whose half step is 1 after its own update.
    const bool enemies_step = stage_tables.slow_enemies != 1 || c.half_step == 1;
    // On the stage's own clock the half step flips on this same tick, so slowed enemies change
    // phase every second round: every 28 frames instead of 14 on the 14-tick clock.
    if (enemies_step && c.anim_tick == 7) c.walk_phase = advance_phase(c.walk_phase);
    if (enemies_step && c.anim_tick12 == 7) c.walk_phase_b = advance_phase(c.walk_phase_b);
    if (enemies_step && c.anim_tick10 == 7) c.walk_phase_c = advance_phase(c.walk_phase_c);
    if (c.anim_tick10 == 7) c.hero_walk_phase = advance_phase(c.hero_walk_phase);
    if (c.anim_tick == 5) c.aux_phase = advance_phase(c.aux_phase);
    if (c.anim_tick == 7) c.bob_phase_3 = advance_phase(c.bob_phase_3);
    if (c.anim_tick == 11) c.bob_phase = advance_phase(c.bob_phase);
    // The bob phases keep a 0 (no offset) until their first advance.
    for (std::int32_t* phase : {&c.wobble_phase, &c.walk_phase, &c.walk_phase_b, &c.walk_phase_c,
                                &c.half_step, &c.hero_walk_phase}) {
        if (*phase == 0) *phase = 1;
    }
}

void update_and_draw() {
    const StageTables& t = stage_tables;
    const bool full = settings.detail_level == full_detail;
    set_pages(1, 0);
    clear_screen();
    // The collision pass tests where the previous frame left and drew the bodies.
    if (t.food_eaten < t.food_count) {
        catch_bonus();
        touch_enemies();
    }
    if (full) draw_layers();
    if (full && stage_kind(play.stage).liquid != Liquid::none) update_liquid();
    if (full) draw_back_decorations();
    draw_tiles();
    update_food();
    update_enemies();
    update_bonus();
    if (t.game_over == 0) update_hero();
    draw_pods();
    if (full) draw_front_decorations();
    update_particles();
    // Last, so the dying hero is drawn over everything else. It does nothing while the hero is
    // alive.
    update_death();
}

// Moves the text 10 px left for each digit past the third, up to six digits: 999 starts at 225,
// 1000 at 215, 12345 at 205 and 100000 at 195.
std::int32_t score_text_x(std::int32_t score) {
    std::int32_t shift = 0;
    if (score > 999) shift = 10;
    if (score > 9999) shift = 20;
    if (score > 99999) shift = 30;
    return 225 - shift;
}

void draw_status_line() {
    draw_text(1, 1, "STAGE: " + std::to_string(play.stage));
    draw_text(110, 1, "LIVES: " + std::to_string(play.lives));
    draw_text(score_text_x(play.score), 1, "SCORE: " + std::to_string(play.score));
}

bool step_frame() {
    StageTables& t = stage_tables;
    advance_counters();
    update_and_draw();
    // Leaves before the clear timer moves, so a frame that ends in a respawn does not count
    // towards the stage's end.
    if (play.respawn_due == 1) return false;
    if (t.food_eaten == t.food_count) t.clear_timer += 1;
    return true;
}

PlayOutcome play_frame() {
    const StageTables& t = stage_tables;
    // The reloaded stage is first shown by the next frame.
    if (!step_frame()) {
        play.respawn_due = 0;
        return PlayOutcome::respawn;
    }
    draw_status_line();
    // Tested before end_frame, so a finished stage comes ahead of the game-over check.
    if (t.food_eaten == t.food_count && t.clear_timer > clear_timer_last) return PlayOutcome::stage_cleared;
    return end_frame();
}

PlayOutcome end_frame() {
    const StageTables& t = stage_tables;
    // Escape is ignored once all food is eaten. Before that it comes ahead of game over if both
    // fall in one frame.
    if (key_down(key::escape) && t.food_eaten < t.food_count) return PlayOutcome::quit_asked;
    return after_question();
}

PlayOutcome after_question() {
    if (stage_tables.game_over == 1) return PlayOutcome::game_over;
    return PlayOutcome::running;
}

StageEnd end_stage() {
    if (stage_tables.stage_cleared == 1) play.score += cleared_points;
    play.stage += 1;
    // The stage number has already moved on, so 7 means stage 6 was just finished. Clearing it
    // pays 300 + 500 = 800 points, skipping it 500.
    if (play.stage == stage_after_last) {
        play.score += finished_points;
        return StageEnd::ending;
    }
    return StageEnd::next_stage;
}
