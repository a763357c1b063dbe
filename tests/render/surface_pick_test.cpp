// The 3D surfaces under the cursor with an identity projection (x, y are pixels, z the depth): which vertices a
// snap may land on, and which surface a click takes, by a table of surfaces, flags, layers, objects and slabs.
#include <algorithm>

#include <gtest/gtest.h>

#include "render/surface_pick.h"

namespace zelt {
namespace {

// A square of two triangles over (x0, y0)-(x0 + 10, y0 + 10) at depth z; outline edges round it.
Surface3d square(double x0, double y0, double z)
{
    Surface3d s;
    s.vertices = {{x0, y0, z}, {x0 + 10, y0, z}, {x0 + 10, y0 + 10, z}, {x0, y0 + 10, z}, {x0 + 5, y0 + 5, z}};
    s.triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    s.boundaryEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    return s;
}

bool identity(const glm::dvec3& w, glm::dvec3& out)
{
    out = w;
    return true;
}

SurfaceViewFilter shownLayers()
{
    SurfaceViewFilter f;
    f.layers = {{"0", 1, 2, 3, true, false}, {"Hidden", 1, 2, 3, false, false}, {"Locked", 1, 2, 3, true, true}};
    return f;
}

std::vector<glm::dvec3> snappable(const std::vector<Surface3d>& surfaces, const SurfaceViewFilter& f)
{
    std::vector<glm::dvec3> out;
    forEachSnappableSurfaceVertex(surfaces, f, [&](const glm::dvec3& p) { out.push_back(p); });
    return out;
}

TEST(SurfacePick, SnappableVerticesFollowTheFlagsLayersObjectsAndSection)
{
    struct Case {
        const char* name;
        void (*change)(Surface3d&, SurfaceViewFilter&);
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"every vertex", [](Surface3d&, SurfaceViewFilter&) {}, 5},
        {"hidden surface", [](Surface3d& s, SurfaceViewFilter&) { s.hidden = true; }, 0},
        {"hidden layer", [](Surface3d& s, SurfaceViewFilter&) { s.layer = 1; }, 0},
        // A locked layer still offers its points to snap to; only clicks leave it alone.
        {"locked layer", [](Surface3d& s, SurfaceViewFilter&) { s.layer = 2; }, 5},
        {"layer not in the table", [](Surface3d& s, SurfaceViewFilter&) { s.layer = 9; }, 5},
        {"pinned outline keeps its ends out", [](Surface3d& s, SurfaceViewFilter&) { s.boundaryLocked = true; }, 1},
        {"object hidden", [](Surface3d& s, SurfaceViewFilter& f) {
             s.sourceObject = 7;
             f.hiddenObjects = {7};
         }, 0},
        // A slab 1 thick around x = 5 keeps the centre vertex only.
        {"section", [](Surface3d&, SurfaceViewFilter& f) { f.slabs = {{{1, 0, 0}, 5.0f, 0.5f}}; }, 1},
        {"section relative to the cloud origin", [](Surface3d&, SurfaceViewFilter& f) {
             f.slabs = {{{1, 0, 0}, 0.0f, 0.5f}};
             f.cloudOrigin = {10, 0, 0};
         }, 2},
    };
    for (const Case& c : cases) {
        std::vector<Surface3d> surfaces{square(0, 0, 1)};
        SurfaceViewFilter f = shownLayers();
        c.change(surfaces[0], f);
        EXPECT_EQ(snappable(surfaces, f).size(), c.count) << c.name;
    }
    std::vector<Surface3d> pinned{square(0, 0, 1)};
    pinned[0].boundaryLocked = true;
    const auto left = snappable(pinned, shownLayers());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], glm::dvec3(5, 5, 1)) << "the inner vertex is free";
}

