// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/video.h"
#include "play/collisions.h"
#include "play/frame_loop.h"
#include "play/play_fixture.h"
#include "screens/play_messages.h"
#include "stage/game_state.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

struct TouchCase {
    const char* name;
    std::vector<std::string> image1;
    int x1, y1;
    std::vector<std::string> image2;  // at (10, 20)
    // The colour of the pixel of image2 where the first touch is found, or 0 when no opaque pixels
    // meet.
    int expected;
};

class ImagesTouchTest : public ::testing::TestWithParam<TouchCase> {};

// The second image stays at (10, 20) while the first moves around it, so each case is read as an
// offset from that point.
TEST_P(ImagesTouchTest, TouchIsDecidedOnOpaquePixels) {
    const TouchCase& c = GetParam();
    const Image a = image_from_rows(c.image1);
    const Image b = image_from_rows(c.image2);
    EXPECT_EQ(images_touch(c.x1, c.y1, a.data(), 10, 20, b.data()), c.expected);
}

const std::vector<std::string> block = {"11", "11"};
// Nine different colours show which pixel was found: a block at (11, 21) starts one column and one
// row in, so it gives 5.
const std::vector<std::string> colours = {"123", "456", "789"};

// The last case fixes the search order: with the top left pixel clear, going along the rows finds
// 3 first, while going down the columns would find 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImagesTouchTest,
    ::testing::Values(TouchCase{"same_place", block, 10, 20, colours, 1},
                      TouchCase{"overlap_inside", block, 11, 21, colours, 5},
                      TouchCase{"first_found_row_by_row", {"1111", "1111"}, 8, 21, colours, 4},
                      TouchCase{"last_column_of_image2", block, 12, 22, colours, 9},
                      TouchCase{"right_of_image2", block, 13, 20, colours, 0},
                      TouchCase{"below_image2", block, 10, 23, colours, 0},
                      TouchCase{"one_column_left_in", block, 9, 20, colours, 1},
                      TouchCase{"wholly_left", block, 8, 20, colours, 0},
                      TouchCase{"one_row_above_in", block, 10, 19, colours, 1},
                      TouchCase{"wholly_above", block, 10, 18, colours, 0},
                      TouchCase{"covers_image2", {"11111", "11111", "11111", "11111", "11111"}, 9, 19, colours, 1},
                      TouchCase{"overlapping_boxes_clear_pixels_apart", {"1.", ".1"}, 10, 20, {".3", "4."}, 0},
                      TouchCase{"transparent_corner_skipped", {".1", "11"}, 10, 20, {"23", "45"}, 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class CollisionTest : public PlayTest {
protected:
    // A reference, so assigning a whole record to hero replaces the player in stage_tables.
    ObjectRecord& hero = stage_tables.player;

    // The enemy takes the hero's current y, so the hero must be put on its row before this is
    // called. Fields not listed in the record get their defaults.
    void place_enemy(int slot, float x, int state) {
        stage_tables.enemies[slot] =
            ObjectRecord{.x = x, .y = hero.y, .active = 1, .frame = 1, .kind = 1, .state = state};
    }
};

TEST_F(CollisionTest, WalkingOrFallingEnemyKillsAWalkingOrFallingHero) {
    struct Case {
        int hero_state;
        int enemy_state;
        bool kills;
    };
    for (const Case& c : {Case{2, 2, true}, Case{4, 2, true}, Case{2, 4, true}, Case{3, 2, false},
                         Case{1, 2, false}, Case{2, 6, false}, Case{2, 3, false}, Case{2, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "hero " << c.hero_state << " enemy " << c.enemy_state);
        // A kill moves the hero and takes a life, so every case sets its state, place and lives
        // afresh.
        hero.alive = 1;
        hero.state = c.hero_state;
        hero.x = 100;
        hero.y = row_y(1);
        play.lives = 3;
        place_enemy(1, 119.4f, c.enemy_state);  // rounds to 119: one column overlaps
        touch_enemies();
        EXPECT_EQ(hero.alive, c.kills ? 0 : 1);
    }
}

TEST_F(CollisionTest, KillTakesOneLifeAndStartsTheHopOnItsSide) {
    hero.x = 171;
    // The enemies are 9 columns to the right and 11 to the left, both within the 20 columns of an
    // image, yet only one life goes.
    place_enemy(1, 180, 2);
    place_enemy(2, 160, 2);
    touch_enemies();
    EXPECT_EQ(play.lives, 2);
    EXPECT_EQ(hero.alive, 0);
    EXPECT_EQ(hero.facing, 2);
    // The kill itself shifts the hero 18 columns, from 171 to 153, before any frame of the death
    // sequence runs.
    EXPECT_EQ(hero.x, 153.0f);
    EXPECT_EQ(hero.y, row_y(1) - 14.0f);
    EXPECT_EQ(hero.vy, 1.3f);
    EXPECT_EQ(hero.death_timer, 0);

    // The enemies have not moved, but one column decides the side: at 171 the hero ended up facing
    // 2, at 170 it faces 1. The new record also undoes the shift and the death.
    hero = ObjectRecord{.x = 170, .y = row_y(1), .alive = 1, .frame = 1, .state = 2};
    touch_enemies();
    EXPECT_EQ(hero.facing, 1);
}

TEST_F(CollisionTest, NoImageEndsThePassEvenForAnUnusedSlot) {
    place_enemy(1, 300, 2);
    stage_tables.enemies[1].active = 0;
    // Frame 0 means no image. The pass stops at slot 1 and never reaches slot 2, whose enemy
    // stands where it would kill.
    stage_tables.enemies[1].frame = 0;
    place_enemy(2, 100, 2);
    touch_enemies();
    EXPECT_EQ(hero.alive, 1);
    // Slot 1 is still inactive; having an image is enough for the pass to go on to slot 2.
    stage_tables.enemies[1].frame = 1;
    touch_enemies();
    EXPECT_EQ(hero.alive, 0);
}

TEST_F(CollisionTest, NoTouchIsTestedWhileTheStageIsBeingCleared) {
    place_enemy(1, 100, 2);
    // With all food eaten the stage counts as being cleared, so an enemy that would otherwise kill
    // is ignored.
    stage_tables.food_eaten = stage_tables.food_count;
    update_and_draw();
    EXPECT_EQ(hero.alive, 1);
    EXPECT_EQ(play.lives, 3);
}

TEST_F(CollisionTest, DeathSequenceHopsFor150FramesThenRestartsTheStage) {
    hero.facing = 1;
    kill_hero(1);
    // Read after kill_hero, which has already moved the hero to the start of the hop.
    const float x0 = hero.x, y0 = hero.y;
    update_death();
    EXPECT_EQ(hero.x, x0 + 1.4f);
    EXPECT_EQ(hero.vy, 1.3f - 0.04f);
    // The speed is reduced before it is used, so the first step up is 2 x 1.26 = 2.52, not 2.6.
    EXPECT_EQ(hero.y, y0 - 2.0f * (1.3f - 0.04f));
    EXPECT_EQ(hero.frame, 15);
    std::string frames_seen = "15";
    // Starts at 2 because the update above was the first; the loop ends one frame before the
    // sequence does.
    for (int frame = 2; frame <= 149; ++frame) {
        update_death();
        const std::string f = std::to_string(hero.frame);
        // Comparing the last two characters works because all frame numbers here have two digits;
        // only a change is logged, as "update:frame".
        if (frames_seen.substr(frames_seen.size() - 2) != f) {
            frames_seen.append(" ").append(std::to_string(frame)).append(":").append(f);
        }
    }
    // Frame 16 once the timer passes 90, 17 past 170, 18 past 260 (the timer counts in twos).
    EXPECT_EQ(frames_seen, "15 46:16 86:17 131:18");
    EXPECT_EQ(play.respawn_due, 0);
    // The 150th frame raises the respawn and changes nothing else but the hero: no reload.
    PlayRecords expected = save_play_records();
    update_death();
    // The player's record is taken over as it is, so the comparison covers everything else.
    expected.stage_tables.player = stage_tables.player;
    expected.play.respawn_due = 1;
    EXPECT_EQ(save_play_records(), expected);
}

TEST_F(CollisionTest, LastLifeLostEndsInGameOverWithoutARestart) {
    play.lives = 1;
    kill_hero(2);
    EXPECT_EQ(play.lives, 0);
    // With no life left, the end of the sequence sets game_over and leaves respawn_due alone.
    for (int frame = 1; frame <= 150; ++frame) update_death();
    EXPECT_EQ(stage_tables.game_over, 1);
    EXPECT_EQ(play.respawn_due, 0);
}

TEST_F(CollisionTest, TheRestartFrameShowsNothing) {
    kill_hero(1);
    // Two frames from the end: the next one makes the timer 298 and still runs, the one after
    // reaches 300.
    hero.death_timer = 296;
    const auto retraces = retrace_count();
    ASSERT_EQ(play_shown_frame(), PlayOutcome::running);
    EXPECT_EQ(retrace_count(), retraces + 1);
    // The 150th frame of the sequence asks for the stage to be reloaded.
    ASSERT_EQ(play_frame(), PlayOutcome::respawn);
    EXPECT_EQ(retrace_count(), retraces + 1);
    // The outcome has passed the request on, so the flag is already cleared and cannot cause a
    // second restart.
    EXPECT_EQ(play.respawn_due, 0);
    // No status line was drawn on the work page.
    for (int x = 0; x < 320; ++x) ASSERT_NE(pixel_at(1, x, 1), glyph_colour) << "x " << x;
}

TEST_F(CollisionTest, GameOverWaitsForAKeyThenEndsTheGame) {
    play.lives = 1;
    kill_hero(1);
    // ENTER comes at retrace 200, well after play has ended, so only the game over screen can be
    // waiting for it.
    set_script("0\n200 ENTER\n");
    // Starts at 1 to count the last frame, which leaves the loop without reaching the increment:
    // 149 running frames and the final one.
    int frames = 1;
    PlayOutcome outcome = PlayOutcome::running;
    while ((outcome = play_shown_frame()) == PlayOutcome::running) ++frames;
    EXPECT_EQ(frames, 150);
    EXPECT_EQ(outcome, PlayOutcome::game_over);
    // Each running frame takes one retrace and the final one takes none.
    EXPECT_EQ(retrace_count(), 149) << "play never waits: GAME OVER is the shell's";
    show_game_over();
    EXPECT_EQ(retrace_count(), 200);
    EXPECT_EQ(pixel_at(0, 98, 87), glyph_colour);
    // The lives shown during the sequence were already the reduced number.
    EXPECT_EQ(play.lives, 0);
}

}  // namespace
