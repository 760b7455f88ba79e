// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "play/food.h"
#include "play/play_fixture.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"

namespace {

// Checks eating food, the bonus that comes and goes, and the particles both the food and the
// weather use. Tests put items in the global tables near or far from the hero, call one update and
// read back score, counters and particle slots. Eating fills the particle pool and, with the last
// item, starts the clear timer, while catching a bonus changes score, lives, enemy speed or the
// food count. Random choices are checked by drawing the same numbers beforehand and then seeding
// again.
class FoodTest : public PlayTest {
protected:
    ObjectRecord& hero = stage_tables.player;

    // Items where the loader puts food of cell (column, row); the hero stands at (100, 48).
    void place_food(const std::vector<std::pair<int, int>>& cells) {
        // Food slots count from 1, so cell i goes to slot i + 1. Cell (3, 1) lands at (107, 59),
        // within the hero's reach, whereas (6, 1) lands at x 203, well outside it. Slots past the
        // count keep what they held.
        StageTables& t = stage_tables;
        t.food_count = static_cast<std::int32_t>(cells.size());
        t.food_eaten = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            t.food[i + 1] = ObjectRecord{.x = 32.0f * cells[i].first + 11, .y = 47.0f * cells[i].second + 12,
                                         .active = 1, .kind = 1};
        }
    }
};

TEST_F(FoodTest, TouchedItemIsEatenAndFliesOffAsAParticle) {
    place_food({{3, 1}, {6, 1}});
    // The particle is expected to leave with direction 2, the same number as the hero's facing set
    // here.
    hero.facing = 2;
    update_food();
    EXPECT_EQ(play.score, 15);
    EXPECT_EQ(stage_tables.food_eaten, 1);
    EXPECT_EQ(stage_tables.food[1].active, 0);
    EXPECT_EQ(stage_tables.food[2].active, 1);
    const ParticleRecord& p = stage_tables.particles[1];
    EXPECT_EQ(p, (ParticleRecord{.x = 107, .y = 59, .speed = 0.2f, .vy = 1.0f, .kind = 1, .direction = 2,
                                 .life = 500, .active = 1}));
    EXPECT_EQ(stage_tables.clear_timer, 0);
    EXPECT_EQ(hero.x, 100.0f);
}

TEST_F(FoodTest, TwoItemsInOneFrameBothCountInFoodOrder) {
    // The first two items share a cell within reach. The third is far away and keeps the stage
    // from being cleared, so slot 3 stays free of sparks.
    place_food({{3, 1}, {3, 1}, {9, 5}});
    update_food();
    EXPECT_EQ(play.score, 30);
    EXPECT_EQ(stage_tables.food_eaten, 2);
    EXPECT_EQ(stage_tables.particles[1].kind, 1);
    EXPECT_EQ(stage_tables.particles[2].kind, 1);
    EXPECT_EQ(stage_tables.particles[3].active, 0);
}

TEST_F(FoodTest, LastItemShiftsTheHeroAndBurstsFiveSparks) {
    place_food({{3, 1}});
    update_food();
    EXPECT_EQ(stage_tables.food_eaten, 1);
    EXPECT_EQ(stage_tables.stage_cleared, 1);
    EXPECT_EQ(stage_tables.clear_timer, 20);
    EXPECT_EQ(hero.x, 96.0f);
    struct Spark {
        float x, y;
        int direction;
        float speed;
    };
    const Spark sparks[] = {{105, 58, 1, 0.2f}, {105, 58, 2, 0.2f}, {103, 53, 1, 0.2f}, {107, 53, 2, 0.2f},
                            {105, 51, 0, 0.0f}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The eaten item's own particle takes slot 1 first, which leaves slots 2 to 6 for the
        // sparks.
        const ParticleRecord& p = stage_tables.particles[2 + i];
        EXPECT_EQ(p, (ParticleRecord{.x = sparks[i].x, .y = sparks[i].y, .speed = sparks[i].speed, .vy = 1.5f,
                                     .kind = 2, .direction = sparks[i].direction, .life = 500, .active = 1}));
    }
}

