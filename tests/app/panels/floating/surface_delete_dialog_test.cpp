// Deleting picked 3D surfaces: what the question says will go, what is deleted (locked ones and their
// layers' locks hold), one undo step that brings them back, and no step when nothing went.
#include "app/panels/floating/surface_delete_dialog.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

Surface3d surface(const char* name, std::size_t points, std::size_t links, std::int32_t layer = 0)
{
    Surface3d s;
    s.name = name;
    s.layer = layer;
    s.vertices.assign(points, glm::dvec3(0.0));
    s.breakLines.assign(links, {glm::dvec3(0.0), glm::dvec3(1.0)});
    return s;
}

std::vector<std::string> names(VrShared& vr)
{
    std::lock_guard lock(vr.surfacesMutex);
    std::vector<std::string> out;
    for (const Surface3d& s : vr.surfaces) out.push_back(s.name);
    return out;
}

TEST(SurfaceDelete, TheQuestionCountsPointsAndLinksOfTheSurfacesStillThere)
{
    VrShared vr;
    vr.surfaces = {surface("a", 100, 0), surface("b", 50, 0), surface("c", 10, 3)};
    struct Case {
        std::vector<int> picked;
        std::size_t heading;
        std::string line;
    } cases[] = {
        {{0, 1}, 2, "150 point(s) will go. The CAD lines stay."},
        {{0, 1, 2}, 3, "160 point(s) and 3 break line link(s) will go. The CAD lines stay."},
        {{1, 7}, 2, "50 point(s) will go. The CAD lines stay."},  // a gone index counts, adds nothing
        {{}, 0, "0 point(s) will go. The CAD lines stay."},
    };
    for (const Case& c : cases) {
        const SurfaceDeleteCounts n = countSurfacesToDelete(vr, c.picked);
        EXPECT_EQ(n.picked, c.heading);
        EXPECT_EQ(surfaceDeleteLine(n), c.line);
    }
}

TEST(SurfaceDelete, PickedSurfacesGoInOneUndoStepAndLockedOnesStay)
{
    VrShared vr;
    vr.layers.resize(2);
    vr.layers[1].locked = 1;
    vr.surfaces = {surface("a", 3, 0), surface("b", 3, 0), surface("c", 3, 0, 1), surface("d", 3, 0)};
    vr.surfaces[3].locked = true;
    UndoHistory history;
    const auto revision = vr.surfacesRevision.load();
    std::size_t kept = 0;
    EXPECT_EQ(deleteSurfaces(vr, history, {1, 0, 0, 2, 3, 9}, &kept), 2u);
    EXPECT_EQ(kept, 2u) << "the locked surface and the one on the locked layer";
    EXPECT_EQ(names(vr), (std::vector<std::string>{"c", "d"}));
    EXPECT_GT(vr.surfacesRevision.load(), revision);
    ASSERT_EQ(history.undoStack.size(), 1u);
    history.undo([&](const UndoStep& s, bool u) { applyUndoStep(vr, history, s, u); });
    EXPECT_EQ(names(vr), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Nothing that can go: no step, so the redo list stays.
    ASSERT_EQ(history.redoStack.size(), 1u);
    EXPECT_EQ(deleteSurfaces(vr, history, {2, 3, 12}, &kept), 0u);
    EXPECT_EQ(kept, 2u);
    EXPECT_TRUE(history.undoStack.empty());
    EXPECT_EQ(history.redoStack.size(), 1u);
}

}  // namespace
}  // namespace zelt
