// The drawing's thin-line passes and the widths of the headset's lines on devices with and without wide lines.
#include "scene/vr_shared.h"
#include "vr/overlay_draws.h"
#include "vr/toast_line.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// The pipelines are made-up handles, distinct and not null, so the tests can tell which one a pass
// picked. They are only compared and must not reach a Vulkan call.
struct LinePasses : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.linePipeline = reinterpret_cast<VkPipeline>(std::uintptr_t(1));
        s.overlayLinePipeline = reinterpret_cast<VkPipeline>(std::uintptr_t(2));
        s.hiddenLinePipeline = reinterpret_cast<VkPipeline>(std::uintptr_t(3));
        s.wideLinesSupported = true;
        s.maxLineWidth = 10.0f;
    }
};

TEST_F(LinePasses, GlowOutlineMainAndGhostInOrderAndXrayDrawsNeitherGlowNorGhost)
{
    // At thickness 1 the five passes run from widest to narrowest, so each later pass leaves a rim
    // of the one before it visible.
    shared.lineThickness.store(1.0f);
    std::vector<VrLinePass> passes = drawingLinePasses(s);
    ASSERT_EQ(passes.size(), 5u);
    EXPECT_FLOAT_EQ(passes[0].width, 10.0f) << "glow, within the device's limit";
    EXPECT_FLOAT_EQ(passes[0].alphaMultiplier, 0.13f);
    EXPECT_FLOAT_EQ(passes[1].width, 8.0f);
    EXPECT_FLOAT_EQ(passes[2].width, 6.0f) << "outline";
    EXPECT_FLOAT_EQ(passes[3].width, 3.0f) << "main";
    EXPECT_EQ(passes[4].pipeline, s.hiddenLinePipeline) << "ghost";
    EXPECT_FLOAT_EQ(passes[4].width, 2.0f);

    shared.lineXray.store(1);
    passes = drawingLinePasses(s);
    // Of the five passes the two glows and the ghost drop out. The outline and the main line
    // remain, both on the overlay pipeline.
    ASSERT_EQ(passes.size(), 2u);
    for (const VrLinePass& p : passes) {
        EXPECT_EQ(p.pipeline, s.overlayLinePipeline);
        EXPECT_TRUE(p.flatten);
    }
}

TEST_F(LinePasses, WithoutWideLinesEveryLineIsOnePixelAndTheGlowIsSkipped)
{
    // Vulkan allows no line width but 1.0 when the wide lines feature is off, so even thickness 4
    // must come out as 1. Five passes less the two glows leave three.
    s.wideLinesSupported = false;
    shared.lineThickness.store(4.0f);
    const std::vector<VrLinePass> passes = drawingLinePasses(s);
    ASSERT_EQ(passes.size(), 3u);
    for (const VrLinePass& p : passes) EXPECT_FLOAT_EQ(p.width, 1.0f);
    EXPECT_FLOAT_EQ(cursorLineWidth(6.0f, false, 10.0f), 1.0f);
    // With wide lines the device's limit still applies: 6 is cut to 4.
    EXPECT_FLOAT_EQ(cursorLineWidth(6.0f, true, 4.0f), 4.0f);
    // The pointer ray is 3 px only where the device draws wide lines.
    EXPECT_FLOAT_EQ(rayLineWidth(false, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(rayLineWidth(true, 10.0f), 3.0f);
    EXPECT_FLOAT_EQ(rayLineWidth(true, 2.0f), 2.0f);
}

TEST(VrToast, ItsBackgroundFollowsTheTextLength)
{
    // A text of 20 characters gets a background 0.309 wide in all. The function returns half of
    // it, measured from the middle.
    EXPECT_NEAR(2 * toastHalfWidth(20), 0.309f, 1e-6f);
}

}  // namespace
}  // namespace zelt