TEST_F(FoodTest, ItemEatenAfterTheSkipBonusCountsAsTheLastOne) {
    place_food({{3, 1}, {6, 1}});
    // This is the state a skip bonus leaves: the count is already full while items are still lying
    // about. Eating one must not push the count to 3, yet it sets stage_cleared and puts the timer
    // back from 85 to 20.
    stage_tables.food_eaten = 2;
    stage_tables.stage_cleared = 0;
    stage_tables.clear_timer = 85;
    update_food();
    EXPECT_EQ(stage_tables.food_eaten, 2);
    EXPECT_EQ(stage_tables.stage_cleared, 1);
    EXPECT_EQ(stage_tables.clear_timer, 20);
    EXPECT_EQ(play.score, 15);
}

TEST_F(FoodTest, FullParticlePoolStillEatsAndCounts) {
    for (int slot = 1; slot <= particle_slots; ++slot) stage_tables.particles[slot] = {.kind = 6, .active = 1};
    // A copy taken by value, so the comparison at the end shows that no slot of the full pool was
    // reused. The second item keeps the stage uncleared.
    const auto pool = stage_tables.particles;
    place_food({{3, 1}, {6, 1}});
    update_food();
    EXPECT_EQ(stage_tables.food_eaten, 1);
    EXPECT_EQ(play.score, 15);
    EXPECT_EQ(stage_tables.particles, pool);
}

TEST_F(FoodTest, DeadHeroEatsNothing) {
    place_food({{3, 1}, {6, 1}});
    hero.alive = 0;
    update_food();
    EXPECT_EQ(stage_tables.food_eaten, 0);
}

TEST_F(FoodTest, ItemsBobByTheirGroupsPhase) {
    place_food({{1, 0}, {4, 0}, {7, 0}});
    hero.x = 300;
    stage_tables.food[2].kind = 2;
    stage_tables.food[3].kind = 3;
    // Each food kind follows its own phase counter: kind 1 bob_phase, kind 2 aux_phase, kind 3
    // bob_phase_3. Three different values show that the groups do not share one. The hero is moved
    // to 300 so that he eats none of them.
    counters.bob_phase = 4;
    counters.aux_phase = 2;
    counters.bob_phase_3 = 0;
    update_food();
    // Food at y 12: group 1 one pixel up, group 2 one down, group 3 not moved.
    EXPECT_EQ(pixel_at(1, 43, 11), 14);
    EXPECT_EQ(pixel_at(1, 43, 20), 14);
    EXPECT_EQ(pixel_at(1, 43, 21), 0);
    EXPECT_EQ(pixel_at(1, 139, 12), 0);
    EXPECT_EQ(pixel_at(1, 139, 13), 14);
    EXPECT_EQ(pixel_at(1, 235, 11), 0);
    EXPECT_EQ(pixel_at(1, 235, 12), 14);
}

TEST_F(FoodTest, BonusAppearsAfter1500FramesForJust501Frames) {
    stage_tables.map_last_row = 6;
    // These draws repeat the order in which the bonus takes its numbers: column, row, then kind.
    // The stream is then seeded again so that update_bonus meets the same ones. Column runs from 1
    // to 8 and row from 0 to 5.
    seed_random(5);
    const int column = random_below(8) + 1;
    const int row = random_below(6);
    random_below(20);
    seed_random(5);
    // The bonus is still absent after 1500 calls and shows on the 1501st. That call and the 500
    // after it make up the 501 visible frames; the next one removes it and sets the timer to 0 for
    // a new absence.
    for (int frame = 1; frame <= 1500; ++frame) update_bonus();
    EXPECT_EQ(stage_tables.bonus.alive, 0);
    update_bonus();
    ASSERT_EQ(stage_tables.bonus.alive, 1);
    EXPECT_EQ(stage_tables.bonus.x, 32.0f * column + 6);
    EXPECT_EQ(stage_tables.bonus.y, 47.0f * row + 10);
    EXPECT_EQ(stage_tables.bonus.frame, stage_tables.bonus.kind + 18);
    for (int frame = 1; frame <= 500; ++frame) update_bonus();
    EXPECT_EQ(stage_tables.bonus.alive, 1);
    update_bonus();
    EXPECT_EQ(stage_tables.bonus.alive, 0);
    EXPECT_EQ(stage_tables.bonus.timer, 0);
}

