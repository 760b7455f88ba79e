// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/input.h"
#include "play/enemies.h"
#include "play/play_fixture.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

// Checks how enemies walk, hunt, drop, bounce and step off by placing one enemy and the hero by
// hand, running update_enemies frame by frame and reading back the global tables. The enemy's
// state number carries the story: 2 walks along a row, 6 heads for a shaft, 3 moves in a shaft
// under gravity, where a positive vy means upwards. SetUp lays a known walking enemy over the
// shared fixture, and the tests then change what they need. Where chance decides, the random
// stream is replayed from a known seed.
class EnemiesTest : public PlayTest {
protected:
    // Both names refer into the global tables, so writes through them are what update_enemies
    // sees, and assigning a whole record to enemy overwrites slot 1 instead of rebinding the name.
    ObjectRecord& hero = stage_tables.player;
    ObjectRecord& enemy = stage_tables.enemies[1];

    // The base fixture is set up first, so that nothing it writes can replace the enemy and walk
    // phase chosen here.
    void SetUp() override {
        PlayTest::SetUp();
        enemy = ObjectRecord{.x = 100, .y = row_y(1), .speed = 0.25f, .active = 1, .frame = 1, .kind = 1,
                             .facing = 1, .state = 2, .row = 1, .launch_speed = 2.83f, .chaser = 1};
        counters.walk_phase = 3;
    }

    // An enemy rising in a shaft that comes within 4 px of row 3 (top 141) this frame.
    void rise_past_row_3(float x) {
        // At y 145 the enemy is still 4 px below 141; moving up by about 2 brings it to roughly
        // 143, inside the band. A test that loops must call this again each time, since a step
        // onto the row changes state, x and y.
        enemy.state = 3;
        enemy.x = x;
        enemy.y = 145;
        enemy.vy = 2.0f;
    }
};

TEST_F(EnemiesTest, WalksTowardsTheHeroAndShowsItsKindsFrames) {
    hero.x = 200;
    update_enemies();
    EXPECT_EQ(enemy.x, 100.25f);
    EXPECT_EQ(enemy.facing, 1);
    EXPECT_EQ(enemy.frame, 3);
    hero.x = 50;
    enemy.kind = 2;
    update_enemies();
    EXPECT_EQ(enemy.x, 100.0f);
    EXPECT_EQ(enemy.facing, 2);
    EXPECT_EQ(enemy.frame, 14 + 7);
    EXPECT_EQ(pixel_at(1, 100, 48), enemy_colour(21));
}

TEST_F(EnemiesTest, StandStillFacingTheHeroOnceTheStageIsCleared) {
    // Equal counts are what mark the stage as cleared here. The hero at 50 is to the left, so a
    // walking enemy would have moved to 99.75.
    stage_tables.food_eaten = stage_tables.food_count;
    hero.x = 50;
    update_enemies();
    EXPECT_EQ(enemy.x, 100.0f);
    EXPECT_EQ(enemy.frame, 6);
}

TEST_F(EnemiesTest, SlowEnemiesWalkAtHalfSpeedForExactly1000Frames) {
    enemy.x = 20;
    hero.x = 300;
    stage_tables.slow_enemies = 1;
    stage_tables.slow_enemies_timer = 1000;
    // The flag is checked before each update, so it must last through the 1000th and be gone right
    // after it. Half of 0.25 is 0.125, which gives 20 + 125 = 145, and the next frame's full step
    // gives 145.25.
    for (int frame = 1; frame <= 1000; ++frame) {
        ASSERT_EQ(stage_tables.slow_enemies, 1) << "frame " << frame;
        update_enemies();
    }
    EXPECT_EQ(stage_tables.slow_enemies, 0);
    EXPECT_EQ(enemy.x, 20.0f + 1000 * 0.125f);
    update_enemies();
    EXPECT_EQ(enemy.x, 145.25f);
}

