#include <algorithm>

#include <gtest/gtest.h>

#include "model/surface_lines.h"
#include "scene/vr_shared.h"
#include "surface_fixture.h"

namespace zelt {
namespace {

void addLine(VrShared& vr, glm::dvec3 a, glm::dvec3 b)
{
    LineRecord l;
    l.a = a;
    l.b = b;
    vr.lines.push_back(l);
}

// A 9 x 9 grid of 1 m resampled against the four lines of its outline square, which are in the drawing.
void surfaceWithBoundary(VrShared& vr)
{
    Surface3d s = test::flatGrid(9, 1.0);
    const glm::dvec3 c[4] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}};
    for (int k = 0; k < 4; ++k) {
        s.boundaryLines.push_back({c[k], c[(k + 1) % 4]});
        addLine(vr, c[(k + 1) % 4], c[k]);  // drawn the other way round
    }
    addLine(vr, {20, 20, 0}, {30, 20, 0});
    vr.surfaces.push_back(s);
}

TEST(SurfaceLines, SelectingASurfacesLines)
{
    VrShared vr;
    surfaceWithBoundary(vr);
    std::string message;
    vr.selectedLines = {4};
    EXPECT_EQ(selectSurfaceLines(vr, {0}, true, true, &message), 4u);
    EXPECT_EQ(vr.selectedLines, (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
    EXPECT_EQ(selectSurfaceLines(vr, {0}, true, false, &message), 4u);
    EXPECT_EQ(vr.selectedLines.size(), 4u);
    struct Case {
        const char* what;
        bool boundary;
        std::vector<int> surfaces;
        const char* message;
    };
    for (const Case& c : {Case{"no break lines", false, {0}, "this surface has no break lines"},
                          Case{"no surface", true, {7},
                               "this surface has no boundary lines (it was not resampled against selected lines)"}}) {
        EXPECT_EQ(selectSurfaceLines(vr, c.surfaces, c.boundary, false, &message), 0u) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    for (LineRecord& l : vr.lines) l.a.y += 0.002, l.b.y += 0.002;  // 2 mm off: no longer the same lines
    EXPECT_EQ(selectSurfaceLines(vr, {0}, true, false, &message), 0u);
    EXPECT_EQ(message, "the boundary lines are no longer in the drawing");
}

TEST(SurfaceLines, BreakLinesAddedToSelectedSurfaces)
{
    VrShared vr;
    surfaceWithBoundary(vr);
    UndoHistory history;
    std::string message;
    EXPECT_EQ(remeshWithBreakLines(vr, history, {}, 0.25, &message), 0u);
    EXPECT_EQ(message, "select a 3D surface first");
    EXPECT_EQ(remeshWithBreakLines(vr, history, {0}, 0.25, &message), 0u);
    EXPECT_EQ(message, "select the lines to use as break lines");
    addLine(vr, {1.3, 1.2, 0}, {6.6, 5.1, 0});
    vr.selectedLines = {5, 4};  // one over the surface, one wholly outside it: both are stored
    EXPECT_EQ(remeshWithBreakLines(vr, history, {0}, 0.25, &message), 2u);
    EXPECT_EQ(vr.surfaces[0].breakLines.size(), 2u);
    EXPECT_GE(vr.surfaces[0].breakStart, 0);
    EXPECT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(remeshWithBreakLines(vr, history, {0}, 0.25, &message), 0u);
    EXPECT_EQ(message, "could not re-mesh with those break lines (are they over the surface?)");
    EXPECT_EQ(history.undoStack.size(), 1u);

    // Split at m: the pieces keep the stored direction; a split at an end adds one piece.
    splitSurfaceBreakLine(vr, {6.6, 5.1, 0}, {1.3, 1.2, 0}, {4, 3, 0}, 0.25);
    auto& lines = vr.surfaces[0].breakLines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][0], glm::dvec3(1.3, 1.2, 0));
    EXPECT_EQ(lines[1][1], glm::dvec3(4, 3, 0));
    splitSurfaceBreakLine(vr, {20, 20, 0}, {30, 20, 0}, {20, 20, 0}, 0.25);
    EXPECT_EQ(lines.size(), 3u);

    // Deleting lines: boundary copies go without a re-mesh, a break line goes with one.
    const auto triangles = vr.surfaces[0].triangles;
    surfacesForgetLines(vr, {{glm::dvec3(8, 0, 0), glm::dvec3(0, 0, 0)}}, 0.25);
    EXPECT_EQ(vr.surfaces[0].boundaryLines.size(), 3u);
    EXPECT_EQ(vr.surfaces[0].triangles, triangles);
    surfacesForgetLines(vr, {{glm::dvec3(4, 3, 0), glm::dvec3(1.3, 1.2, 0)}}, 0.25);
    EXPECT_EQ(lines.size(), 2u);

    std::vector<Face> faces(2);
    faces[0].vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    faces[1].vertices = {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}};
    EXPECT_EQ(removeFacesOnLines(faces, {{glm::dvec3(1, 1.0005, 0), glm::dvec3(1, 0, 0)}}, 0.001), 1u);
    EXPECT_EQ(faces.size(), 1u);
}