TEST_F(FoodTest, BonusKindComesFromARollOf1To20) {
    // The roll's boundaries: 1-2 skip, 3-8 500 points, 9-13 1000, 14-17 slow, 18-20 life.
    const std::map<int, int> kind_of_roll = {{1, 4}, {2, 4}, {3, 1}, {8, 1}, {9, 2}, {13, 2},
                                             {14, 3}, {17, 3}, {18, 5}, {20, 5}};
    std::map<int, int> seen;
    for (int seed = 1; seed <= 400 && seen.size() < kind_of_roll.size(); ++seed) {
        seed_random(seed);
        // Two draws are thrown away in place of column and row, so that the third is the roll the
        // bonus will use.
        random_unit();
        random_unit();
        const int roll = random_below(20) + 1;
        seed_random(seed);
        // With the timer already at 1500, a single update makes the bonus appear.
        stage_tables.bonus = ObjectRecord{.timer = 1500};
        update_bonus();
        if (kind_of_roll.contains(roll)) {
            EXPECT_EQ(stage_tables.bonus.kind, kind_of_roll.at(roll)) << "roll " << roll;
            seen[roll] = 1;
        }
    }
    // Fails if some boundary roll was not met within 400 seeds, since the loop would otherwise
    // pass without checking it.
    EXPECT_EQ(seen.size(), kind_of_roll.size());
}

