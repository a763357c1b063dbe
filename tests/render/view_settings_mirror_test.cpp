// The view's settings and their shared copies: published as the project writer reads them, taken back held to
// their ranges, and a value that is not a finite number (a damaged project) replaced by the default first.
#include "render/desktop_view.h"

#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelt {
namespace {

TEST(ViewSettingsMirror, NotFiniteValuesTakeTheDefaultThenRangesApply)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::atomic<float> VrShared::*key;
        float given, expected;
    };
    const std::vector<Case> cases = {
        {"font scale NaN", &VrShared::spec2dFontScale, nan, 1.0f},
        {"brush radius +inf", &VrShared::spec2dBrushRadius, inf, 40.0f},
        {"weld tolerance -inf", &VrShared::spec2dWeldTol, -inf, 0.01f},
        {"font scale too large", &VrShared::spec2dFontScale, 9.0f, 2.5f},
        {"brush radius too small", &VrShared::spec2dBrushRadius, 1.0f, 3.0f},
        {"title scale 1.75", &VrShared::spec2dTitleScale, 1.75f, 1.2f},
        {"title scale 1.7", &VrShared::spec2dTitleScale, 1.7f, 1.7f},
        {"depth cut percent", &VrShared::spec2dOrthoClip, 120.0f, 95.0f},
    };
    for (const Case& c : cases) {
        VrShared shared;
        (shared.*c.key).store(c.given);
        SpectatorView view;
        view.pullFromShared(shared);
        EXPECT_FLOAT_EQ((shared.*c.key).load(), c.expected) << c.name;
    }
    VrShared shared;
    shared.spec2dPointSize = nan;
    shared.spec2dEdgeMinPts = 3;
    shared.spec2dWaterMinCells = 5000000;
    shared.spec2dAutoPlaneMode = 2;
    shared.spec2dOrbitBtn = 2;
    shared.spec2dPanBtn = 2;
    SpectatorView view;
    view.pullFromShared(shared);
    EXPECT_FLOAT_EQ(view.cloudDisplay.pointSize, 2.5f) << "the view takes the default, never NaN";
    EXPECT_EQ(shared.spec2dEdgeMinPts.load(), 6);
    EXPECT_EQ(shared.spec2dWaterMinCells.load(), 1000000);
    EXPECT_EQ(shared.spec2dAutoPlaneMode.load(), 1);
    EXPECT_EQ(shared.spec2dPanBtn.load(), 0);
    shared.spec2dOrbitBtn = 0;
    shared.spec2dPanBtn = 0;
    view.pullFromShared(shared);
    EXPECT_EQ(shared.spec2dPanBtn.load(), 2);
}

TEST(ViewSettingsMirror, PublishedSettingsComeBackAndColoursArePackedTruncated)
{
    SpectatorView view;
    view.background[0] = 1.0f;
    view.background[1] = 0.5f;
    view.background[2] = 0.0f;
    view.post.edl = false;
    view.post.ssao = true;
    view.cloudDisplay.pointSize = 4.0f;
    view.lines.depthRampType = 3;
    view.camera.orthographic = true;
    view.cropHidesInside = true;
    view.camera.yaw = 1.25f;
    VrShared shared;
    view.publishToShared(shared);
    EXPECT_EQ(shared.spec2dBg.load(), 0xFF7F00u) << "green 127.5 is truncated to 127";
    EXPECT_FLOAT_EQ(shared.specCamYaw.load(), 1.25f);
    SpectatorView other;
    other.pullFromShared(shared);
    EXPECT_FALSE(other.post.edl);
    EXPECT_TRUE(other.post.ssao);
    EXPECT_FLOAT_EQ(other.cloudDisplay.pointSize, 4.0f);
    EXPECT_EQ(other.lines.depthRampType, 3);
    EXPECT_TRUE(other.camera.orthographic);
    EXPECT_TRUE(other.cropHidesInside);
    EXPECT_FLOAT_EQ(other.background[1], 127.0f / 255.0f);
}

}  // namespace
}  // namespace zelt