TEST(SurfacesFollowPoints, BoundaryAndBreakLinesFollowMovedPoints)
{
    VrShared vr;
    surfaceWithBoundary(vr);
    const auto revision = vr.surfacesRevision.load();
    struct Case {
        const char* what;
        std::vector<glm::dvec3> from, to;
    };
    for (const Case& c : {Case{"a point on no stored line", {{3, 3, 0}}, {{3, 4, 0}}},
                          Case{"lists of different lengths", {{0, 0, 0}}, {}},
                          Case{"2 mm from a stored end", {{0, 0.002, 0}}, {{0, -1, 0}}}})
        EXPECT_FALSE(surfacesFollowPoints(vr, c.from, c.to, 0.25)) << c.what;
    EXPECT_EQ(vr.surfacesRevision.load(), revision);

    // The bottom line moves down by 0.5 m: its vertices come along and the outline follows.
    ASSERT_TRUE(surfacesFollowPoints(vr, {{0, 0, 0}, {8, 0, 0}}, {{0, -0.5, 0}, {8, -0.5, 0}}, 0.25));
    const Surface3d& s = vr.surfaces[0];
    EXPECT_EQ(s.boundaryLines[0][0], glm::dvec3(0, -0.5, 0));
    EXPECT_EQ(s.boundaryLines[3][1], glm::dvec3(0, -0.5, 0));  // the left line's end too
    EXPECT_NEAR(test::planArea(s), 68.0, 1e-9);
    EXPECT_EQ(std::count_if(s.baseVertices.begin(), s.baseVertices.end(), [](const glm::dvec3& v) { return v.y == -0.5; }), 9);

    // One end of the top line: the vertices on it move in proportion, the one at the fixed end stays.
    ASSERT_TRUE(surfacesFollowPoints(vr, {{8, 8, 0}}, {{8, 10, 0}}, 0.25));
    const Surface3d& t = vr.surfaces[0];
    EXPECT_EQ(std::count(t.baseVertices.begin(), t.baseVertices.end(), glm::dvec3(4, 9, 0)), 1);
    EXPECT_EQ(std::count(t.baseVertices.begin(), t.baseVertices.end(), glm::dvec3(0, 8, 0)), 1);

    // A point that ends two break-line segments moves both ends; the surface re-meshes once.
    vr.surfaces[0].breakLines = {{glm::dvec3(2, 2, 0), glm::dvec3(4, 4, 0)}, {glm::dvec3(4, 4, 0), glm::dvec3(6, 2, 0)}};
    ASSERT_TRUE(vr.surfaces[0].triangulate(0.25));
    const auto before = vr.surfacesRevision.load();
    ASSERT_TRUE(surfacesFollowPoints(vr, {{4, 4, 0}}, {{4, 5, 0}}, 0.25));
    EXPECT_EQ(vr.surfaces[0].breakLines[0][1], glm::dvec3(4, 5, 0));
    EXPECT_EQ(vr.surfaces[0].breakLines[1][0], glm::dvec3(4, 5, 0));
    EXPECT_EQ(vr.surfacesRevision.load(), before + 1);
}

}  // namespace
}  // namespace zelt