TEST_F(FoodTest, CaughtBonusGivesItsEffectAndStartsANewAbsence) {
    struct Case {
        int kind;
        int score, lives, slow, slow_timer, food_eaten, clear_timer;
    };
    for (const Case& c : {Case{1, 500, 3, 0, 0, 0, 0}, Case{2, 1000, 3, 0, 0, 0, 0}, Case{3, 0, 3, 1, 1000, 0, 0},
                         Case{4, 0, 3, 0, 0, 1, 79}, Case{5, 0, 4, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        // Starts each case from a fresh fixture; otherwise score, lives and the slow timer would
        // add up from one kind to the next.
        SetUp();
        // Set beforehand so that kind 4 can be seen to take it back to 0, which is what withholds
        // the clear bonus at the stage's end.
        stage_tables.stage_cleared = 1;
        stage_tables.bonus = ObjectRecord{.x = 102, .y = 57, .alive = 1, .kind = c.kind, .timer = 300};
        catch_bonus();
        EXPECT_EQ(stage_tables.bonus.alive, 0);
        EXPECT_EQ(stage_tables.bonus.timer, 0);
        EXPECT_EQ(play.score, c.score);
        EXPECT_EQ(play.lives, c.lives);
        EXPECT_EQ(stage_tables.slow_enemies, c.slow);
        EXPECT_EQ(stage_tables.slow_enemies_timer, c.slow_timer);
        EXPECT_EQ(stage_tables.food_eaten, c.food_eaten);
        EXPECT_EQ(stage_tables.clear_timer, c.clear_timer);
        EXPECT_EQ(stage_tables.stage_cleared, c.kind == 4 ? 0 : 1);
    }
}

TEST_F(FoodTest, BonusOutOfReachOrHeroDeadIsNotCaught) {
    // First x 111 lies on the open edge and misses. Then 110 is in reach but the hero is dead.
    // Reviving him alone completes the catch, so each condition is shown to matter by itself.
    stage_tables.bonus = ObjectRecord{.x = 111, .y = 57, .alive = 1, .kind = 1};
    catch_bonus();
    EXPECT_EQ(stage_tables.bonus.alive, 1);
    stage_tables.bonus.x = 110;
    hero.alive = 0;
    catch_bonus();
    EXPECT_EQ(stage_tables.bonus.alive, 1);
    hero.alive = 1;
    catch_bonus();
    EXPECT_EQ(play.score, 500);
}

// The pick-up boxes are open: with the hero at (100, 48) food is eaten for x in (95, 115)
// and y in (56, 76), the bonus caught for x in (91, 111) and y in (50, 70).
TEST_F(FoodTest, PickUpBoxesEndJustInsideTheirEdges) {
    struct Case {
        const char* edge;
        float food_x, food_y, bonus_x, bonus_y;
        bool taken;
    };
    // The coordinate not being tested sits mid-box, at 105 or 66 for food and 101 or 60 for the
    // bonus, so a miss can come only from the edge named.
    const Case cases[] = {
        {"left inside", 95.5f, 66, 91.5f, 60, true},    {"left edge", 95, 66, 91, 60, false},
        {"right inside", 114.5f, 66, 110.5f, 60, true}, {"right edge", 115, 66, 111, 60, false},
        {"top inside", 105, 56.5f, 101, 50.5f, true},   {"top edge", 105, 56, 101, 50, false},
        {"bottom inside", 105, 75.5f, 101, 69.5f, true}, {"bottom edge", 105, 76, 101, 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        SetUp();
        stage_tables.food_count = 2;  // one item stays, so the stage is not cleared
        stage_tables.food[1] = ObjectRecord{.x = c.food_x, .y = c.food_y, .active = 1, .kind = 1};
        stage_tables.bonus = ObjectRecord{.x = c.bonus_x, .y = c.bonus_y, .alive = 1, .kind = 1};
        update_food();
        catch_bonus();
        EXPECT_EQ(stage_tables.food[1].active, c.taken ? 0 : 1);
        EXPECT_EQ(stage_tables.bonus.alive, c.taken ? 0 : 1);
        EXPECT_EQ(play.score, c.taken ? 15 + 500 : 0);
    }
}

TEST_F(FoodTest, EffectParticlesArcAwayAndEndBelowTheView) {
    stage_tables.scroll_y = 10;
    spawn_particle(1, 50, 100, 500, 1.0f, 1, 0.2f);
    spawn_particle(2, 150, 100, 500, 1.5f, 2, 0.2f);
    update_particles();
    const ParticleRecord& food = stage_tables.particles[1];
    const ParticleRecord& spark = stage_tables.particles[2];
    EXPECT_EQ(food.vy, 1.0f - 0.02f - 0.01f);
    // The velocity is changed before the move, so y already uses the new 0.97 and becomes 99.03.
    EXPECT_EQ(food.y, 100.0f - food.vy);
    // Particle directions run opposite to an enemy's facing: 1 goes left here, while an enemy
    // facing 1 walks right.
    EXPECT_EQ(food.x, 50.0f - 0.2f);
    EXPECT_EQ(food.frame, 28);
    EXPECT_EQ(food.life, 499);
    EXPECT_EQ(spark.x, 150.0f + 0.2f);
    EXPECT_EQ(spark.frame, 32);
    EXPECT_EQ(pixel_at(1, 50, 100 - 10), 28);
    // The spark's picture changes after each 50 frames of life: 32 at life 499, 33 at 449 and 34
    // at 399.
    for (int frame = 2; frame <= 51; ++frame) update_particles();
    EXPECT_EQ(spark.life, 449);
    EXPECT_EQ(spark.frame, 33);
    for (int frame = 52; frame <= 101; ++frame) update_particles();
    EXPECT_EQ(spark.frame, 34);
    // Falling faster and faster, they end once more than 230 px below the top of the view.
    int frame = 101;
    // The frame cap ends the loop even if the particle stays active.
    while (food.active == 1 && frame < 1000) {
        update_particles();
        ++frame;
    }
    EXPECT_GT(food.y - 10, 230.0f);
    // Adding vy, negative while falling, undoes the last move: the previous frame was still within
    // 230 px, so the particle ended on the first frame beyond.
    EXPECT_LE(food.y - 10 + food.vy, 230.0f);
}

TEST_F(FoodTest, Stage6FrontWeatherReturnsToItsHomeXAtTheTop) {
    play.stage = 6;
    ParticleRecord& p = stage_tables.particles[1];
    // In stage 6 the particle runs out at the left, near x -10, whereas the stage 4 part below has
    // it run out at the bottom, past y 201. Both restart it near the top with a newly drawn speed,
    // so the initial 2.0 must be gone.
    p = ParticleRecord{.x = -9.5f, .y = 50, .speed = 2.0f, .home_x = 210, .kind = 6, .life = 500, .active = 1};
    update_particles();
    EXPECT_EQ(p.x, 210.0f);
    EXPECT_GE(p.y, -10.0f);
    EXPECT_LE(p.y, 9.0f);
    EXPECT_GE(p.speed, 1.05f - 1e-6f);
    EXPECT_LE(p.speed, 1.20f + 1e-6f);
    EXPECT_EQ(p.frame, 40);
    EXPECT_EQ(p.life, 499);
    play.stage = 4;
    p.y = 201;
    p.speed = 2.0f;
    update_particles();
    EXPECT_EQ(p.x, 210.0f);
    EXPECT_LE(p.y, 9.0f);
    EXPECT_GE(p.speed, 2.05f - 1e-6f);
}

}  // namespace
