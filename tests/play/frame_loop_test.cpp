// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/video.h"
#include "play/frame_loop.h"
#include "play/play_fixture.h"
#include "screens/play_messages.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

// Checks the animation counters, the status line and the whole frame loop with its exits. Counter
// tests call advance_counters alone, while loop tests run scripted keys against a simulated
// display and measure time in retraces. Play itself only reports an outcome; the waits, the quit
// question and the end of a stage are separate calls, which the tests make in the order the shell
// would. Shown frames are read from page 0.
class CountersTest : public PlayTest {};

TEST_F(CountersTest, FirstFramesFromZero) {
    advance_counters();
    EXPECT_EQ(counters, (AnimCounters{.anim_tick = 1, .anim_tick12 = 1, .anim_tick10 = 1, .half_step = 1,
                                      .wobble_phase = 1, .walk_phase = 1, .walk_phase_b = 1, .walk_phase_c = 1,
                                      .hero_walk_phase = 1, .aux_phase = 0, .bob_phase_3 = 0, .bob_phase = 0}));
    // The ticks count from 1 up to 14, 12 and 10 and start over, so at frame 11 only anim_tick10
    // has wrapped to 1.
    for (int frame = 2; frame <= 11; ++frame) advance_counters();
    // Frame 5 advanced aux_phase, 7 half_step, walk_phase, walk_phase_b, walk_phase_c,
    // hero_walk_phase and bob_phase_3, 10 wobble_phase, 11 bob_phase.
    EXPECT_EQ(counters, (AnimCounters{.anim_tick = 11, .anim_tick12 = 11, .anim_tick10 = 1, .half_step = 2,
                                      .wobble_phase = 2, .walk_phase = 2, .walk_phase_b = 2, .walk_phase_c = 2,
                                      .hero_walk_phase = 2, .aux_phase = 1, .bob_phase_3 = 1, .bob_phase = 1}));
}

TEST_F(CountersTest, EachCounterRunsOnItsOwnCycle) {
    // Each tick starts on the last step of its cycle, so 840 frames cover whole cycles for all
    // three and end on the same step.
    counters = {.anim_tick = 14, .anim_tick12 = 12, .anim_tick10 = 10, .half_step = 1, .wobble_phase = 1,
                .walk_phase = 1, .walk_phase_b = 1, .walk_phase_c = 1, .hero_walk_phase = 1, .bob_phase = 1};
    int walk = 0, walk_b = 0, walk_c = 0, hero_walk = 0, bob = 0;
    for (int frame = 1; frame <= 840; ++frame) {
        const AnimCounters before = counters;
        advance_counters();
        // A comparison adds 1 for each frame in which the phase changed.
        walk += counters.walk_phase != before.walk_phase;
        walk_b += counters.walk_phase_b != before.walk_phase_b;
        walk_c += counters.walk_phase_c != before.walk_phase_c;
        hero_walk += counters.hero_walk_phase != before.hero_walk_phase;
        bob += counters.bob_phase != before.bob_phase;
        ASSERT_GE(counters.walk_phase, 1);
        ASSERT_LE(counters.walk_phase, 4);
    }
    // 840 frames: 60 cycles of 14, 70 of 12, 84 of 10.
    EXPECT_EQ(walk, 60);
    EXPECT_EQ(walk_b, 70);
    EXPECT_EQ(walk_c, 84);
    EXPECT_EQ(hero_walk, 84);
    EXPECT_EQ(bob, 60);
    EXPECT_EQ(counters.anim_tick, 14);
    // The phase has four values, so 60 advances are 15 full rounds and lead back to the 1 it
    // started from.
    EXPECT_EQ(counters.walk_phase, 1);
}

