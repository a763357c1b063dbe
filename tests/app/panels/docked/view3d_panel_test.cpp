// The View 3D panel's capture and orthophoto flows in an App without a window: refusals with their texts, and the
// extent the orthophoto takes from the cloud, the manual fields or the selected surfaces.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/docked/view3d_panel.h"
#include "cloud/cloud_loader.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

struct View3dApp : test::AppFixture {
    std::shared_ptr<LoadedOctree> cloud()
    {
        auto c = std::make_shared<LoadedOctree>();
        c->points.resize(4);
        c->cloudMin[0] = 500000, c->cloudMin[1] = 5800000;
        for (int a = 0; a < 3; ++a) c->boundsMin[a] = 0, c->boundsMax[a] = 100;
        return c;
    }
};

TEST_F(View3dApp, RefusalsSayWhyAndLeaveNoFile)
{
    View3dPanel& panel = app->view3d;
    const auto png = dir / "render.png";
    panel.capturePng(png.string());
    EXPECT_EQ(panel.result, "Capture: no spectator view yet");
    panel.exportOrthoPng(png.string());
    EXPECT_EQ(panel.result, "Orthophoto: empty ortho extent");
    panel.startBigTiff((dir / "o.tif").string());
    EXPECT_EQ(panel.result, "BigTIFF: empty ortho extent");
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_FALSE(std::filesystem::exists(dir / "o.tif"));
}

// An orthophoto too large for a PNG is refused by its resolution field's unit, and no file is written.
TEST_F(View3dApp, APngTooLargeIsRefusedInTheResolutionsUnit)
{
    View3dPanel& panel = app->view3d;
    app->cloudList.addLoadedCloud(cloud(), "/data/site.las");
    panel.metresPerPixel = 0.005f;  // 20000 x 20000 px
    const auto png = dir / "o.png";
    for (const LengthUnit unit : {LengthUnit::unstated, LengthUnit::usSurveyFoot}) {
        app->shared.lengthUnit.store(unit);
        panel.exportOrthoPng(png.string());
        EXPECT_EQ(panel.result, unit == LengthUnit::unstated
                                    ? "Orthophoto: ortho larger than 16k x 16k -- raise the m/px"
                                    : "Orthophoto: ortho larger than 16k x 16k -- raise the ft/px");
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}

// A BigTIFF whose rows do not fit the free memory is refused by the resolution field's unit, and nothing starts.
TEST_F(View3dApp, ABigTiffBeyondTheMemoryIsRefusedInTheResolutionsUnit)
{
    View3dPanel& panel = app->view3d;
    app->cloudList.addLoadedCloud(cloud(), "/data/site.las");
    app->loader.freeRamBytes = [] { return std::uint64_t(1) << 20; };
    panel.metresPerPixel = 0.5f;  // 200 px wide
    const auto tif = dir / "o.tif";
    for (const LengthUnit unit : {LengthUnit::unstated, LengthUnit::foot}) {
        app->shared.lengthUnit.store(unit);
        panel.startBigTiff(tif.string());
        const std::string want = std::string("-- raise the ") + (unit == LengthUnit::foot ? "ft" : "m") +
                                 "/px or shrink the extent";
        EXPECT_TRUE(panel.result.starts_with("BigTIFF: a 200 px wide row needs ")) << panel.result;
        EXPECT_TRUE(panel.result.ends_with(want)) << panel.result;
        EXPECT_FALSE(std::filesystem::exists(tif));
    }
}

TEST_F(View3dApp, TheExtentComesFromTheCloudOrTheManualFields)
{
    View3dPanel& panel = app->view3d;
    OrthoExtent e;
    EXPECT_FALSE(panel.orthoExtent(e)) << "no cloud, no extent";
    app->cloudList.addLoadedCloud(cloud(), "/data/site.las");
    ASSERT_TRUE(panel.orthoExtent(e));
    EXPECT_DOUBLE_EQ(e.west, 500000);
    EXPECT_DOUBLE_EQ(e.north, 5800100);
    // Manual: filled from the cloud while west is not below east, then kept as typed (doubles, no rounding).
    panel.extentSource = View3dPanel::Manual;
    ASSERT_TRUE(panel.orthoExtent(e));
    EXPECT_DOUBLE_EQ(panel.manualEast, 500100);
    panel.manualWest = 500000.125;
    ASSERT_TRUE(panel.orthoExtent(e));
    EXPECT_DOUBLE_EQ(e.west, 500000.125);
    panel.manualSouth = panel.manualNorth;
    EXPECT_FALSE(panel.orthoExtent(e)) << "an empty extent is not usable";
    panel.extentSource = View3dPanel::FromSurfaces;
    EXPECT_FALSE(panel.orthoExtent(e));
}

TEST_F(View3dApp, TheSelectedSurfacesGiveTheirBoxWithAMargin)
{
    View3dPanel& panel = app->view3d;
    app->cloudList.addLoadedCloud(cloud(), "/data/site.las");
    panel.extentSource = View3dPanel::FromSurfaces;
    Surface3d small, wide, elsewhere;
    small.vertices = {{500010, 5800020, 5}, {500012, 5800021, 6}};
    wide.vertices = {{500100, 5800000, 0}, {500300, 5800050, 1}};
    elsewhere.vertices = {{0, 0, 0}};
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {small, wide, elsewhere, Surface3d{}};
    }
    std::vector<int>& selected = app->view.surfaceSelection;
    struct Row {
        const char* what;
        std::vector<int> selected;
        bool usable;
        OrthoExtent expected;
    };
    const Row rows[] = {
        {"nothing selected", {}, false, {}},
        {"no vertices", {3, 9, -1}, false, {}},
        // 2 m across: 3 % is below a metre, so a metre on every side.
        {"small", {0}, true, {500009, 5800019, 500013, 5800022}},
        // Both: 290 m across, 8.7 m on every side.
        {"both", {1, 0}, true, {500010 - 8.7, 5800000 - 8.7, 500300 + 8.7, 5800050 + 8.7}},
    };
    for (const Row& r : rows) {
        selected = r.selected;
        OrthoExtent e;
        ASSERT_EQ(panel.orthoExtent(e), r.usable) << r.what;
        if (!r.usable) continue;
        EXPECT_NEAR(e.west, r.expected.west, 1e-6) << r.what;
        EXPECT_NEAR(e.south, r.expected.south, 1e-6) << r.what;
        EXPECT_NEAR(e.east, r.expected.east, 1e-6) << r.what;
        EXPECT_NEAR(e.north, r.expected.north, 1e-6) << r.what;
    }
}