TEST(SurfacePick, AClickTakesTheNearestSurfaceItMayPick)
{
    struct Case {
        const char* name;
        void (*change)(std::vector<Surface3d>&, SurfaceViewFilter&);
        double x, y;
        int surface;
        double depth;
    };
    // Surface 0 at depth 2, surface 1 over the same place at depth 1 (nearer), surface 2 beside them.
    const std::vector<Case> cases = {
        {"the nearer of two", [](std::vector<Surface3d>&, SurfaceViewFilter&) {}, 3, 4, 1, 1.0},
        {"beside both", [](std::vector<Surface3d>&, SurfaceViewFilter&) {}, 25, 5, 2, 3.0},
        {"nothing there", [](std::vector<Surface3d>&, SurfaceViewFilter&) {}, 50, 50, -1, 1e30},
        {"on a shared edge", [](std::vector<Surface3d>&, SurfaceViewFilter&) {}, 10, 5, 1, 1.0},
        {"nearer one locked", [](std::vector<Surface3d>& s, SurfaceViewFilter&) { s[1].locked = true; }, 3, 4, 0, 2.0},
        {"nearer one hidden", [](std::vector<Surface3d>& s, SurfaceViewFilter&) { s[1].hidden = true; }, 3, 4, 0, 2.0},
        {"nearer one not drawn", [](std::vector<Surface3d>& s, SurfaceViewFilter&) { s[1].facesShown = false; }, 3, 4, 0, 2.0},
        {"nearer one as wireframe", [](std::vector<Surface3d>& s, SurfaceViewFilter&) {
             s[1].facesShown = false;
             s[1].wireframe = true;
         }, 3, 4, 1, 1.0},
        {"nearer one on a locked layer", [](std::vector<Surface3d>& s, SurfaceViewFilter&) { s[1].layer = 2; }, 3, 4, 0, 2.0},
        {"nearer one on a hidden layer", [](std::vector<Surface3d>& s, SurfaceViewFilter&) { s[1].layer = 1; }, 3, 4, 0, 2.0},
        {"nearer one's object hidden", [](std::vector<Surface3d>& s, SurfaceViewFilter& f) {
             s[1].sourceObject = 3;
             f.hiddenObjects = {3};
         }, 3, 4, 0, 2.0},
        // A slab around depth 2 cuts the nearer surface away; the one inside stays pickable.
        {"nearer one cut by the section", [](std::vector<Surface3d>&, SurfaceViewFilter& f) {
             f.slabs = {{{0, 0, 1}, 2.0f, 0.25f}};
         }, 3, 4, 0, 2.0},
        // Two slabs show their union: the surface inside the second one only is drawn, so it is picked.
        {"inside the second of two slabs", [](std::vector<Surface3d>&, SurfaceViewFilter& f) {
             f.slabs = {{{0, 0, 1}, 5.0f, 0.25f}, {{0, 0, 1}, 2.0f, 0.25f}};
         }, 3, 4, 0, 2.0},
        // A slab that only grazes a triangle's corner leaves it no area: it does not count.
        {"a slab touching one corner", [](std::vector<Surface3d>& s, SurfaceViewFilter& f) {
             s = {s[2]};
             f.slabs = {{{1, 0, 0}, 19.0f, 1.0f}};
         }, 25, 5, -1, 1e30},
    };
    for (const Case& c : cases) {
        std::vector<Surface3d> surfaces{square(0, 0, 2), square(0, 0, 1), square(20, 0, 3)};
        SurfaceViewFilter f = shownLayers();
        c.change(surfaces, f);
        double depth = 0.0;
        EXPECT_EQ(pickSurfaceAt(surfaces, c.x, c.y, identity, f, &depth), c.surface) << c.name;
        EXPECT_DOUBLE_EQ(depth, c.depth) << c.name;
    }
}

TEST(SurfacePick, ASurfaceSeenEdgeOnPicksWithItsAverageDepth)
{
    // All three corners on one screen line: no area, the cursor on it.
    Surface3d s;
    s.vertices = {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}};
    s.triangles = {{0, 1, 2}};
    double depth = 0.0;
    EXPECT_EQ(pickSurfaceAt({s}, 5, 0, identity, shownLayers(), &depth), 0);
    EXPECT_DOUBLE_EQ(depth, 2.0);
    // A triangle naming a vertex it does not have is passed over.
    s.triangles = {{0, 1, 7}};
    EXPECT_EQ(pickSurfaceAt({s}, 5, 0, identity, shownLayers(), &depth), -1);
}

