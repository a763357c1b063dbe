// The Properties panel's 3D surface section: the area of the mesh in 3D, and its name and layer edits (one
// undo step each, the name trimmed; kept on a locked surface or layer).
#include "ui/properties_panel.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/property_edits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelt::ui {
namespace {

TEST(SurfaceProperties, AreaCountsEveryTriangleInThreeDimensions)
{
    Surface3d s;
    // A 4 x 3 rectangle tilted to rise 4 over its 3 m side: 4 x 5 = 20 m2; a triangle naming a missing point is left out.
    s.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 3, 4}, {0, 3, 4}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 9}};
    EXPECT_NEAR(surfaceArea3d(s), 20.0, 1e-12);
    s.triangles.clear();
    EXPECT_EQ(surfaceArea3d(s), 0.0);
}

TEST(SurfaceProperties, NameAndLayerAreOneUndoStepEach)
{
    VrShared vr;
    UndoHistory history;
    PropertyEditContext ctx{vr, history, -1};
    auto surf = [&vr] {
        std::lock_guard lock(vr.surfacesMutex);
        return vr.surfaces.at(0);
    };
    vr.surfaces.resize(1);
    vr.surfaces[0].name = "Old";
    ASSERT_TRUE(setSurfaceName(ctx, 0, surf(), "  Terrace north \t"));
    EXPECT_EQ(surf().name, "Terrace north");
    ASSERT_TRUE(setSurfaceLayer(ctx, 0, surf(), 2));
    EXPECT_EQ(surf().layer, 2);
    EXPECT_FALSE(setSurfaceName(ctx, 3, surf(), "x")) << "an index no longer in the list writes nothing";
    EXPECT_EQ(history.undoStack.size(), 2u);
    history.undo([&](const UndoStep& st, bool u) { applyUndoStep(vr, history, st, u); });
    history.undo([&](const UndoStep& st, bool u) { applyUndoStep(vr, history, st, u); });
    EXPECT_EQ(surf().name, "Old");
    EXPECT_EQ(surf().layer, 0);
}

TEST(SurfaceProperties, ALockedSurfaceOrOneOnALockedLayerKeepsItsNameAndLayerButNotItsSwitches)
{
    VrShared vr;
    UndoHistory history;
    PropertyEditContext ctx{vr, history, -1};
    {
        std::lock_guard lock(vr.layersMutex);
        vr.layers.resize(2);
        std::strncpy(vr.layers[1].name, "Survey", sizeof vr.layers[1].name - 1);
        vr.layers[1].locked = 1;
    }
    vr.surfaces.resize(2);
    vr.surfaces[0].locked = true;
    vr.surfaces[1].layer = 1;
    struct Case {
        int index;
        const char* status;
    } cases[] = {{0, "That surface is locked -- unlock it to change it"},
                 {1, "That surface is on the locked layer 'Survey' -- unlock the layer to change it"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Surface3d shown = vr.surfaces[std::size_t(c.index)];
        EXPECT_FALSE(setSurfaceName(ctx, c.index, shown, "x"));
        EXPECT_EQ(vr.statusText(), c.status);
        EXPECT_FALSE(setSurfaceLayer(ctx, c.index, shown, 0));
        EXPECT_EQ(vr.surfaces[std::size_t(c.index)].name, "");
        EXPECT_TRUE(history.undoStack.empty());
    }
    ASSERT_TRUE(setSurfaceShowWireframe(ctx, 1, vr.surfaces[1], true)) << "showing and hiding stay free";
    EXPECT_EQ(history.undoStack.size(), 1u);
}

}  // namespace
}  // namespace zelt::ui