TEST(View3dSky, TheGradientMixesTheSortedStops)
{
    const std::vector<ColourStop>& sky = defaultSkyStops();
    ASSERT_EQ(sky.size(), 3u);
    const glm::vec3 bottom = skyGradientColour(sky, 0.0f), horizon = skyGradientColour(sky, 0.5f);
    EXPECT_FLOAT_EQ(bottom.r, 0.10f);
    EXPECT_FLOAT_EQ(horizon.b, 0.70f);
    EXPECT_NEAR(skyGradientColour(sky, 0.25f).g, (0.09f + 0.60f) / 2, 1e-6f) << "halfway between the two lower stops";
    EXPECT_FLOAT_EQ(skyGradientColour(sky, 1.0f).b, 0.52f);
    // Stops in any stored order are taken sorted; two stops at one position do not divide by zero.
    const std::vector<ColourStop> shuffled = {{1.0f, 1, 1, 1}, {0.0f, 0, 0, 0}, {0.0f, 0.5f, 0.5f, 0.5f}};
    EXPECT_NEAR(skyGradientColour(shuffled, 0.5f).r, 0.75f, 1e-6f) << "from the later of the two stops at 0";
    EXPECT_TRUE(std::isfinite(skyGradientColour(shuffled, 0.0f).r));
    // Above the last stop the last colour holds; with no stops the sky is black.
    EXPECT_FLOAT_EQ(skyGradientColour({{0.2f, 0, 0, 0}, {0.6f, 1, 0, 0}}, 0.9f).r, 1.0f);
    EXPECT_FLOAT_EQ(skyGradientColour({}, 0.5f).g, 0.0f);
}

}  // namespace
}  // namespace zelt
