// The Properties panel's 3D surface section: the area of the mesh in 3D, and its name and layer edits (one
// undo step each, the name trimmed).
#include "ui/properties_panel.h"
#include "ui/property_edits.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(setSurfaceName(ctx, 0, "  Terrace north \t"));
    EXPECT_EQ(surf().name, "Terrace north");
    ASSERT_TRUE(setSurfaceLayer(ctx, 0, 2));
    EXPECT_EQ(surf().layer, 2);
    EXPECT_FALSE(setSurfaceName(ctx, 3, "x")) << "an index no longer in the list writes nothing";
    EXPECT_EQ(history.undoStack.size(), 2u);
    history.undo([&](const UndoStep& st, bool u) { applyUndoStep(vr, history, st, u); });
    history.undo([&](const UndoStep& st, bool u) { applyUndoStep(vr, history, st, u); });
    EXPECT_EQ(surf().name, "Old");
    EXPECT_EQ(surf().layer, 0);
}

}  // namespace
}  // namespace zelt::ui
