// The cloud point tools through their callers in an App without a window: O selects the object on the ground
// (Shift adds, Ctrl subtracts) and is refused on a locked cloud layer; an auto plane click makes the work plane
// and selects the ground's island; Shift+wheel sizes the sample sphere while the auto plane is armed.
#include <cstring>
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "scene/vr_shared.h"
#include <mutex>

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"

namespace zelt {
namespace {

// Level ground of 6 m x 6 m, 5 cm apart, and a 1 m cube of points standing on it.
std::shared_ptr<LoadedOctree> groundAndBox(std::size_t& boxPoints)
{
    auto c = std::make_shared<LoadedOctree>();
    auto add = [&](float x, float y, float z) {
        OctPoint p;
        p.x = x, p.y = y, p.z = z;
        c->points.push_back(p);
    };
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 120; ++j) add(0.05f * float(i), 0.05f * float(j), 0.0f);
    boxPoints = 0;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            for (int k = 4; k <= 20; k += 4) {
                add(2.5f + 0.05f * float(i), 2.5f + 0.05f * float(j), 0.05f * float(k));
                ++boxPoints;
            }
    LoadedNode node;
    node.count = std::uint32_t(c->points.size());
    node.min[0] = node.min[1] = node.min[2] = -10.0f;
    node.size = 40.0f;
    c->loadedNodes.push_back(node);
    return c;
}

struct PointTools : test::AppFixture {
    std::size_t boxPoints = 0;
    void SetUp() override
    {
        AppFixture::SetUp();
        list->addLoadedCloud(groundAndBox(boxPoints), "ground.las");
        ASSERT_TRUE(app->cloudList.current);
    }
    std::int32_t selected()
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        return app->shared.selectedPointCount;
    }
};

TEST_F(PointTools, OTakesTheObjectCombinesByTheKeysAndIsRefusedOnALockedLayer)
{
    ViewObjectTools& tools = app->viewObjects;
    tools.objectSelectKey(false, false);
    EXPECT_EQ(app->shared.statusText().rfind("Object: " + std::to_string(boxPoints) + " point(s) selected relative to the "
                                             "detected ground", 0),
              0u)
        << app->shared.statusText();
    EXPECT_EQ(selected(), std::int32_t(boxPoints));
    EXPECT_TRUE(tools.objectLive.live);
    tools.objectSelectKey(true, false);  // Shift adds: nothing new
    EXPECT_EQ(selected(), std::int32_t(boxPoints));
    tools.objectSelectKey(false, true);  // Ctrl subtracts
    EXPECT_EQ(selected(), 0);

    // The cloud's layer locked: refused with the sentence, the selection as it was.
    CloudSlot& slot = list->clouds[std::size_t(list->selectedCloud)];
    {
        std::lock_guard lock(app->shared.layersMutex);
        if (app->shared.layers.empty()) {
            Layer zero;
            std::strcpy(zero.name, "0");
            app->shared.layers.push_back(zero);
        }
        if (slot.layer < 0) slot.layer = 0;
        app->shared.layers[std::size_t(slot.layer)].locked = 1;
    }
    tools.objectSelectKey(false, false);
    EXPECT_EQ(app->shared.statusText(), kPointEditLockedText);
    EXPECT_EQ(selected(), 0);
}

TEST_F(PointTools, APlainOCombinesByTheShapeModeAndTheKeysStillWin)
{
    ViewObjectTools& tools = app->viewObjects;
    auto shapeMode = [&](int mode) {
        app->shared.spec2dPselCombine.store(mode);  // as the Select points card's "Shape mode" row sets it
        app->viewTools.takeSharedSelectionSettings();
    };
    tools.objectSelectKey(false, false);
    ASSERT_EQ(selected(), std::int32_t(boxPoints));
    shapeMode(2);
    tools.objectSelectKey(false, false);
    EXPECT_EQ(selected(), 0) << "Subtract";
    tools.objectSelectKey(true, false);
    EXPECT_EQ(selected(), std::int32_t(boxPoints)) << "Shift adds whatever the mode";
    // Intersect keeps only what is selected and in the object: a plain O after selecting the ground too.
    app->shared.sectionThickness = 0.1f;
    shapeMode(1);
    tools.autoPlaneAt({1.0f, 1.0f, 0.0f}, false, false);
    ASSERT_EQ(selected(), std::int32_t(boxPoints + 120 * 120)) << "Add";
    shapeMode(3);
    tools.objectSelectKey(false, false);
    EXPECT_EQ(selected(), std::int32_t(boxPoints)) << "Intersect";
}

TEST_F(PointTools, AnAutoPlaneClickMakesTheWorkPlaneAndSelectsTheGroundIsland)
{
    app->shared.sectionThickness = 0.1f;
    app->viewObjects.autoPlaneAt({1.0f, 1.0f, 0.0f}, false, false);
    ASSERT_TRUE(app->shared.workPlaneOn.load());
    {
        std::lock_guard lock(app->shared.workPlaneMutex);
        EXPECT_NEAR(app->shared.workPlaneNormal[2], 1.0f, 1e-4f);
    }
    // The ground alone: the box starts 20 cm up, outside the 5 cm half slab.
    EXPECT_EQ(selected(), 120 * 120);
}

TEST_F(PointTools, ShiftWheelSizesTheSampleSphereOnlyWhileTheAutoPlaneIsArmed)
{
    ViewObjectTools& tools = app->viewObjects;
    app->shared.planeSampleRadius = 0.15f;
    EXPECT_FALSE(tools.autoPlaneWheel(1.0f, true)) << "not armed: the wheel zooms";
    tools.autoPlaneArmed = true;
    EXPECT_FALSE(tools.autoPlaneWheel(1.0f, false)) << "without Shift the wheel zooms";
    EXPECT_TRUE(tools.autoPlaneWheel(2.0f, true));
    EXPECT_NEAR(app->shared.planeSampleRadius.load(), 0.15f * 1.15f * 1.15f, 1e-5f);
    for (int i = 0; i < 40; ++i) tools.autoPlaneWheel(-1.0f, true);
    EXPECT_FLOAT_EQ(app->shared.planeSampleRadius.load(), 0.02f) << "held to the smallest sphere";
}

}  // namespace
}  // namespace zelt
