// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "play/hero.h"
#include "play/play_fixture.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

// Exercises update_hero frame by frame on the fixture's stage: a test writes the hero's record,
// the map, keys or counters, runs updates, then compares the record, pods, camera or drawn pixels
// with values worked out by hand. The tests move between four hero states: 1 on a pod, 2 walking a
// row, 3 in a side shaft, 4 falling between rows. Screen y grows downwards while vy is positive
// upwards, so a falling hero has a negative vy. Tests that loop over cases set the fields they
// depend on again, since the global records carry over between cases.
class HeroTest : public PlayTest {
protected:
    // SetUp assigns a fresh value to stage_tables in place, so this reference to its player record
    // stays valid.
    ObjectRecord& hero = stage_tables.player;

    void frames(int n) {
        for (int i = 0; i < n; ++i) update_hero();
    }
};

TEST_F(HeroTest, WalksByItselfAndTurnsWithTheKeys) {
    counters.hero_walk_phase = 3;
    // x repeats the hero's own float additions one by one, so the rounding matches and exact
    // equality can be asked for.
    float x = hero.x;
    for (int frame = 1; frame <= 5; ++frame) {
        update_hero();
        x = x + 0.8f;
        ASSERT_EQ(hero.x, x) << "frame " << frame;
        EXPECT_EQ(hero.frame, 3);
        // Columns are 32 px wide: at x 100.8, 106.8 rounds to 107 and 107 >> 5 is column 3.
        EXPECT_EQ(hero.column, (static_cast<int>(std::nearbyint(x + 6.0f))) >> 5);
    }
    set_script("0 LEFT\n");
    update_hero();
    EXPECT_EQ(hero.facing, 2);
    EXPECT_EQ(hero.x, x - 0.8f);
    // Left-facing walking frames lie 4 above the right-facing ones, so walk phase 3 shows frame 7.
    EXPECT_EQ(hero.frame, 7);
    // Both arrows together never turn the hero.
    set_script("0 LEFT+RIGHT\n");
    update_hero();
    EXPECT_EQ(hero.facing, 2);
}

struct SupportCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    int facing;
    float x;
    int front_cell;  // the rear foot's cell is empty
    bool falls;
};

class SupportColumnTest : public HeroTest, public ::testing::WithParamInterface<SupportCase> {};

