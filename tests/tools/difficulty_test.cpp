// SPDX-License-Identifier: MIT
// The report's novice figure and its check that each stage is harder than the one before.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "difficulty.h"

namespace {

// A stage measured from starts whose novices lived these many frames per life lost.
std::vector<StageMeasure> stage_of(const std::vector<long long>& frames_per_life) {
    std::vector<StageMeasure> seeds;
    for (const long long frames : frames_per_life) {
        StageMeasure m;
        m.novice_lives_lost = 3;
        m.novice_frames = 3 * frames;
        seeds.push_back(m);
    }
    return seeds;
}

TEST(NoviceFigure, SecondsPerLifeAndTwiceTheStandardError) {
    const NoviceFigure f = novice_figure(stage_of({540, 660, 600, 600}));
    EXPECT_DOUBLE_EQ(f.seconds, 10.0);
    // Sample deviation sqrt(7200 / 3) frames; twice its error over four starts, in seconds.
    EXPECT_NEAR(f.spread, 2 * std::sqrt(7200.0 / 3 / 4) / 60, 1e-9);
}

TEST(NoviceFigure, StagesNotMeasurablyHarderAreNamed) {
    struct Case {
        const char* what;
        std::vector<std::vector<long long>> stages;  // from stage 1
        std::vector<int> not_harder;
    };
    const std::vector<Case> cases = {
        {"falling clearly", {{1200, 1200}, {900, 900}, {600, 600}}, {}},
        {"the wrong way", {{900, 900}, {1200, 1200}}, {2}},
        {"equal", {{900, 900}, {900, 900}}, {2}},
        {"lower but inside the error", {{1000, 1400}, {1000, 1300}, {300, 300}}, {2}},
        {"a stage not measured", {{1200, 1200}, {}, {1300, 1300}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<StageMeasure>> by_stage(1);
        for (const auto& stage : c.stages) by_stage.push_back(stage_of(stage));
        EXPECT_EQ(stages_not_harder(by_stage), c.not_harder);
    }
}

}  // namespace
