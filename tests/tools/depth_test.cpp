// SPDX-License-Identifier: MIT
// Depth by contrast: the layer statistics themselves, and the far layer of every shipped stage
// flatter than the scene in front of it.
#include <gtest/gtest.h>

#include <string>

#include "depth.h"
#include "support/test_support.h"

namespace {

TEST(LayerDepthOf, MeanSpreadAndPercentilesOfTheCountedPixels) {
    // Entry order is not lightness order: the percentiles must follow lightness.
    std::array<double, 256> lightness{};
    lightness[1] = 60;
    lightness[2] = 20;
    lightness[3] = 90;
    struct Case {
        const char* what;
        std::array<long, 256> count;
        double mean, spread, p5, p95;
    };
    std::array<long, 256> halves{}, outlier{};
    halves[1] = 50;
    halves[2] = 50;
    outlier[2] = 99;
    outlier[3] = 1;
    const Case cases[] = {
        {"two halves", halves, 40.0, 20.0, 20.0, 60.0},
        // One pixel in a hundred moves the mean and the spread but not the 5-95 % range.
        {"a stray light pixel", outlier, 20.7, 6.965, 20.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LayerDepth d = depth_of("far", c.count, lightness);
        EXPECT_EQ(d.pixels, 100);
        EXPECT_NEAR(d.mean, c.mean, 1e-9);
        EXPECT_NEAR(d.spread, c.spread, 1e-3);
        EXPECT_DOUBLE_EQ(d.p5, c.p5);
        EXPECT_DOUBLE_EQ(d.p95, c.p95);
    }
}

class ShippedLayers : public PlatformTest {
protected:
    ScopedWorkDir game_{WithGameData::yes};
};

TEST_F(ShippedLayers, TheFarLayerIsFlatterThanTheSceneInFrontOfIt) {
    for (int stage = 1; stage <= 6; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        const std::vector<LayerDepth> layers = measure_stage_depth(stage);
        ASSERT_GE(layers.size(), 3u);
        const LayerDepth& far = layers[0];
        const LayerDepth& scene = layers[2];
        ASSERT_EQ(far.layer, "far");
        ASSERT_EQ(scene.layer, "scene");
        ASSERT_GT(far.pixels, 0);
        ASSERT_GT(scene.pixels, 0);
        EXPECT_LT(far.spread, scene.spread);
        EXPECT_LT(far.p95 - far.p5, scene.p95 - scene.p5);
    }
}

}  // namespace
