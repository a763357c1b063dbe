/*
 * Edits a single Surface3d directly, with no undo history or shared scene around it. Vertex
 * removal is judged by the vertex count, the outline and the plan area, and a refused removal by
 * the saved form of the surface being unchanged. The segment tests cover the matching of break
 * lines and the moving of vertices that lie on a segment, both with a tolerance between 0.9 mm and
 * 2 mm as far as the cases show.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "surface_fixture.h"

namespace zelt {
namespace {

// A 10 x 10 grid whose vertex 5 is interior (swapped with vertex 55).
Surface3d gridWithInteriorFive()
{
    Surface3d s = test::flatGrid(10, 1.0);
    // With ten vertices a row, 5 lies on the outline at (5, 0) and 55 = 5 x 10 + 5 inside at (5,
    // 5).
    std::swap(s.baseVertices[5], s.baseVertices[55]);
    // Both numbers are exchanged in one pass; replacing them one after the other would turn both
    // into the same vertex. With positions and indices swapped alike, the shape stays as it was.
    for (auto& t : s.triangles)
        for (auto& v : t) v = v == 5 ? 55 : v == 55 ? 5 : v;
    s.vertices = s.baseVertices;
    // The outline is stored as vertex numbers, and its edges at (5, 0) must now name 55.
    s.rebuildBoundaryEdges();
    return s;
}

TEST(SurfaceRemoveVertices, RemovesWhatItCanAndRefusesTheRest)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> list;
        std::size_t removed;
    };
    // 98 of the 100 vertices. The two that would remain cannot form a triangle, so the whole
    // request is refused.
    std::vector<std::int32_t> allButTwo;
    for (int i = 2; i < 100; ++i) allButTwo.push_back(i);
    // A repeated index counts once and indices outside 0 to 99 are ignored, so the first list
    // removes one vertex. 100 is one past the last.
    const std::vector<Case> cases = {
        {"duplicates and bad indices", {5, 5, -1, 99999}, 1},
        {"nothing valid", {-3, 100}, 0},
        {"all but two", allButTwo, 0},
        {"three consecutive outline vertices", {1, 2, 3}, 3},
    };
    for (const auto& c : cases) {
        Surface3d s = gridWithInteriorFive();
        const std::string before = test::saved(s);
        EXPECT_EQ(s.removeVertices(c.list, 0.25), c.removed) << c.what;
        if (!c.removed) {
            EXPECT_EQ(test::saved(s), before) << c.what;
        } else {
            EXPECT_EQ(s.baseVertices.size(), 100 - c.removed) << c.what;
            // The remaining vertices are renumbered, so an index left from the old numbering could
            // point past the end of the shorter list.
            for (const auto& t : s.triangles)
                for (auto v : t) EXPECT_LT(v, s.baseVertices.size()) << c.what;
        }
    }
}

TEST(SurfaceRemoveVertices, InteriorVertexLeavesTheOutlineAndAreaAlone)
{
    Surface3d s = gridWithInteriorFive();
    const auto outline = s.boundaryEdges.size();
    ASSERT_EQ(s.removeVertices({5}, 0.25), 1u);
    EXPECT_EQ(s.boundaryEdges.size(), outline);
    // Ten vertices a side at 1 m span 9 m, and 9 x 9 = 81: the hole left by the vertex has been
    // filled again.
    EXPECT_NEAR(test::planArea(s), 81.0, 1e-9);
}

TEST(SurfaceRemoveVertices, CornerVertexCutsTheCorner)
{
    Surface3d s = gridWithInteriorFive();
    ASSERT_EQ(s.removeVertices({0}, 0.25), 1u);  // the corner (0, 0)
    // The cut takes off the triangle (0, 0), (1, 0), (0, 1), half a square metre of the 81.
    EXPECT_NEAR(test::planArea(s), 80.5, 1e-9);
}

TEST(SurfaceRemoveVertices, VertexOnThreeOutlineEdgesIsRefused)
{
    Surface3d s = gridWithInteriorFive();
    // The corner already has two outline edges. A third leaves no single pair of neighbours to
    // join once it is gone.
    s.boundaryEdges.push_back({0, 11});
    const std::string before = test::saved(s);
    EXPECT_EQ(s.removeVertices({0}, 0.25), 0u);
    EXPECT_EQ(test::saved(s), before);
}

TEST(SurfaceLines, SegmentsMatchWithinAMillimetreEitherWay)
{
    Surface3d s;
    s.breakLines = {{glm::dvec3(0, 0, 0), glm::dvec3(10, 0, 0)}, {glm::dvec3(5, 5, 0), glm::dvec3(5, 9, 1)}};
    struct Case {
        const char* what;
        glm::dvec3 a, b;
        std::int32_t found;
    };
    // The result is the position of the break line in the list, whichever way the segment runs, or
    // -1 when none matches.
    for (const Case& c : {Case{"as stored", {5, 5, 0}, {5, 9, 1}, 1}, Case{"reversed", {10, 0, 0}, {0, 0, 0}, 0},
                          Case{"0.9 mm off", {0, 0.0009, 0}, {10, 0, 0}, 0},
                          Case{"2 mm off", {0, 0.002, 0}, {10, 0, 0}, -1}})
        EXPECT_EQ(s.findBreakLine(c.a, c.b), c.found) << c.what;
}

TEST(SurfaceLines, VerticesOnAMovedSegmentFollowAtTheirFraction)
{
    Surface3d s;
    s.baseVertices = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {5, 0.002, 0}, {5, 3, 0}};
    // The far end moves by 4 in y and the near end stays, so the vertex halfway moves by 0.5 x 4 =
    // 2. The count of 3 includes the vertex at the fixed end, which lies on the segment but does
    // not change.
    EXPECT_EQ(s.moveVerticesOnSegment({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {10, 4, 0}), 3u);
    EXPECT_EQ(s.baseVertices[0], glm::dvec3(0, 0, 0));  // at the fixed end
    EXPECT_EQ(s.baseVertices[1], glm::dvec3(5, 2, 0));
    EXPECT_EQ(s.baseVertices[2], glm::dvec3(10, 4, 0));
    EXPECT_EQ(s.baseVertices[3], glm::dvec3(5, 0.002, 0));  // 2 mm off the segment
    // A segment without length gives no fraction to place a vertex by, so nothing is moved.
    EXPECT_EQ(s.moveVerticesOnSegment({1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}), 0u);
}

}  // namespace
}  // namespace zelt
