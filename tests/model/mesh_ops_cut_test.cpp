// Fill, inset, knife cut, loop cut and merge on the small fixtures, compared as sets.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "mesh_fixtures.h"

namespace zelt {
namespace {

using mesh::edgeKey;
using test::asSet;

glm::dvec3 at(const test::MeshFixture& m, std::uint32_t id) { return mesh::pointPosition(m.drawing, id); }

// Standalone points at the positions, no Lines.
test::MeshFixture loosePoints(const std::vector<glm::dvec3>& positions)
{
    test::MeshFixture m;
    for (const glm::dvec3& p : positions)
        m.ids.push_back(m.drawing.createPoint(p, "MESH", nullptr, draw::kPointStandalone | draw::kPointColourByLayer));
    return m;
}

// The closed outline as its edges, the last corner joined to the first, so that the starting
// corner does not matter. An outline that crosses itself has other edges: 0,2,1,3 has 0-2 and 1-3
// where 0,1,2,3 has 0-1 and 2-3. The multiset keeps an edge that is walked twice.
std::multiset<std::uint64_t> sides(const std::vector<std::uint32_t>& outline)
{
    std::multiset<std::uint64_t> keys;
    for (std::size_t i = 0; i < outline.size(); ++i) keys.insert(edgeKey(outline[i], outline[(i + 1) % outline.size()]));
    return keys;
}

TEST(MeshFill, OutlineOrderAndFacing)
{
    struct Case {
        const char* name;
        std::vector<glm::dvec3> corners;  // a rectangle's corners in outline order
        std::vector<std::size_t> clicked;
        glm::dvec3 normal;
    };
    // The expected normal points along the positive axis whichever way the corners were clicked;
    // the two cases in x = 0 differ in click order alone. Collinear corners span no plane, and the
    // expected result is then +z.
    const std::vector<Case> cases{
        {"clicked across", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {0, 2, 1, 3}, {0, 0, 1}},
        {"clockwise from above", {{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}}, {0, 1, 2, 3}, {0, 0, 1}},
        {"in x = 0", {{0, 0, 0}, {0, 0, 1}, {0, 2, 1}, {0, 2, 0}}, {0, 1, 2, 3}, {1, 0, 0}},
        {"in x = 0, other order", {{0, 0, 0}, {0, 0, 1}, {0, 2, 1}, {0, 2, 0}}, {3, 2, 1, 0}, {1, 0, 0}},
        {"in y = 0", {{0, 0, 0}, {0, 0, 1}, {2, 0, 1}, {2, 0, 0}}, {0, 1, 2, 3}, {0, 1, 0}},
        {"in y = 0, clicked across", {{0, 0, 0}, {0, 0, 1}, {2, 0, 1}, {2, 0, 0}}, {0, 2, 3, 1}, {0, 1, 0}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m = loosePoints(c.corners);
        std::vector<std::uint32_t> clicked;
        // The clicked numbers are positions in the corner list and have to be turned into point
        // ids first.
        for (std::size_t i : c.clicked) clicked.push_back(m.ids[i]);
        mesh::Result r;
        mesh::fill(r, m.drawing, m.faces, 0, clicked, {});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.message, "Face made");
        ASSERT_EQ(m.faces.size(), 1u);
        EXPECT_EQ(sides(m.faces[0].cornerPointIds), sides(m.ids)) << "runs around without crossing";
        EXPECT_NEAR(glm::distance(m.faces[0].normal, c.normal), 0.0, 1e-9);
        // One Line for each side, the closing one included. The collinear case also gets three:
        // 0-1, 1-2 and the 2-0 that lies over both.
        EXPECT_EQ(m.lineCount(), c.corners.size());
    }
}

TEST(MeshFill, EdgesChainsAndRefusals)
{
    test::MeshFixture w = test::wireChain();
    mesh::Result r;
    mesh::fill(r, w.drawing, w.faces, 0, {w.ids[0], w.ids[1]}, {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Edge made");
    EXPECT_EQ(r.edges, std::vector<std::uint64_t>{w.key(0, 1)});
    EXPECT_EQ(w.lineCount(), 3u) << "the existing Line is used";

    // Three chained edges name four vertices. The side from 3 back to 0 has no Line yet, hence the
    // count of four below.
    mesh::fill(r, w.drawing, w.faces, 0, {}, {w.key(0, 1), w.key(1, 2), w.key(2, 3)});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(sides(w.faces[0].cornerPointIds), sides(w.ids)) << "the outline follows the chain";
    EXPECT_EQ(w.lineCount(), 4u) << "a fourth Line closes it";

    const std::string refusal = "Fill: select two vertices (an edge) or an outline of three or more";
    test::MeshFixture s = test::square();
    // Too little, too mixed and unknown input: a single vertex, two vertices together with the
    // edge between them, and an id that is not in the drawing, which leaves one usable vertex.
    for (const auto& [vertices, edges] :
         std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint64_t>>>{
             {{s.ids[0]}, {}}, {{s.ids[0], s.ids[1]}, {s.key(0, 1)}}, {{s.ids[0], 999}, {}}}) {
        mesh::fill(r, s.drawing, s.faces, 0, vertices, edges);
        // The Result is reused and still says ok from the chain above, so fill has to reset it
        // when it refuses.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, refusal);
    }
}

TEST(MeshInset, UnitSquareSlidesAlongTheDiagonals)
{
    test::MeshFixture m = test::square();
    mesh::Result r;
    mesh::insetFaces(r, m.drawing, m.faces, 0, {0});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.slides.size(), 4u);
    ASSERT_EQ(m.faces.size(), 5u);
    // The inset face keeps index 0 and moves onto the new vertices; the four faces of the ring
    // make up the count of five.
    EXPECT_EQ(asSet(m.faces[0].cornerPointIds), asSet(r.newVertices));
    const glm::dvec3 centre(0.5, 0.5, 0);
    for (const mesh::Slide& s : r.slides) {
        // The new vertices start exactly on the old corners. Nothing has moved yet; the slides
        // only describe how far and which way each may go.
        EXPECT_EQ(at(m, s.vertex), s.origin);
        // One unit of slide moves a corner one unit away from both of its sides, for example by
        // (1, 1) at the origin, which has length sqrt(2).
        EXPECT_NEAR(glm::length(s.direction), std::sqrt(2.0), 1e-12);
        EXPECT_NEAR(glm::dot(glm::normalize(s.direction), glm::normalize(centre - s.origin)), 1.0, 1e-12);
        // The limit counts in multiples of the direction: 0.3465 * 1.4142 = 0.49 of actual travel,
        // short of the 0.7071 from a corner to the centre.
        EXPECT_NEAR(s.limit, 0.49 / std::sqrt(2.0), 1e-12);
    }
    EXPECT_EQ(r.edges.size(), 4u);
    // Four outer sides, four inner sides and four Lines joining old corners to new ones.
    EXPECT_EQ(m.lineCount(), 12u);
}

TEST(MeshInset, RingsOfTheirOwnLinesMadeAndZeroSides)
{
    test::MeshFixture two = test::grid(2);
    mesh::Result r;
    // Faces 0 and 1 share an edge. Inset as one region they would need six new vertices; each
    // having its own ring gives 4 + 4.
    mesh::insetFaces(r, two.drawing, two.faces, 0, {0, 1});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.newVertices.size(), 8u) << "no shared ring";

    test::MeshFixture bare;
    // The two bits of i give x and y: (0,0), (1,0), (0,1), (1,1). The outline therefore has to run
    // 0, 1, 3, 2 to go round without crossing.
    for (int i = 0; i < 4; ++i) bare.point(i & 1, i >> 1, 0);
    bare.face({0, 1, 3, 2}, false);
    mesh::insetFaces(r, bare.drawing, bare.faces, 0, {0});
    ASSERT_TRUE(r.ok);
    // The face started without any Line, and the inset makes the outer four as well, so the total
    // equals that of the square with Lines.
    EXPECT_EQ(bare.lineCount(), 12u);

    // Points 1 and 2 have different ids but the same position, which makes one side of the face
    // zero long.
    test::MeshFixture zero = loosePoints({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Face f = makeFace({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {200, 200, 210, 255}, "MESH");
    f.cornerPointIds = zero.ids;
    zero.faces.push_back(f);
    mesh::insetFaces(r, zero.drawing, zero.faces, 0, {0});
    ASSERT_TRUE(r.ok);
    // A single zero side holds back all the slides of the face, not just the two at its ends.
    for (const mesh::Slide& s : r.slides) EXPECT_EQ(s.limit, 0.0);
}

mesh::KnifePoint onEdge(const test::MeshFixture& m, std::size_t a, std::size_t b, double t)
{
    mesh::KnifePoint k;
    k.kind = mesh::KnifeOnEdge;
    k.a = m.ids[a];
    k.b = m.ids[b];
    k.t = t;
    return k;
}

// Takes an id as it is, unlike onEdge, so that a test can also pass one that does not exist.
mesh::KnifePoint onVertex(std::uint32_t id)
{
    mesh::KnifePoint k;
    k.kind = mesh::KnifeOnVertex;
    k.vertex = id;
    return k;
}

mesh::KnifePoint inFace(int face, const glm::dvec3& p)
{
    mesh::KnifePoint k;
    k.kind = mesh::KnifeInFace;
    k.face = face;
    k.position = p;
    return k;
}

TEST(MeshKnife, AcrossASquare)
{
    test::MeshFixture m = test::square();  // corners 0 (0,0), 1 (1,0), 3 (1,1), 2 (0,1)
    mesh::Result r;
    // The unknown vertex 999 in the middle of the stroke is passed over, and the two edge hits are
    // joined as if it were not there.
    mesh::knifeCut(r, m.drawing, m.faces, 0, {{onEdge(m, 0, 1, 0.5), onVertex(999), onEdge(m, 2, 3, 0.5)}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Knife: 1 face cut(s), 2 new vertices");
    ASSERT_EQ(m.faces.size(), 2u);
    for (const Face& f : m.faces) EXPECT_EQ(f.cornerPointIds.size(), 4u);
    // Four sides, one more for each of the two that were split in half, and the cut itself.
    EXPECT_EQ(m.lineCount(), 4u + 2u + 1u);
    ASSERT_EQ(r.newVertices.size(), 2u);
    // New vertices come in stroke order, so the first lies on the bottom edge. Halves are exact in
    // binary, which is why plain equality works.
    EXPECT_EQ(at(m, r.newVertices[0]), glm::dvec3(0.5, 0, 0));
    EXPECT_EQ(r.edges, std::vector<std::uint64_t>{edgeKey(r.newVertices[0], r.newVertices[1])});
}

TEST(MeshKnife, HitsSnapAlongTheEdge)
{
    struct Case {
        const char* name;
        double length;
        std::vector<double> along;  // metres from the first end
        std::size_t made;
    };
    // As fractions of the edge, the two hits lie 0.00025 apart and the others 0.00025, 0.0008 and
    // 0.0012 from the end. Of these gaps, only 0.0012 keeps its hit apart.
    const std::vector<Case> cases{
        {"two hits 0.5 mm apart on 2 m", 2.0, {1.0, 1.0005}, 1},
        {"0.5 mm from an end of 2 m", 2.0, {0.0005}, 0},
        {"0.4 mm from an end of 0.5 m", 0.5, {0.0004}, 0},
        {"0.6 mm from an end of 0.5 m", 0.5, {0.0006}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m;
        m.point(0, 0, 0);
        m.point(c.length, 0, 0);
        m.point(c.length, 1, 0);
        m.point(0, 1, 0);
        m.face({0, 1, 2, 3});
        std::vector<mesh::KnifePoint> stroke;
        for (double d : c.along) stroke.push_back(onEdge(m, 0, 1, d / c.length));
        mesh::Result r;
        mesh::knifeCut(r, m.drawing, m.faces, 0, {stroke});
        // The strokes stay on one edge and cross no face, so r.ok is not looked at. A hit that
        // does not snap still leaves its vertex in the drawing.
        EXPECT_EQ(m.drawing.points.size(), 4 + c.made);
    }
}

TEST(MeshKnife, CornersInsidePointsAndNeighbours)
{
    mesh::Result r;
    test::MeshFixture side = test::square();
    mesh::knifeCut(r, side.drawing, side.faces, 0, {{onVertex(side.ids[0]), onVertex(side.ids[1])}});
    EXPECT_FALSE(r.ok) << "neighbouring corners split nothing";
    EXPECT_EQ(r.message, "Knife: the cut crosses no face");
    // Although the cut is refused, the side between the two corners is still reported as the
    // stroke's edge.
    EXPECT_EQ(r.edges, std::vector<std::uint64_t>{side.key(0, 1)});

    test::MeshFixture diagonal = test::square();
    // Ids 0 and 3 are opposite corners, since the outline runs 0, 1, 3, 2. Both ends are existing
    // vertices, so each half is a triangle.
    mesh::knifeCut(r, diagonal.drawing, diagonal.faces, 0, {{onVertex(diagonal.ids[0]), onVertex(diagonal.ids[3])}});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(diagonal.faces.size(), 2u);
    for (const Face& f : diagonal.faces) EXPECT_EQ(f.cornerPointIds.size(), 3u);

    test::MeshFixture into = test::square();
    mesh::knifeCut(r, into.drawing, into.faces, 0, {{onEdge(into, 0, 1, 0.5), inFace(0, {0.5, 0.3, 0}), inFace(0, {0.5, 0.6, 0})}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(into.faces.size(), 1u) << "a stroke ending inside splits no face";
    // The face gains the vertex where the stroke enters, 4 + 1; the points inside belong to the
    // two reported edges and not to the outline.
    EXPECT_EQ(into.faces[0].cornerPointIds.size(), 5u);
    EXPECT_EQ(r.edges.size(), 2u);

    test::MeshFixture two = test::square();
    // The first stroke divides the square at x = 0.5. The second stays in the left half, from (0,
    // 0.5) over (0.25, 0.5) to (0.25, 0). It still names face 0 and edge (0, 1) as they were
    // before the first cut, so both must be matched to the pieces: t = 0.25 now falls on the half
    // that begins at 0.
    mesh::knifeCut(r, two.drawing, two.faces, 0,
                   {{onEdge(two, 0, 1, 0.5), inFace(0, {0.5, 0.5, 0}), onEdge(two, 2, 3, 0.5)},
                    {onEdge(two, 0, 2, 0.5), inFace(0, {0.25, 0.5, 0}), onEdge(two, 0, 1, 0.25)}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(two.faces.size(), 3u) << "the second stroke cuts the piece that holds its inside point";

    test::MeshFixture grid = test::grid(2);  // faces 0 and 1 share the edge (1, 4)
    // The cut divides face 0 only. Without the extra corner in face 1, the two faces would no
    // longer agree along their common side.
    mesh::knifeCut(r, grid.drawing, grid.faces, 0, {{onEdge(grid, 0, 1, 0.5), onEdge(grid, 1, 4, 0.5)}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(grid.faces[1].cornerPointIds.size(), 5u) << "the face beyond the split edge gains its vertex";
}

TEST(MeshKnife, FacesWithoutLinesGetTheCutsLinesOnly)
{
    test::MeshFixture m;
    for (int i = 0; i < 4; ++i) m.point(i & 1, i >> 1, 0);
    for (std::uint32_t id : m.ids) m.drawing.findPoint(id)->f |= draw::kPointKeep;
    m.face({0, 1, 3, 2}, false);
    mesh::Result r;
    mesh::knifeCut(r, m.drawing, m.faces, 0, {{onEdge(m, 0, 1, 0.5), onEdge(m, 2, 3, 0.5)}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(m.faces.size(), 2u);
    // Only the cut gets a Line; the sides stay bare, whereas an inset gives such a face Lines all
    // round.
    EXPECT_EQ(m.lineCount(), 1u);
}

TEST(MeshLoopCut, CylinderRingAndRowOfThree)
{
    test::MeshFixture c = test::cylinder();
    mesh::Result r;
    mesh::loopCut(r, c.drawing, c.faces, 0, c.key(0, 8));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.newVertices.size(), 8u);
    EXPECT_EQ(r.edges.size(), 8u) << "the last face too, between the last and the first new vertex";
    // Each of the eight faces in the ring becomes two, which adds eight to the ten the cylinder
    // had.
    EXPECT_EQ(c.faces.size(), 18u);
    for (const mesh::Slide& s : r.slides) {
        EXPECT_EQ(s.limit, 0.98);
        // The origin is one end of the cut edge, not the vertex itself as with an inset. The new
        // vertex starts halfway along.
        EXPECT_EQ(s.origin + 0.5 * s.direction, at(c, s.vertex));
        // One common slide value moves the whole loop, so a direction with the opposite sign would
        // send its vertex the other way.
        EXPECT_EQ(s.direction.z, r.slides[0].direction.z) << "all first ends on one side";
    }

    test::MeshFixture row = test::rowOfThree();
    // Edge (1, 5) lies between two of the quads, so the loop has to be followed to both sides of
    // it. An open row of three quads has four crossing edges and three cuts.
    mesh::loopCut(r, row.drawing, row.faces, 0, row.key(1, 5));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.newVertices.size(), 4u);
    EXPECT_EQ(r.edges.size(), 3u);
    EXPECT_EQ(row.faces.size(), 6u);
    for (std::uint32_t v : r.newVertices) EXPECT_EQ(at(row, v).y, 0.5);
}

TEST(MeshLoopCut, TriangleSidesAndBareEdges)
{
    auto squareAndTriangle = [] {
        test::MeshFixture m = test::square();  // with a triangle on its right side
        m.point(2, 0.5, 0);
        m.face({1, 4, 3});
        return m;
    };
    test::MeshFixture m = squareAndTriangle();
    mesh::Result r;
    // Edge (1, 3) is shared by the square and the triangle. The loop enters the square, leaves
    // through (0, 2) and ends there.
    mesh::loopCut(r, m.drawing, m.faces, 0, m.key(1, 3));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.newVertices.size(), 2u) << "through the quad only";
    EXPECT_EQ(m.faces[1].cornerPointIds.size(), 4u) << "the triangle gains the new vertex and is not split";

    test::MeshFixture t = squareAndTriangle();
    // Edge (1, 4) belongs to the triangle alone, so there is no quad to start from.
    mesh::loopCut(r, t.drawing, t.faces, 0, t.key(1, 4));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Loop cut: the edge has no four-sided face beside it");

    test::MeshFixture bare;
    for (int i = 0; i < 4; ++i) bare.point(i & 1, i >> 1, 0);
    for (std::uint32_t id : bare.ids) bare.drawing.findPoint(id)->f |= draw::kPointKeep;
    bare.face({0, 1, 3, 2}, false);
    mesh::loopCut(r, bare.drawing, bare.faces, 0, bare.key(0, 1));
    ASSERT_TRUE(r.ok);
    // Edges (0, 1) and (2, 3) are cut in half and get Lines for the halves; the two sides the loop
    // does not cross stay without.
    EXPECT_EQ(bare.lineCount(), 2u + 2u + 1u) << "halves of both ring edges and the cut";
}

TEST(MeshMerge, ModesByCase)
{
    struct Case {
        const char* name;
        std::vector<glm::dvec3> points;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        std::vector<std::size_t> selected;
        int mode;
        std::size_t removed;
        std::vector<glm::dvec3> survivors;
    };
    // The centre is the mean of the selected points, while collapse takes one mean for each set
    // joined by Lines: (1, 0, 0) and (1, 4, 0). By distance the survivor keeps its own place, 0
    // and not 0.0005, and the point at 9, which has no partner, is not among the survivors.
    const std::vector<Case> cases{
        {"at center", {{0, 0, 0}, {2, 0, 0}}, {{0, 1}}, {0, 1}, mesh::MergeCenter, 1, {{1, 0, 0}}},
        {"at cursor", {{0, 0, 0}, {2, 0, 0}}, {{0, 1}}, {0, 1}, mesh::MergeCursor, 1, {{5, 5, 5}}},
        {"at last", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {{0, 1}, {1, 2}}, {0, 1, 2}, mesh::MergeLast, 2, {{4, 0, 0}}},
        {"collapse two edges", {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 0}}, {{0, 1}, {2, 3}}, {0, 1, 2, 3},
         mesh::MergeCollapse, 2, {{1, 0, 0}, {1, 4, 0}}},
        {"by distance, the distance included",
         {{0, 0, 0}, {0.001, 0, 0}, {5, 0, 0}, {5, 0, 0}, {9, 0, 0}}, {{0, 2}, {1, 3}, {2, 4}}, {0, 1, 2, 3, 4},
         mesh::MergeByDistance, 2, {{0, 0, 0}, {5, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m;
        for (const glm::dvec3& p : c.points) m.point(p.x, p.y, p.z);
        for (auto [a, b] : c.lines) m.line(a, b);
        std::vector<std::uint32_t> selected;
        for (std::size_t i : c.selected) selected.push_back(m.ids[i]);
        mesh::Result r;
        // Each mode gets the cursor and the distance, so a mode that wrongly used the cursor would
        // end up at (5, 5, 5).
        mesh::mergeVertices(r, m.drawing, m.faces, 0, selected, c.mode, {5, 5, 5}, 0.001);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "Merged: " + std::to_string(c.removed) + " vertices removed");
        // In the two-point cases both ends of the only Line merge, and the survivor must still be
        // there: 2 - 1 = 1.
        EXPECT_EQ(m.drawing.points.size(), c.points.size() - c.removed);
        std::vector<glm::dvec3> survivors;
        for (std::uint32_t id : r.newVertices) survivors.push_back(at(m, id));
        EXPECT_EQ(survivors, c.survivors);
    }
}

TEST(MeshMerge, FacesShrinkLinesFallTogetherAndRefusals)
{
    test::MeshFixture quad = test::square();  // corners 0, 1, 3, 2
    mesh::Result r;
    mesh::mergeVertices(r, quad.drawing, quad.faces, 0, {quad.ids[0], quad.ids[1]}, mesh::MergeCenter, {}, 0.001);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(quad.faces.size(), 1u);
    EXPECT_EQ(quad.faces[0].cornerPointIds.size(), 3u);
    // This relies on ids[0] having survived the merge above. If it had gone, one known vertex
    // would be left and the call would be refused.
    mesh::mergeVertices(r, quad.drawing, quad.faces, 0, {quad.ids[0], quad.ids[3]}, mesh::MergeCenter, {}, 0.001);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(quad.faces.empty()) << "a triangle with two corners merged goes";

    // 0 - 1 and 2 - 1 fall together when 2 merges into 0.
    test::MeshFixture lines = test::wireChain();
    // With this Line there are four. After the merge, 0-1 and 1-2 are the same, while 2-3 and 1-3
    // still join different points, so three remain.
    lines.line(1, 3);
    const std::size_t before = lines.lineCount();
    mesh::mergeVertices(r, lines.drawing, lines.faces, 0, {lines.ids[0], lines.ids[2]}, mesh::MergeLast, {}, 0.001);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(lines.lineCount(), before - 1) << "one of the doubled pair goes";

    test::MeshFixture w = test::wireChain();
    // An unknown id does not count towards the two that are needed.
    mesh::mergeVertices(r, w.drawing, w.faces, 0, {w.ids[0], 999}, mesh::MergeCenter, {}, 0.001);
    EXPECT_EQ(r.message, "Merge: select two vertices or more");
    // Vertices 0 and 2 are linked only through 1, which is not selected, so collapse finds no
    // joined pair.
    mesh::mergeVertices(r, w.drawing, w.faces, 0, {w.ids[0], w.ids[2]}, mesh::MergeCollapse, {}, 0.001);
    EXPECT_EQ(r.message, "Merge: nothing to merge");
    EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace zelt