TEST_F(CountersTest, SlowEnemiesAnimateAtHalfRate) {
    // Unslowed, 840 frames advance walk_phase 60 times, walk_phase_b 70 and walk_phase_c 84.
    const std::array<int, 3> full = {60, 70, 84};
    for (const int stage : {1, 3, 5}) {
        SCOPED_TRACE(testing::Message() << "stage " << stage);
        play.stage = stage;
        stage_tables.slow_enemies = 1;
        counters = {.anim_tick = 14, .anim_tick12 = 12, .anim_tick10 = 10, .half_step = 2, .wobble_phase = 1,
                    .walk_phase = 1, .walk_phase_b = 1, .walk_phase_c = 1, .hero_walk_phase = 1};
        std::array<int, 3> advances{};
        int hero_walk = 0;
        for (int frame = 1; frame <= 840; ++frame) {
            const AnimCounters before = counters;
            advance_counters();
            advances[0] += counters.walk_phase != before.walk_phase;
            advances[1] += counters.walk_phase_b != before.walk_phase_b;
            advances[2] += counters.walk_phase_c != before.walk_phase_c;
            hero_walk += counters.hero_walk_phase != before.hero_walk_phase;
        }
        // The slowdown is for enemies: the hero's phase keeps its full 84 advances.
        EXPECT_EQ(hero_walk, 84);
        // The stage's own phase advances every other time, since its half step toggles on
        // the same tick; the others only where the half step happens to be 1.
        const int own = (stage - 1) / 2;
        // Stages 1, 3 and 5 own index 0, 1 and 2, and their phases make 30, 35 and 42 advances.
        // The other two depend on how their tick falls against the half step, so they are only
        // bounded.
        for (int i = 0; i < 3; ++i) {
            if (i == own) {
                EXPECT_EQ(advances[i], full[i] / 2);
            } else {
                EXPECT_LT(advances[i], full[i]) << "phase " << i;
                EXPECT_GT(advances[i], 0) << "phase " << i;
            }
        }
    }
}

TEST(ScoreTextTest, MovesLeftForEachDigitPastTheFourth) {
    // Each pair of scores marks the two ends of a digit count: up to 999 the text stays at 225,
    // then every further digit moves it 10 px left.
    for (const auto& [score, x] : {std::pair{0, 225}, {999, 225}, {1000, 215}, {9999, 215}, {10000, 205},
                                  {99999, 205}, {100000, 195}}) {
        EXPECT_EQ(score_text_x(score), x) << "score " << score;
    }
}

class FrameLoopTest : public PlayTest {};

TEST_F(FrameLoopTest, StatusLineShowsStageLivesAndScore) {
    play.score = 12345;
    play.lives = 2;
    ASSERT_EQ(play_shown_frame(), PlayOutcome::running);
    // "SCORE: 12345" starts at 205; "LIVES: 2" ends 8 glyphs of 6 px after 110.
    EXPECT_EQ(pixel_at(0, 205, 1), glyph_colour);
    EXPECT_EQ(pixel_at(0, 204, 1), 0);
    EXPECT_EQ(pixel_at(0, 110, 1), glyph_colour);
    EXPECT_EQ(pixel_at(0, 1, 1), glyph_colour);
    EXPECT_EQ(pixel_at(0, 158, 1), 0);
    // The eighth and last glyph of the lives text starts at 110 + 7 * 6 = 152, and 158 is the
    // first column after it.
    EXPECT_EQ(pixel_at(0, 152, 1), glyph_colour);
}

TEST_F(FrameLoopTest, ShowsEachFrameOnceInNormalAndTwiceInSlow) {
    struct Case {
        int speed, no_sleep;
        int retraces, slept_ms;
    };
    // Ten frames take ten retraces at speed 1 and twenty at speed 2, while the sleep is 2 ms a
    // frame at either speed. Speed 2 with sleep thus comes to 20 / 60 + 0.02 seconds.
    for (const Case& c : {Case{1, 0, 10, 20}, Case{2, 0, 20, 20}, Case{1, 1, 10, 0}, Case{2, 1, 20, 0}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " no_sleep " << c.no_sleep);
        // Puts the retrace count and clock back to zero, so each case measures its own ten frames.
        reset_platform();
        settings.game_speed = c.speed;
        settings.no_sleep_flag = c.no_sleep;
        set_no_sleep(c.no_sleep != 0);
        for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(play_shown_frame(), PlayOutcome::running);
        EXPECT_EQ(retrace_count(), c.retraces);
        EXPECT_NEAR(timer_seconds(), c.retraces / 60.0 + c.slept_ms / 1000.0, 1e-9);
    }
}

// Frames until play reports something other than running; the frame that reports it counts.
int frames_until(PlayOutcome expected) {
    // Starting at 1 counts the call that ends the loop. After 1000 frames it gives up, and the
    // outcome check then fails instead of the test hanging.
    int frames = 1;
    PlayOutcome outcome = PlayOutcome::running;
    while ((outcome = play_shown_frame()) == PlayOutcome::running && frames < 1000) ++frames;
    EXPECT_EQ(outcome, expected) << "frame " << frames;
    return frames;
}

