// The one-shot surface commands on the shared list: each is one undo step (none when nothing changed), the
// selections are emptied or renumbered, and the preview draws every n-th sample above two million.
#include <gtest/gtest.h>
#include "scene/undo_stack.h"

#include <glm/geometric.hpp>

#include "model/surface_commands.h"
#include "model/surface_preview.h"
#include "scene/vr_shared.h"
#include "surface_fixture.h"

namespace zelt {
namespace {

// Fails when there is no step to undo. A failed ASSERT leaves this helper but not the test that
// called it, so the checks after the call still run.
void undoOnce(VrShared& shared, UndoHistory& history)
{
    ASSERT_TRUE(history.undo([&](const UndoStep& step, bool undo) { applyUndoStep(shared, history, step, undo); }));
}

TEST(SurfaceCommands, DeletingPointsOnTwoSurfacesRemeshesBothAndOneUndoBringsThemBack)
{
    VrShared shared;
    UndoHistory history;
    shared.surfaces = {test::flatGrid(6, 1.0), test::flatGrid(5, 1.0)};
    const std::vector<Surface3d> before = shared.surfaces;
    // Pairs of surface and vertex, deliberately mixed in order. The last names surface 7, which
    // does not exist, and is passed over: 3 points go, two from the first grid (36 to 34) and one
    // from the second (25 to 24).
    std::vector<SurfacePointRef> selection{{0, 14}, {1, 12}, {0, 15}, {7, 0}};
    EXPECT_EQ(deleteSurfacePoints(shared, history, selection, 1.0), 3);
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(shared.surfaces[0].vertices.size(), 34u);
    EXPECT_EQ(shared.surfaces[1].vertices.size(), 24u);
    // Two surfaces changed, yet a single step covers both, so one undo restores them together.
    EXPECT_EQ(history.undoStack.size(), 1u);
    undoOnce(shared, history);
    ASSERT_EQ(shared.surfaces.size(), 2u);
    EXPECT_EQ(shared.surfaces[0].vertices.size(), before[0].vertices.size());
    EXPECT_EQ(shared.surfaces[1].vertices.size(), before[1].vertices.size());

    // A triangle cannot lose a corner: refused, no step, the selection stays.
    Surface3d tiny;
    tiny.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tiny.triangles = {{0, 1, 2}};
    shared.surfaces = {tiny};
    // The size is noted here because the delete and undo above have already used this history.
    const std::size_t steps = history.undoStack.size();
    selection = {{0, 1}};
    EXPECT_EQ(deleteSurfacePoints(shared, history, selection, 1.0), 0);
    EXPECT_EQ(selection.size(), 1u);
    EXPECT_EQ(history.undoStack.size(), steps);
}

TEST(SurfaceCommands, PropagatedHeightMovesEachPointAlongItsOwnNormalAndSparesAPinnedOutline)
{
    VrShared shared;
    UndoHistory history;
    Surface3d tilted = test::flatGrid(3, 1.0);
    tilted.planeNormal = glm::normalize(glm::dvec3(0, 1, 1));
    // The heights rise with y and so do not follow the plane of the normal. Along that normal they
    // are (y + z) / sqrt(2): 1.414 at vertex 0 but 2.828 at vertex 4, so a move can be seen.
    for (glm::dvec3& v : tilted.baseVertices) v.z = 2.0 + v.y;
    // The working copy is brought into line with the base vertices just changed.
    tilted.vertices = tilted.baseVertices;
    shared.surfaces = {tilted, test::flatGrid(4, 1.0)};
    shared.surfaces[1].boundaryLocked = true;
    const double h = glm::dot(tilted.planeNormal, tilted.baseVertices[4]);  // (1, 1, 3)
    // Vertex 5 of the level grid is inside, vertex 0 on its pinned outline.
    const std::vector<SurfacePointRef> selection{{1, 5}, {1, 0}, {0, 0}, {3, 3}};
    // The height is taken from vertex 4 of surface 0. Of the four selected points {1, 0} is pinned
    // by the locked boundary and {3, 3} names no surface, which leaves two that move.
    EXPECT_EQ(propagateSurfaceHeight(shared, history, selection, 0, 4), 2);
    EXPECT_NEAR(shared.surfaces[1].baseVertices[5].z, h, 1e-12);
    EXPECT_EQ(shared.surfaces[1].baseVertices[0].z, 0.0);
    EXPECT_NEAR(glm::dot(shared.surfaces[0].planeNormal, shared.surfaces[0].baseVertices[0]), h, 1e-12);
    EXPECT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(propagateSurfaceHeight(shared, history, {}, 0, 4), 0);
    // Surface 0 has nine vertices, so there is no vertex 99 to take a height from. Like the empty
    // selection before it, this changes nothing and adds no step.
    EXPECT_EQ(propagateSurfaceHeight(shared, history, selection, 0, 99), 0);
    EXPECT_EQ(history.undoStack.size(), 1u);
}

TEST(SurfaceCommands, DeletingSurfacesKeepsTheOthersInOrderAndRenumbersTheSelections)
{
    VrShared shared;
    UndoHistory history;
    for (int i = 0; i < 7; ++i) {
        shared.surfaces.push_back(test::flatGrid(2, 1.0));
        // Named after its first position, so the joined names later show both which surfaces are
        // left and in what order.
        shared.surfaces.back().name = std::to_string(i);
    }
    std::vector<int> surfaces{2, 5, 40};
    std::vector<SurfacePointRef> points{{2, 0}};
    EXPECT_EQ(deleteSelectedSurfaces(shared, history, surfaces, points), 3u);
    std::string names;
    for (const Surface3d& s : shared.surfaces) names += s.name;
    EXPECT_EQ(names, "01346");
    // The selected point lay on surface 2, which is gone, so the point selection must be emptied
    // as well.
    EXPECT_TRUE(surfaces.empty() && points.empty());

    // Removing position 1 moves the later surfaces down by one: selected surface 3 becomes 2, and
    // point {3, 2} becomes {2, 2} with its vertex number untouched. Point {1, 0} lay on the
    // removed surface and is dropped.
    surfaces = {3};
    points = {{1, 0}, {3, 2}};
    ASSERT_TRUE(deleteSurfaceAt(shared, history, 1, surfaces, points));
    EXPECT_EQ(surfaces, std::vector<int>{2});
    EXPECT_EQ(points, (std::vector<SurfacePointRef>{{2, 2}}));
    EXPECT_FALSE(deleteSurfaceAt(shared, history, 9, surfaces, points));
    // One step for the group and one for the single surface. The refused position 9 added none, so
    // two undos lead back to seven surfaces.
    EXPECT_EQ(history.undoStack.size(), 2u);
    undoOnce(shared, history);
    undoOnce(shared, history);
    EXPECT_EQ(shared.surfaces.size(), 7u);
}

TEST(SurfacePreview, FiveMillionSamplesAreDrawnAtStrideThreeInTheirKindColours)
{
    // The stride is the sample count divided by two million, rounded up: exactly two million still
    // gives 1, one more gives 2, five million gives 3.
    EXPECT_EQ(previewStride(2000000), 1u);
    EXPECT_EQ(previewStride(2000001), 2u);
    std::vector<ResPoint> points(5000000);
    // Samples 0, 3, 6 and 9 are the first four drawn at stride 3, so the flags are set on those.
    // Sample 3 is both water and interpolated and must take the water colour.
    points[3].isWater = 1;
    points[3].isInterpolated = 1;
    points[6].isInterpolated = 1;
    points[9].isRim = 1;
    const std::uint32_t stride = previewStride(points.size());
    EXPECT_EQ(stride, 3u);
    std::vector<PreviewVertex> drawn;
    buildPreviewVertices(points, stride, drawn);
    // Samples 0, 3, and so on up to 4999998 are drawn: 4999998 / 3 + 1 = 1666667.
    EXPECT_EQ(drawn.size(), 1666667u);
    EXPECT_EQ(drawn[0].rgba, (std::array<std::uint8_t, 4>{255, 40, 30, 255}));
    EXPECT_EQ(drawn[1].rgba, (std::array<std::uint8_t, 4>{60, 150, 255, 255}));
    EXPECT_EQ(drawn[2].rgba, (std::array<std::uint8_t, 4>{255, 165, 40, 255}));
    EXPECT_EQ(drawn[3].rgba, (std::array<std::uint8_t, 4>{235, 60, 235, 255}));
}

}  // namespace
}  // namespace zelt