// Facing right from x 40 the rear foot is over column 1 and the front foot over column 2;
// facing left the other way round.
TEST_P(SupportColumnTest, FrontFootHoldsOnlyOverItsCells) {
    const SupportCase& c = GetParam();
    const std::string front = std::to_string(c.front_cell);
    // Only row 1 varies. Facing right with front cell 3 it reads "1.31111111"; facing left the two
    // cells swap places.
    set_map({"1111111111", c.facing == 1 ? "1." + front + "1111111" : "1" + front + ".1111111",
             "1111111111", "1111111111", "1111111111", "1111111111", "1111111111"});
    hero.x = c.x;
    hero.facing = c.facing;
    update_hero();
    EXPECT_EQ(hero.state, c.falls ? 4 : 2);
    const float walked = c.facing == 1 ? c.x + 0.8f : c.x - 0.8f;
    if (c.falls) {
        // The walking step comes first, then the fall pushes the hero 4 px further the way it
        // faces: 40 to 40.8 to 44.8, or 40 to 39.2 to 35.2.
        EXPECT_EQ(hero.x, c.facing == 1 ? walked + 4.0f : walked - 4.0f);
        EXPECT_EQ(hero.frame, 9);
        EXPECT_EQ(hero.vy, -1.0f);
        // While falling, floor_y holds the y of the row being left, here row_y(1).
        EXPECT_EQ(hero.floor_y, 48);
    } else {
        EXPECT_EQ(hero.x, walked);
        EXPECT_EQ(hero.column, c.facing == 1 ? 2 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SupportColumnTest,
    ::testing::Values(SupportCase{"right_over_3", 1, 40, 3, false}, SupportCase{"right_over_4", 1, 40, 4, false},
                      SupportCase{"right_over_8", 1, 40, 8, false}, SupportCase{"right_over_9", 1, 40, 9, false},
                      SupportCase{"right_over_1", 1, 40, 1, true}, SupportCase{"right_over_2", 1, 40, 2, true},
                      SupportCase{"right_over_5", 1, 40, 5, true}, SupportCase{"right_over_7", 1, 40, 7, true},
                      SupportCase{"left_over_5", 2, 40, 5, false}, SupportCase{"left_over_9", 2, 40, 9, false},
                      SupportCase{"left_over_4", 2, 40, 4, true}, SupportCase{"left_over_3", 2, 40, 3, true},
                      SupportCase{"left_over_1", 2, 40, 1, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(HeroTest, FallsOffAnEdgeAndLandsOneRowDownAfter34Frames) {
    set_map({"1111111111", "1.11111111", "1111111111", "1111111111", "1111111111", "1111111111",
             "1111111111"});
    hero.x = 40;
    // This update only starts the fall; the 34 falling frames are counted after it.
    update_hero();
    ASSERT_EQ(hero.state, 4);
    const float x = hero.x;
    for (int frame = 1; frame <= 33; ++frame) {
        update_hero();
        ASSERT_EQ(hero.state, 4) << "frame " << frame;
        EXPECT_EQ(hero.frame, 14);
    }
    // Gravity takes 0.02 off vy before each move, so frame k falls 1 + 0.02k px. After 33 frames
    // that is 44.22 px, y 92.22; the tolerance absorbs float rounding.
    EXPECT_NEAR(hero.y, 48 + 33 + 0.01f * 33 * 34, 1e-3);
    set_script("0 LEFT\n");  // keys are not read on the landing frame
    update_hero();
    EXPECT_EQ(hero.state, 2);
    // Frame 34 brings the sum to only 45.9 of the 47 px, so landing has to set y to the row's
    // exact value.
    EXPECT_EQ(hero.y, row_y(2));
    EXPECT_EQ(hero.x, x);
    EXPECT_EQ(hero.facing, 1);
    EXPECT_EQ(hero.row, 2);
}

TEST_F(HeroTest, LandingOverNoFloorFallsOnWithoutSlowingDown) {
    set_map({"1111111111", "1.11111111", "1.11111111", "1111111111", "1111111111", "1111111111",
             "1111111111"});
    hero.x = 40;
    // One update to leave row 1, then the 34 falling frames.
    frames(35);
    ASSERT_EQ(hero.state, 4);
    EXPECT_EQ(hero.y, row_y(2));
    EXPECT_EQ(hero.floor_y, 95);
    // The missing floor still snaps y to the row but keeps the speed, -1 - 34 * 0.02, so the next
    // row takes 24 frames instead of 34.
    EXPECT_NEAR(hero.vy, -1.68f, 1e-4);
    frames(23);
    EXPECT_EQ(hero.state, 4);
    update_hero();
    EXPECT_EQ(hero.state, 2);
    EXPECT_EQ(hero.y, row_y(3));
}

TEST_F(HeroTest, SideDropsIntoTheShafts) {
    struct Case {
        int facing;
        float x;
        bool drops;
        float shaft_x;
    };
    // The limits apply to x after the 0.8 step: 6.5 ends at 5.7 and drops, 7.0 ends at 6.2 and
    // stays; on the right 286.3 drops and 285.8 stays.
    for (const Case& c : {Case{2, 6.5f, true, -2.0f}, Case{2, 7.0f, false, 0}, Case{1, 285.5f, true, 286.0f},
                         Case{1, 285.0f, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "facing " << c.facing << " x " << c.x);
        hero.state = 2;
        hero.x = c.x;
        hero.y = row_y(1);
        hero.facing = c.facing;
        update_hero();
        if (!c.drops) {
            EXPECT_EQ(hero.state, 2);
            continue;
        }
        // The drop and the first shaft step come in the same frame.
        EXPECT_EQ(hero.state, 3);
        EXPECT_EQ(hero.x, c.shaft_x);
        EXPECT_EQ(hero.vy, -1.02f);
        EXPECT_EQ(hero.y, row_y(1) + 1.02f);
        EXPECT_EQ(hero.frame, 14);
    }
}

TEST_F(HeroTest, PodThrowsTheHeroUpTheShaftAndCatchesItAgain) {
    hero.state = 1;
    hero.x = -2;
    hero.y = 246;
    update_hero();
    EXPECT_EQ(stage_tables.left_pod_level, 1);
    EXPECT_EQ(hero.state, 3);
    EXPECT_EQ(hero.vy, 3.3f - 0.02f);
    float highest = hero.y;
    // The bounce frame already moved the hero, so counting starts at 1. The height after n frames
    // is 3.3n - 0.01n(n + 1): about 270.6 at n 165, and 0 again at n 329.
    int frame = 1;
    // The cap ends the loop if the hero never comes back to the pod; the frame check below then
    // fails.
    while (hero.state == 3 && frame < 1000) {
        update_hero();
        highest = std::min(highest, hero.y);
        ++frame;
    }
    // About 270 px up, past every row, and back on the pod 329 frames after the bounce.
    EXPECT_EQ(frame, 329);
    EXPECT_EQ(hero.state, 1);
    EXPECT_GT(highest, -26.0f);
    EXPECT_LT(highest, -24.0f);
}

TEST_F(HeroTest, FourthBounceOnOnePodKillsUnlessTheOtherPodCameBetween) {
    struct Case {
        const char* pods;
        int left_level;
        int right_level;
        int killed_side;  // 0: alive
    };
    // A bounce raises its own pod's level, up to 3, and clears the other's. In LLLRL the left pod
    // reaches 3, R makes the levels 0 and 1, and the last L leaves 1 and 0.
    for (const Case& c : {Case{"LLL", 3, 0, 0}, Case{"LLLL", 3, 0, 1}, Case{"RRRR", 0, 3, 2},
                         Case{"LLLRL", 1, 0, 0}, Case{"RRRLRRR", 0, 3, 0}}) {
        SCOPED_TRACE(c.pods);
        stage_tables.left_pod_level = 0;
        stage_tables.right_pod_level = 0;
        hero.alive = 1;
        play.lives = 3;
        // Each letter puts the hero straight back on a pod, which skips the long flight between
        // bounces.
        for (const char* p = c.pods; *p != 0 && hero.alive == 1; ++p) {
            hero.state = 1;
            hero.x = *p == 'L' ? -2.0f : 286.0f;
            hero.y = 246;
            update_hero();
        }
        EXPECT_EQ(stage_tables.left_pod_level, c.left_level);
        EXPECT_EQ(stage_tables.right_pod_level, c.right_level);
        EXPECT_EQ(hero.alive, c.killed_side == 0 ? 1 : 0);
        if (c.killed_side != 0) {
            EXPECT_EQ(play.lives, 2);
            // The side number doubles as the expected facing: 1 after the left pod, 2 after the
            // right, both into the field.
            EXPECT_EQ(hero.facing, c.killed_side);
            EXPECT_EQ(hero.y, 246.0f - 14.0f);
        }
    }
}

TEST_F(HeroTest, StepsOntoARowWhileRisingWithTheKeyIntoTheField) {
    struct Case {
        const char* keys;
        float x;
        bool steps;
        // step_x and facing are compared only when steps is true; the other cases leave them 0.
        float step_x;
        int facing;
    };
    for (const Case& c : {Case{"RIGHT", -2, true, 6, 1}, Case{"LEFT", 286, true, 286, 2},
                         Case{"LEFT", -2, false, 0, 0}, Case{"RIGHT", 286, false, 0, 0},
                         Case{"LEFT+RIGHT", -2, false, 0, 0}, Case{"", -2, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.keys << " at x " << c.x);
        set_script(std::string("0 ") + c.keys + "\n");
        hero.state = 3;
        hero.x = c.x;
        hero.y = 150;
        hero.vy = 2.0f;
        // y 148.02 and 146.06 are more than 4 px from row 3's top (141); 144.12 is not.
        frames(2);
        ASSERT_EQ(hero.state, 3);
        update_hero();
        if (c.steps) {
            EXPECT_EQ(hero.state, 2);
            EXPECT_EQ(hero.y, row_y(3));
            EXPECT_EQ(hero.x, c.step_x);
            EXPECT_EQ(hero.facing, c.facing);
        } else {
            EXPECT_EQ(hero.state, 3);
            EXPECT_EQ(hero.x, c.x);
        }
    }
}

TEST_F(HeroTest, NoStepOntoARowOnTheWayDown) {
    set_script("0 RIGHT\n");
    hero.state = 3;
    hero.x = -2;
    hero.y = 139;
    hero.vy = -0.5f;
    // These frames reach y 139.52, 140.06 and 140.62, close to row 3 with the key held into the
    // field, which leaves the downward movement as the reason for not stepping.
    frames(3);
    EXPECT_EQ(hero.state, 3);
}

TEST_F(HeroTest, SteppedOntoARowWithoutFloorAtItsEndWalksToJustPastX30AndFalls) {
    set_map({"1111111111", "1111111111", "1111111111", "..11111111", "1111111111", "1111111111",
             "1111111111"});
    hero.state = 2;
    hero.x = 6;
    hero.y = row_y(3);
    hero.row = 3;
    frames(30);  // x 29.99998: still walking over the empty cells
    ASSERT_EQ(hero.state, 2);
    update_hero();
    EXPECT_EQ(hero.state, 4);
    // Frame 31 walks to 30.8, and the 4 px push of a starting fall makes it 34.8.
    EXPECT_NEAR(hero.x, 34.8f, 1e-4);
}

struct CameraCase {
    int continuous;
    float y;
    int scroll_y;
};

class CameraTest : public HeroTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraTest, FollowsTheHeroFromItsYBeforeTheMove) {
    const CameraCase& c = GetParam();
    settings.scroll_continuous = c.continuous;
    // No case computes 12, so finding it afterwards means the camera did not move.
    stage_tables.scroll_y = 12;
    hero.x = 20;
    hero.y = c.y;
    update_hero();
    // The camera aims at y - 100, held to at most 90: 142 gives 42 and 283 gives 90. Without
    // continuous scrolling, a y of 70 or less leaves it alone.
    EXPECT_EQ(stage_tables.scroll_y, c.scroll_y);
}

// nearest() sends halves to the even neighbour: 88.5 -> 88, 89.5 -> 90, -29.5 -> -30.
INSTANTIATE_TEST_SUITE_P(
    Modes, CameraTest,
    ::testing::Values(CameraCase{0, 142, 42}, CameraCase{0, 188.5f, 88}, CameraCase{0, 189.5f, 90},
                      CameraCase{0, 190, 90}, CameraCase{0, 283, 90}, CameraCase{0, 70.5f, -30},
                      CameraCase{0, 70, 12}, CameraCase{0, -25, 12}, CameraCase{1, 70, -30},
                      CameraCase{1, -25, -125}, CameraCase{1, 190, 90}));

TEST_F(HeroTest, CameraStaysWhileDeadAndOnceCleared) {
    stage_tables.scroll_y = 12;
    hero.alive = 0;
    update_hero();
    EXPECT_EQ(stage_tables.scroll_y, 12);
    hero.alive = 1;
    // Equal counts mean a cleared stage, where the hero no longer walks.
    stage_tables.food_eaten = stage_tables.food_count;
    const float x = hero.x;
    update_hero();
    EXPECT_EQ(stage_tables.scroll_y, 12);
    EXPECT_EQ(hero.x, x);
}

TEST_F(HeroTest, DancesByTheEndOfStageCounterEvenWhileFalling) {
    stage_tables.food_eaten = stage_tables.food_count;
    // From timer 100 to 209 the frame is 27 + (timer - 100) / 10 in whole numbers, held at 35: 119
    // gives 28, 209 gives 35. The other timers here show 13.
    for (const auto& [timer, frame] : {std::pair{20, 13}, {99, 13}, {100, 27}, {119, 28}, {179, 34},
                                      {180, 35}, {209, 35}, {210, 13}}) {
        stage_tables.clear_timer = timer;
        update_hero();
        EXPECT_EQ(hero.frame, frame) << "clear_timer " << timer;
    }
    // A falling hero goes on falling until it lands, dancing.
    hero.state = 4;
    hero.floor_y = 48;
    hero.vy = -1;
    stage_tables.clear_timer = 150;
    update_hero();
    EXPECT_EQ(hero.state, 4);
    EXPECT_EQ(hero.y, row_y(1) + 1.02f);
    // Timer 150 gives 27 + 5; the dance replaces the falling frame 14.
    EXPECT_EQ(hero.frame, 32);
}

TEST_F(HeroTest, DrawsAtTheCameraAndPressesThePodsLowInAShaft) {
    stage_tables.scroll_y = 42;
    counters.hero_walk_phase = 1;
    update_hero();
    // The step takes x to 100.8, drawn from column 101. The hero's y of 48 is too high up to move
    // the camera, so the 42 set above holds.
    EXPECT_EQ(pixel_at(1, 101, 48 - 42), hero_colour(1));
    EXPECT_EQ(pixel_at(1, 99, 48 - 42), 0);

    struct Case {
        float x;
        float y_after;
        int left;
        int right;
    };
    // Falling in a shaft with vy 0: the step adds 0.02.
    for (const Case& c : {Case{-2, 239.5f, 16, 16}, Case{-2, 240.52f, 17, 16}, Case{-2, 247.52f, 18, 16},
                         Case{286, 243.02f, 16, 17}}) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y_after);
        stage_tables.left_pod_frame = 16;
        stage_tables.right_pod_frame = 16;
        hero.state = 3;
        hero.x = c.x;
        // Starting 0.02 higher with no speed makes the update end at y_after.
        hero.y = c.y_after - 0.02f;
        hero.vy = 0;
        update_hero();
        EXPECT_EQ(stage_tables.left_pod_frame, c.left);
        EXPECT_EQ(stage_tables.right_pod_frame, c.right);
    }
}

TEST_F(HeroTest, PodsShowTheirColourLevel) {
    stage_tables.scroll_y = 90;
    stage_tables.left_pod_level = 2;
    stage_tables.left_pod_frame = 17;
    stage_tables.right_pod_level = 3;
    stage_tables.right_pod_frame = 16;
    draw_pods();
    // Each level moves the picture three frames on, and the result is stored back: 17 + 3 * 2 = 23
    // and 16 + 3 * 3 = 25.
    EXPECT_EQ(stage_tables.left_pod_frame, 23);
    EXPECT_EQ(stage_tables.right_pod_frame, 25);
    // Top at world y 242, so screen y 152 with the camera at the bottom.
    EXPECT_EQ(pixel_at(1, 0, 152), 23);
    EXPECT_EQ(pixel_at(1, 0, 151), 0);
    EXPECT_EQ(pixel_at(1, 319, 152), 25);
}

}  // namespace