TEST(SurfacePick, SurfacePointEditingFindsTheVertexUnderTheCursor)
{
    std::vector<Surface3d> surfaces{square(0, 0, 1), square(100, 0, 1)};
    const SurfaceViewFilter f = shownLayers();
    struct Case {
        const char* name;
        int surface;
        double x, y;
        int vertex;
    };
    const std::vector<Case> cases = {
        {"on a corner", 0, 0.5, 0.5, 0},
        {"10.9 pixels away", 0, -10.9, 0, 0},
        {"11 pixels away", 0, -11, 0, -1},
        {"the nearer of two", 0, 6, 6, 4},
        {"only the surface asked for", 1, 0.5, 0.5, -1},
        {"an index past the list", 2, 0, 0, -1},
        {"a negative index", -1, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestSurfaceVertexAt(surfaces, c.surface, c.x, c.y, identity, f), c.vertex) << c.name;

    surfaces[0].boundaryLocked = true;
    EXPECT_EQ(nearestSurfaceVertexAt(surfaces, 0, 0.5, 0.5, identity, f), 4) << "a pinned outline offers its inside";
    SurfaceViewFilter cut = f;
    cut.slabs = {{{1, 0, 0}, 10.0f, 0.5f}};
    surfaces[0].boundaryLocked = false;
    EXPECT_EQ(nearestSurfaceVertexAt(surfaces, 0, 6, 4, identity, cut), 1) << "the section leaves x = 10 only";
}

TEST(SurfacePick, TheSurfaceBrushTakesTheNearestEditedVertexAnywhere)
{
    const std::vector<Surface3d> surfaces{square(0, 0, 1), square(100, 0, 1)};
    glm::dvec3 at;
    ASSERT_TRUE(nearestVertexOfSurfaces(surfaces, {7, 1, -3}, 0, 0, identity, at)) << "bad indices passed over";
    EXPECT_EQ(at, glm::dvec3(100, 0, 1)) << "no aperture: 100 pixels away";
    ASSERT_TRUE(nearestVertexOfSurfaces(surfaces, {0, 1}, 40, 9, identity, at));
    EXPECT_EQ(at, glm::dvec3(10, 10, 1));
    EXPECT_FALSE(nearestVertexOfSurfaces(surfaces, {}, 0, 0, identity, at));
    const FaceProjector nothingProjects = [](const glm::dvec3&, glm::dvec3&) { return false; };
    EXPECT_FALSE(nearestVertexOfSurfaces(surfaces, {0, 1}, 0, 0, nothingProjects, at));
}

TEST(SurfacePick, TheBrushRadiusIsMeasuredAcrossTheCursorRay)
{
    // Twice the world size on screen, x and y kept, z the depth.
    const FaceProjector doubled = [](const glm::dvec3& w, glm::dvec3& s) {
        s = {2 * w.x, 2 * w.y, w.z};
        return true;
    };
    const glm::dvec3 p(3, 4, 5);
    EXPECT_NEAR(brushRadiusPixels({0, 1, 0}, p, 1.5, doubled), 3.0, 1e-9) << "across a ray along Y: along X";
    EXPECT_NEAR(brushRadiusPixels({0, 0, -3}, p, 1.5, doubled), 3.0, 1e-9)
        << "a ray straight down measures across it with the X axis' help";
    EXPECT_EQ(brushRadiusPixels({0, 0, 0}, p, 1.5, doubled), 0.0) << "no ray";
    const FaceProjector farSideFails = [](const glm::dvec3& w, glm::dvec3& s) {
        s = w;
        return w.x < 3.5;
    };
    EXPECT_EQ(brushRadiusPixels({0, 1, 0}, p, 1.5, farSideFails), 0.0) << "one end does not project";
}

}  // namespace
}  // namespace zelt