// The last frame is drawn and left to the stage's wait, which Enter held ends after one
// retrace; stage 6 then ends the game.
TEST_F(FrameLoopTest, LastItemEatenEndsTheStage180FramesLater) {
    play.stage = 6;
    stage_tables.food[1] = ObjectRecord{.x = 107, .y = 59, .active = 1, .kind = 1};
    set_script("0 ENTER+ESC+Y\n");  // Escape is not heard while the stage is being cleared
    // One frame eats the item and 180 follow. Together with the 121 of the skip bonus, this fits a
    // timer that rises by one a frame from 20 or 79 up to 200.
    EXPECT_EQ(frames_until(PlayOutcome::stage_cleared), 181);
    EXPECT_EQ(retrace_count(), 180) << "play never waits: the wait is the shell's";
    show_stage_end();
    EXPECT_EQ(retrace_count(), 181);
    EXPECT_EQ(end_stage(), StageEnd::ending);
    // The item gives 15, the cleared stage 300 and finishing stage 6 another 500.
    EXPECT_EQ(play.score, 15 + 300 + 500);
    EXPECT_EQ(play.stage, 7);
    EXPECT_EQ(pixel_at(0, 88 + 12, 87), glyph_colour);  // after the two leading blanks
    EXPECT_NE(pixel_at(0, 88, 87), glyph_colour);
}

TEST_F(FrameLoopTest, SkipBonusEndsTheStage121FramesLaterWithoutTheBonus) {
    play.stage = 6;
    stage_tables.bonus = ObjectRecord{.x = 102, .y = 57, .alive = 1, .kind = 4};
    set_script("0 SPACE\n");
    EXPECT_EQ(frames_until(PlayOutcome::stage_cleared), 122);
    show_stage_end();
    EXPECT_EQ(end_stage(), StageEnd::ending);
    // Only the 500 for finishing stage 6 is paid: with stage_cleared at 0 the 300 is left out, and
    // a caught skip bonus has no points of its own.
    EXPECT_EQ(play.score, 500);
    EXPECT_EQ(stage_tables.stage_cleared, 0);
}

TEST_F(FrameLoopTest, ClearedStageWaitsForAKeyThenLoadsTheNext) {
    stage_tables.food[1] = ObjectRecord{.x = 107, .y = 59, .active = 1, .kind = 1};
    // A script line gives a retrace number and the keys held from then on; a number alone means no
    // keys. Nothing is pressed until 250, so the wait cannot end early.
    set_script("0\n250 UP\n");
    EXPECT_EQ(frames_until(PlayOutcome::stage_cleared), 181);
    EXPECT_EQ(retrace_count(), 180);
    // 180 frames shown, then the wait until Up at retrace 250; the frame is not shown yet.
    show_stage_end();
    EXPECT_EQ(retrace_count(), 250);
    // This must come between the wait and end_frame: it pays the bonus and moves on to stage 2,
    // and only then is the pending frame finished and shown, as retrace 251.
    ASSERT_EQ(end_stage(), StageEnd::next_stage);
    EXPECT_EQ(play.stage, 2);
    EXPECT_EQ(play.score, 315);
    // Once the stage is loaded, the rest of the frame shows it.
    EXPECT_EQ(end_frame(), PlayOutcome::running);
    show_play_frame();
    EXPECT_EQ(retrace_count(), 251);
}

TEST_F(FrameLoopTest, QuitQuestionGoesOnWithNAndEndsWithY) {
    set_script("0 ESC\n5 N\n6\n");
    ASSERT_EQ(play_frame(), PlayOutcome::quit_asked);
    EXPECT_EQ(retrace_count(), 0) << "play never waits: the question is the shell's";
    // The question uses up retraces until N is down at 5. The answer is no, so after_question lets
    // the interrupted frame go on.
    EXPECT_FALSE(ask_to_quit());
    EXPECT_EQ(after_question(), PlayOutcome::running);
    show_play_frame();
    EXPECT_EQ(retrace_count(), 6);  // five frames of the question, then this frame's own
    EXPECT_EQ(pixel_at(0, 78, 87), glyph_colour);
    // Script times are absolute and the count already stands at 6, so Escape is down at once and Y
    // ends the question at 9.
    set_script("6 ESC\n9 Y\n");
    ASSERT_EQ(play_frame(), PlayOutcome::quit_asked);
    EXPECT_TRUE(ask_to_quit());
    EXPECT_EQ(retrace_count(), 9);
}

TEST_F(FrameLoopTest, NewGameResetsOnlyTheGame) {
    // The first three fields and respawn_due start away from their new-game values, so the
    // comparison shows them being reset while screenshot_number keeps its 7.
    play = PlayState{.stage = 4, .lives = 0, .score = 999, .screenshot_number = 7, .respawn_due = 1};
    new_game();
    EXPECT_EQ(play, (PlayState{.stage = 1, .lives = 3, .score = 0, .screenshot_number = 7, .respawn_due = 0}));
}

}  // namespace