TEST_F(EnemiesTest, ChaserOneFloorAwayHeadsForTheNearerShaftWalkingTwice) {
    hero.y = row_y(3);
    hero.x = 150;
    enemy.chaser = 2;
    // The two steps cancel out: 120 + 0.25 towards the hero, then 0.25 back as a seeker, so x
    // reads 120 although the enemy moved twice. The next frame has the seeker's step alone and
    // gives 119.75.
    enemy.x = 120;  // walks right towards the hero, then left to the left shaft
    update_enemies();
    EXPECT_EQ(enemy.state, 6);
    EXPECT_EQ(enemy.facing, 2);
    EXPECT_EQ(enemy.x, 120.0f);
    update_enemies();
    EXPECT_EQ(enemy.x, 119.75f);

    enemy = ObjectRecord{.x = 200, .y = row_y(1), .speed = 0.25f, .active = 1, .kind = 1, .facing = 1,
                         .state = 2, .row = 1, .chaser = 2};
    update_enemies();
    EXPECT_EQ(enemy.state, 6);
    EXPECT_EQ(enemy.facing, 1);
    EXPECT_EQ(enemy.x, 200.0f);

    // A plain enemy, or a chaser too far sideways, stays on its floor.
    enemy = ObjectRecord{.x = 120, .y = row_y(1), .speed = 0.25f, .active = 1, .kind = 1, .facing = 1,
                         .state = 2, .row = 1, .chaser = 1};
    update_enemies();
    EXPECT_EQ(enemy.state, 2);
    enemy.chaser = 2;
    // The hero is at 150, so this chaser is 110 px away sideways, against 30 and 50 px in the two
    // cases that did start seeking.
    enemy.x = 40;
    update_enemies();
    EXPECT_EQ(enemy.state, 2);
}

TEST_F(EnemiesTest, SeekerTurnsBackToWalkingWhenTheHeroComesToItsFloor) {
    enemy.chaser = 2;
    enemy.state = 6;
    enemy.x = 200;
    // The hero is to the left of the enemy, so the facing of 1 expected below cannot come from
    // turning towards him.
    hero.x = 100;
    hero.y = row_y(1);
    update_enemies();
    EXPECT_EQ(enemy.state, 2);
    EXPECT_EQ(enemy.facing, 1);  // the shaft's facing still holds this frame
    EXPECT_EQ(enemy.x, 200.25f);
}

TEST_F(EnemiesTest, DropIntoTheShafts) {
    struct Case {
        int state;
        int facing;
        float x;
        bool drops;
        float shaft_x;
    };
    hero.y = row_y(4);
    // The limit is tested after the frame's step of 0.25: a walker from 285 reaches 285.25 and
    // drops, while one from 284.5 reaches 284.75 and stays. A seeker goes about a pixel further
    // right, dropping from 286 but not from 285.5.
    for (const Case& c : {Case{2, 1, 285.0f, true, 286}, Case{2, 1, 284.5f, false, 0}, Case{6, 1, 286.0f, true, 286},
                         Case{6, 1, 285.5f, false, 0}, Case{2, 2, 6.2f, true, -2}, Case{6, 2, 6.2f, true, -2}}) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " x " << c.x);
        enemy.state = c.state;
        enemy.x = c.x;
        enemy.y = row_y(1);
        enemy.chaser = c.state == 6 ? 2 : 1;
        hero.x = c.facing == 1 ? 310.0f : 0.0f;
        if (c.state == 6) hero.x = c.facing == 1 ? 250.0f : 10.0f;
        update_enemies();
        if (c.drops) {
            EXPECT_EQ(enemy.state, 3);
            EXPECT_EQ(enemy.x, c.shaft_x);
            // A drop starts at -1 and already takes one frame of gravity, giving -1.015.
            EXPECT_EQ(enemy.vy, -1.0f - 0.015f);
        } else {
            EXPECT_EQ(enemy.state, c.state);
        }
    }
}

TEST_F(EnemiesTest, BounceOnARedPodUnharmedAndLeaveItsColour) {
    stage_tables.left_pod_level = 3;
    stage_tables.right_pod_level = 1;
    enemy.state = 1;
    enemy.x = -2;
    enemy.y = 246;
    update_enemies();
    EXPECT_EQ(enemy.state, 3);
    // The bounce takes the enemy's own launch_speed, less the same frame's 0.015 of gravity.
    EXPECT_EQ(enemy.vy, 2.83f - 0.015f);
    EXPECT_EQ(enemy.active, 1);
    EXPECT_EQ(stage_tables.left_pod_level, 3);
    EXPECT_EQ(stage_tables.right_pod_level, 1);
}

TEST_F(EnemiesTest, PressThePodsLowInAShaftAfterResettingThem) {
    stage_tables.left_pod_frame = 25;
    stage_tables.right_pod_frame = 18;
    enemy.state = 3;
    enemy.x = 286;
    enemy.y = 240;
    enemy.vy = 0;
    update_enemies();
    // The old 25 and 18 must not survive: the untouched left pod falls back to 16, and the right
    // one is pressed to 17 from there instead of counting on from 18.
    EXPECT_EQ(stage_tables.left_pod_frame, 16);
    EXPECT_EQ(stage_tables.right_pod_frame, 17);
    enemy.y = 247;
    update_enemies();
    EXPECT_EQ(stage_tables.right_pod_frame, 18);
}

// The tosses the next seven draws would give, and the draw after n of them.
struct Draws {
    std::array<int, 7> toss{};
    std::array<double, 8> next{};
};
Draws draws_after_seed(double seed) {
    Draws d;
    seed_random(seed);
    for (int k = 0; k <= 7; ++k) {
        d.next[k] = random_unit();
        if (k < 7) d.toss[k] = static_cast<int>(d.next[k] * 2) + 1;
    }
    // Seeding again rewinds the stream, so the update under test gets the same draws. Afterwards,
    // random_unit returning next[n] shows that exactly n were used.
    seed_random(seed);
    return d;
}

TEST_F(EnemiesTest, PlainEnemyStepsOntoTheHeroRowOnATossDrawnForEveryRowLookedAt) {
    hero.x = 100;
    hero.y = row_y(3);
    bool stepped = false, stayed = false;
    for (int seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        rise_past_row_3(-2);
        const Draws d = draws_after_seed(seed);
        update_enemies();
        // Index 3 is the toss for row 3. A draw of 0.3 becomes 1 and the enemy stays; 0.7 becomes
        // 2 and it steps off.
        if (d.toss[3] == 2) {
            stepped = true;
            EXPECT_EQ(enemy.state, 2);
            EXPECT_EQ(enemy.x, 6.0f);
            EXPECT_EQ(enemy.y, row_y(3));
            EXPECT_EQ(enemy.facing, 1);
            EXPECT_EQ(random_unit(), d.next[4]);  // rows 0 to 3 looked at
        } else {
            stayed = true;
            EXPECT_EQ(enemy.state, 3);
            EXPECT_EQ(random_unit(), d.next[7]);  // all seven rows looked at
        }
    }
    // Both outcomes must turn up among the 24 seeds, or one branch would pass without having been
    // tried.
    EXPECT_TRUE(stepped && stayed);
}

TEST_F(EnemiesTest, ChaserAlwaysStepsOntoTheHeroRowButStillDrawsTosses) {
    hero.x = 150;
    hero.y = row_y(3);
    enemy.chaser = 2;
    rise_past_row_3(286);
    const Draws d = draws_after_seed(7);
    update_enemies();
    EXPECT_EQ(enemy.state, 2);
    EXPECT_EQ(enemy.x, 285.0f);
    EXPECT_EQ(enemy.facing, 2);
    EXPECT_EQ(random_unit(), d.next[4]);
}

TEST_F(EnemiesTest, NeverStepsOffWhereTheHeroIsNotWalking) {
    enemy.chaser = 2;
    struct Case {
        const char* name;
        float hero_y;
        int hero_alive;
        float hero_x;
        bool cleared;
        int draws;  // tosses drawn
    };
    // A chaser needs no lucky toss, so staying in the shaft is due to the condition named. The
    // hero at 28 is exactly 30 px from the enemy at -2, which still counts as within. Zero draws
    // mean the rows were not tossed for at all.
    for (const Case& c : {Case{"hero between rows", row_y(3) + 0.5f, 1, 100, false, 7},
                         Case{"hero dead", row_y(3), 0, 100, false, 0},
                         Case{"hero within 30 px", row_y(3), 1, 28, false, 0},
                         Case{"stage cleared", row_y(3), 1, 100, true, 7}}) {
        SCOPED_TRACE(c.name);
        hero.y = c.hero_y;
        hero.alive = c.hero_alive;
        hero.x = c.hero_x;
        stage_tables.food_eaten = c.cleared ? stage_tables.food_count : 0;
        rise_past_row_3(-2);
        const Draws d = draws_after_seed(3);
        update_enemies();
        EXPECT_EQ(enemy.state, 3);
        EXPECT_EQ(random_unit(), d.next[c.draws]);
    }
}

}  // namespace
