// Extrude, duplicate, bevel, bridge and delete on the small fixtures. New ids and list orders follow map
// iteration, so results are compared as sets.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "mesh_fixtures.h"

namespace zelt {
namespace {

using mesh::edgeKey;
using test::asSet;

glm::dvec3 at(const test::MeshFixture& m, std::uint32_t id) { return mesh::pointPosition(m.drawing, id); }

// The fixture's id list is not touched by the operations, so it serves as the record of what was
// there before. A point made directly in the drawing without being added to that list would pass
// as new.
bool isNew(const test::MeshFixture& m, std::uint32_t id)
{
    return std::find(m.ids.begin(), m.ids.end(), id) == m.ids.end() && m.drawing.findPoint(id);
}

TEST(MeshExtrude, OneGridSquareGetsCopiesSideQuadsAndItsNormal)
{
    test::MeshFixture m = test::grid(2);
    // A copy, because extrude rewrites the corner ids of face 0 and the side faces are checked
    // against the old ones.
    const draw::PointIds before = m.faces[0].cornerPointIds;
    const std::size_t lines = m.lineCount();
    mesh::Result r;
    mesh::extrude(r, m.drawing, m.faces, 0, {0}, {}, {});
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.vertices.size(), 4u);
    EXPECT_EQ(r.newVertices, r.vertices);
    for (std::uint32_t id : r.vertices) EXPECT_TRUE(isNew(m, id));
    EXPECT_EQ(asSet(m.faces[0].cornerPointIds), asSet(r.vertices)) << "the face sits on the copies";
    EXPECT_EQ(r.normal, glm::dvec3(0, 0, 1));
    // Four Lines around the copies and four joining them to the old corners.
    EXPECT_EQ(m.lineCount(), lines + 8);
    ASSERT_EQ(m.faces.size(), 8u);
    // The grid has four faces, so the side quads begin at index 4.
    for (std::size_t f = 4; f < 8; ++f) {
        const draw::PointIds& c = m.faces[f].cornerPointIds;
        // Along the face's own winding, then up onto the copies of the same two corners.
        const auto i = std::find(before.begin(), before.end(), c[0]) - before.begin();
        EXPECT_EQ(c[1], before[std::size_t(i + 1) % 4]);
        // Extrude leaves the copies where the originals are. The quads have no height yet, and
        // only the ids tell top from bottom.
        EXPECT_EQ(at(m, c[2]), at(m, c[1]));
        EXPECT_EQ(at(m, c[3]), at(m, c[0]));
        EXPECT_TRUE(isNew(m, c[2]) && isNew(m, c[3]));
    }
    EXPECT_EQ(r.edges.size(), 4u);
    // The result lists faces by their corner ids and not by index.
    EXPECT_EQ(r.faces, std::vector<std::vector<std::uint32_t>>{m.faces[0].cornerPointIds});
}

TEST(MeshExtrude, RegionsStripsAndSpikesByCase)
{
    struct Case {
        const char* name;
        // A plain function pointer, so a fixture that needs an argument is wrapped in a lambda
        // without captures.
        test::MeshFixture (*fixture)();
        std::vector<int> faces;
        std::vector<std::pair<std::size_t, std::size_t>> edges;
        std::vector<std::size_t> vertices;
        std::size_t copies, newFaces;
        glm::dvec3 normal;
    };
    // Shared corners are copied once: two adjacent squares have 4 + 4 - 2 = 6 corners, and the
    // inner edge gets no side quad, leaving six outer ones. Top and bottom of the box cancel out
    // to a zero normal. A vertex that also ends a selected edge is not copied a second time, and a
    // lone vertex gives a copy but no face.
    const std::vector<Case> cases{
        {"two adjacent squares", [] { return test::grid(2); }, {0, 1}, {}, {}, 6, 6, {0, 0, 1}},
        {"box top", test::box, {1}, {}, {}, 4, 4, {0, 0, 1}},
        {"opposite normals", test::box, {0, 1}, {}, {}, 8, 8, {0, 0, 0}},
        {"edges sharing a vertex", test::wireChain, {}, {{0, 1}, {1, 2}}, {}, 3, 2, {0, 0, 0}},
        {"vertex on a selected edge", test::wireChain, {}, {{0, 1}}, {0}, 2, 1, {0, 0, 0}},
        {"a lone vertex", test::wireChain, {}, {}, {3}, 1, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m = c.fixture();
        std::vector<std::uint64_t> edges;
        for (auto [a, b] : c.edges) edges.push_back(m.key(a, b));
        std::vector<std::uint32_t> vertices;
        for (std::size_t v : c.vertices) vertices.push_back(m.ids[v]);
        const std::size_t facesBefore = m.faces.size();
        mesh::Result r;
        mesh::extrude(r, m.drawing, m.faces, 0, c.faces, edges, vertices);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.vertices.size(), c.copies);
        EXPECT_EQ(m.faces.size() - facesBefore, c.newFaces);
        EXPECT_EQ(r.normal, c.normal);
    }
}

TEST(MeshExtrude, SharedEdgeLineMovesWithTheRegionAndWallsKeepTheirCorners)
{
    test::MeshFixture m = test::grid(2);
    // The id is kept rather than a pointer, and the Line is looked up again after extrude has
    // changed the drawing.
    const std::uint32_t shared = m.edgeLine(m.ids[1], m.ids[4]);
    mesh::Result r;
    mesh::extrude(r, m.drawing, m.faces, 0, {0, 1}, {}, {});
    ASSERT_TRUE(r.ok);
    const draw::Entity* line = m.drawing.findEntity(shared);
    ASSERT_NE(line, nullptr);
    // The edge between the two faces lies inside the region, so its Line goes along with the
    // copies and nothing stays behind at the old corners.
    EXPECT_TRUE(isNew(m, line->pts[0]) && isNew(m, line->pts[1]));

    test::MeshFixture b = test::box();
    // Faces 0 and 1 are bottom and top. The walls are copied because extrude adds to the same list
    // it reads from.
    const std::vector<Face> walls(b.faces.begin() + 2, b.faces.end());
    mesh::extrude(r, b.drawing, b.faces, 0, {1}, {}, {});
    ASSERT_TRUE(r.ok);
    for (std::size_t w = 0; w < walls.size(); ++w) EXPECT_EQ(b.faces[w + 2].cornerPointIds, walls[w].cornerPointIds);
}

TEST(MeshExtrude, StripWithoutFaceTakesTheDefaultLook)
{
    test::MeshFixture m = test::wireChain();
    mesh::Result r;
    mesh::extrude(r, m.drawing, m.faces, 0, {}, {m.key(1, 2)}, {});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(m.faces.size(), 1u);
    EXPECT_EQ(m.faces[0].colour, (draw::Rgba{200, 200, 210, 255}));
    EXPECT_STREQ(m.faces[0].layer, "MESH");
    // No face beside the edge gives a direction to follow, so the quad starts at the smaller id
    // whatever the order in the selection.
    EXPECT_EQ(m.faces[0].cornerPointIds[0], std::min(m.ids[1], m.ids[2])) << "the winding follows the ids";
}

TEST(MeshDuplicate, CopiesWhatTheSelectionFullyHolds)
{
    struct Case {
        const char* name;
        test::MeshFixture (*fixture)();
        std::vector<std::size_t> vertices;
        std::size_t points, edges, faces;
    };
    // An edge or face is copied only if all its corners are selected. The box face brings its four
    // Lines and itself; opposite corners of the square have no Line between them, so just two
    // points are made; an id given twice yields one copy.
    const std::vector<Case> cases{
        {"a box face", test::box, {4, 5, 7, 6}, 4, 4, 1},
        {"opposite corners", test::square, {0, 3}, 2, 0, 0},
        {"an id twice", test::wireChain, {1, 1, 2}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m = c.fixture();
        std::vector<std::uint32_t> vertices;
        for (std::size_t v : c.vertices) vertices.push_back(m.ids[v]);
        const std::size_t lines = m.lineCount(), faces = m.faces.size();
        mesh::Result r;
        mesh::duplicate(r, m.drawing, m.faces, 0, vertices);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.vertices.size(), c.points);
        EXPECT_EQ(r.edges.size(), c.edges);
        EXPECT_EQ(m.lineCount() - lines, c.edges);
        EXPECT_EQ(m.faces.size() - faces, c.faces);
        for (std::uint32_t id : r.vertices) EXPECT_TRUE(isNew(m, id));
    }
}

TEST(MeshDuplicate, PolylineEdgesAndLooseVerticesBecomePlainCopies)
{
    test::MeshFixture m;
    for (int i = 0; i < 3; ++i) m.point(i, 0, 0);
    // The selection holds points 0 and 1 of this polyline but not 2, so one of its two segments is
    // copied.
    m.drawing.addPolyline({m.ids[0], m.ids[1], m.ids[2]}, false, "MESH");
    const std::uint32_t loose = m.drawing.createPoint({5, 0, 0}, "MESH", nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
    mesh::Result r;
    mesh::duplicate(r, m.drawing, m.faces, 0, {m.ids[0], m.ids[1], loose});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.edges.size(), 1u);
    // Built after the duplication, so that the lookup works on the drawing as it is now.
    mesh::OpContext ctx(m.drawing, m.faces, 0);
    EXPECT_NE(ctx.lineBetween(mesh::keyHigh(r.edges[0]), mesh::keyLow(r.edges[0])), 0u) << "the copied segment is a Line";
    // The loose original carried the standalone flag; its copy must not.
    for (std::uint32_t id : r.vertices) EXPECT_EQ(m.drawing.findPoint(id)->f & draw::kPointStandalone, 0);
}

TEST(MeshBevel, BoxEdgeBecomesAChamfer)
{
    test::MeshFixture m = test::box();
    const std::uint64_t edge = m.key(0, 1);  // bottom front: faces 0 and 2, end faces 4 and 5
    mesh::Result r;
    mesh::bevelEdges(r, m.drawing, m.faces, 0, {edge});
    ASSERT_TRUE(r.ok) << r.message;
    // Each end of the edge is replaced by two vertices, one sliding along each of the other two
    // box edges that meet there.
    ASSERT_EQ(r.slides.size(), 4u);
    for (const mesh::Slide& s : r.slides) {
        // Directions have unit length here, so the limit is a distance. Two vertices sliding
        // towards each other along an edge of length 1 cover at most 0.98 and do not meet.
        EXPECT_DOUBLE_EQ(s.limit, 0.49);
        EXPECT_NEAR(glm::length(s.direction), 1.0, 1e-12);
        EXPECT_EQ(at(m, s.vertex), s.origin);
    }
    ASSERT_EQ(m.faces.size(), 7u);
    // The faces beside the edge swap their two corners for new ones and stay quads. The end faces
    // lose one corner and gain two, 4 - 1 + 2 = 5.
    EXPECT_EQ(m.faces[0].cornerPointIds.size(), 4u);
    EXPECT_EQ(m.faces[2].cornerPointIds.size(), 4u);
    EXPECT_EQ(m.faces[4].cornerPointIds.size(), 5u);
    EXPECT_EQ(m.faces[5].cornerPointIds.size(), 5u);
    EXPECT_EQ(r.faces.size(), 1u);
    EXPECT_EQ(r.edges.size(), 2u);
    EXPECT_EQ(m.edgeLine(m.ids[0], m.ids[1]), 0u);
    EXPECT_EQ(m.drawing.findPoint(m.ids[0]), nullptr);
    EXPECT_EQ(m.drawing.findPoint(m.ids[1]), nullptr);

    test::MeshFixture two = test::box();
    // The two edges lie opposite each other on one box face, so the sides between them are slid
    // along from both ends. They share no vertex, which gives 4 + 4 slides.
    mesh::bevelEdges(r, two.drawing, two.faces, 0, {two.key(4, 5), two.key(6, 7)});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.slides.size(), 8u);
}

TEST(MeshBevel, BoxCornerWireVertexAndGridBorder)
{
    struct Case {
        const char* name;
        test::MeshFixture (*fixture)();
        std::size_t vertex;
        std::size_t slides, capCorners;  // 0: no cap
    };
    // There is one slide for each Line at the vertex: three at a box corner, two in the wire, and
    // three at grid vertex 1, which is joined to 0, 2 and 4. The cap has a corner for each slide,
    // but two are too few for a face.
    const std::vector<Case> cases{
        {"box corner", test::box, 0, 3, 3},
        {"wire middle", test::wireChain, 1, 2, 0},
        {"grid border", [] { return test::grid(2); }, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m = c.fixture();
        const std::size_t faces = m.faces.size();
        mesh::Result r;
        mesh::bevelVertices(r, m.drawing, m.faces, 0, {m.ids[c.vertex]});
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.slides.size(), c.slides);
        ASSERT_EQ(r.faces.size(), c.capCorners ? 1u : 0u);
        if (c.capCorners) {
            EXPECT_EQ(r.faces[0].size(), c.capCorners);
        }
        EXPECT_EQ(m.faces.size(), faces + r.faces.size());
        // The bevelled vertex is replaced and does not stay on as a loose point.
        EXPECT_EQ(m.drawing.findPoint(m.ids[c.vertex]), nullptr);
    }
    test::MeshFixture m = test::box();
    mesh::Result r;
    mesh::bevelVertices(r, m.drawing, m.faces, 0, {m.ids[0]});
    // Faces 0, 2 and 4 meet at corner 0; each has that corner replaced by two.
    for (int f : {0, 2, 4}) EXPECT_EQ(m.faces[std::size_t(f)].cornerPointIds.size(), 5u);
}

// Two square loops of Lines, one above the other; the upper one's corners are made in the given order.
test::MeshFixture twoLoops(const std::vector<int>& upperOrder, bool closed = true)
{
    test::MeshFixture m;
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::size_t n = closed ? 4 : 3;
    for (std::size_t i = 0; i < n; ++i) m.point(xy[i][0], xy[i][1], 0);
    // Upper vertex n + i stands above lower corner upperOrder[i]: with {2, 3, 0, 1}, vertex 4 is
    // above vertex 2. The order must have n entries, since the Lines below use n + i for every i
    // below n.
    for (int i : upperOrder) m.point(xy[i][0], xy[i][1], 1);
    // An open chain of three points has two Lines, so the one that would close it is left out.
    for (std::size_t i = 0; i < n - (closed ? 0 : 1); ++i) m.line(i, (i + 1) % n);
    for (std::size_t i = 0; i < n - (closed ? 0 : 1); ++i) m.line(n + i, n + (i + 1) % n);
    return m;
}

// Reads the first two points of each entity, which is enough only while the drawing holds nothing
// but Lines.
std::vector<std::uint64_t> allLineKeys(const test::MeshFixture& m)
{
    std::vector<std::uint64_t> keys;
    for (const draw::Entity& e : m.drawing.entities) keys.push_back(edgeKey(e.pts[0], e.pts[1]));
    return keys;
}

TEST(MeshBridge, FacingCornersArePairedWhateverTheNumbering)
{
    struct Case {
        const char* name;
        std::vector<int> upper;
        bool closed;
        std::size_t quads;
    };
    // The upper loop starts at another corner or runs the other way, so pairing by id order would
    // twist the bridge. Four sides give four quads, and an open chain of three points gives two.
    const std::vector<Case> cases{
        {"same start and direction", {0, 1, 2, 3}, true, 4},
        {"rotated", {2, 3, 0, 1}, true, 4},
        {"reversed", {3, 2, 1, 0}, true, 4},
        {"rotated and reversed", {1, 0, 3, 2}, true, 4},
        {"open chains", {0, 1, 2}, false, 2},
        {"open chain reversed", {2, 1, 0}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m = twoLoops(c.upper, c.closed);
        mesh::Result r;
        mesh::bridgeLoops(r, m.drawing, m.faces, 0, allLineKeys(m));
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(m.faces.size(), c.quads);
        // A rung between corners one step apart would be sqrt(2) long instead of 1. The
        // coordinates are 0 and 1, so exact equality holds.
        for (const auto& corners : r.faces) {
            // P[i], P[j], Q[j], Q[i]: the rungs join corners one above the other.
            EXPECT_EQ(glm::distance(at(m, corners[0]), at(m, corners[3])), 1.0);
            EXPECT_EQ(glm::distance(at(m, corners[1]), at(m, corners[2])), 1.0);
        }
    }
}

TEST(MeshBridge, ExistingRungIsNotDoubled)
{
    test::MeshFixture m = twoLoops({0, 1, 2, 3});
    // Taken before the rung is added; otherwise the rung would be passed on as part of the loops.
    const std::vector<std::uint64_t> loops = allLineKeys(m);
    m.line(0, 4);
    mesh::Result r;
    mesh::bridgeLoops(r, m.drawing, m.faces, 0, loops);
    ASSERT_TRUE(r.ok);
    // Eight Lines in the loops and four rungs, of which the one from 0 to 4 was there already.
    EXPECT_EQ(m.lineCount(), 8u + 4u);
}

TEST(MeshDelete, KindsOnTheBox)
{
    struct Case {
        const char* name;
        int kind;
        std::vector<std::size_t> vertices;
        std::vector<std::pair<std::size_t, std::size_t>> edges;
        std::vector<int> faces;
        std::size_t points, lines, facesLeft;
    };
    // The box starts with 8 points, 12 Lines and 6 faces. A vertex takes three Lines and three
    // faces with it, and an edge takes two faces. One face removed leaves all Lines and points,
    // since the neighbours still use them; with all six gone nothing remains.
    const std::vector<Case> cases{
        {"a vertex", mesh::DeleteVertices, {0}, {}, {}, 7, 9, 3},
        {"an edge", mesh::DeleteEdges, {}, {{0, 1}}, {}, 8, 11, 4},
        {"a face", mesh::DeleteFaces, {}, {}, {0}, 8, 12, 5},
        {"all faces", mesh::DeleteFaces, {}, {}, {0, 1, 2, 3, 4, 5}, 0, 0, 0},
        {"a face, edges kept", mesh::DeleteFacesKeepEdges, {}, {}, {0}, 8, 12, 5},
        {"an index outside the list", mesh::DeleteFaces, {}, {}, {99}, 8, 12, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshFixture m = test::box();
        std::vector<std::uint32_t> vertices;
        for (std::size_t v : c.vertices) vertices.push_back(m.ids[v]);
        std::vector<std::uint64_t> edges;
        for (auto [a, b] : c.edges) edges.push_back(m.key(a, b));
        mesh::Result r;
        mesh::deleteElements(r, m.drawing, m.faces, 0, c.kind, vertices, edges, c.faces);
        // This holds for the index outside the list too: it is skipped and the call still
        // succeeds.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(m.drawing.points.size(), c.points);
        EXPECT_EQ(m.lineCount(), c.lines);
        EXPECT_EQ(m.faces.size(), c.facesLeft);
    }
}

TEST(MeshDelete, StandalonePointsStayAndFacesGoOnce)
{
    test::MeshFixture m = test::box();
    // Vertex 7 alone is marked, so it is the one point left once the faces and their Lines have
    // gone.
    m.drawing.findPoint(m.ids[7])->f |= draw::kPointStandalone;
    mesh::Result r;
    mesh::deleteElements(r, m.drawing, m.faces, 0, mesh::DeleteFaces, {}, {}, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(m.drawing.points.size(), 1u);

    test::MeshFixture s = test::square();
    // The outline passes corner 0 twice, so a search by corner finds this face two times. Removing
    // it for each hit would take the second face as well, which does not touch corner 0.
    s.faces[0].cornerPointIds = {s.ids[0], s.ids[1], s.ids[3], s.ids[0], s.ids[2]};
    s.faces.push_back(test::square().faces[0]);
    s.faces[1].cornerPointIds = {s.ids[1], s.ids[3], s.ids[2]};
    mesh::deleteElements(r, s.drawing, s.faces, 0, mesh::DeleteVertices, {s.ids[0]}, {}, {});
    EXPECT_EQ(s.faces.size(), 1u);

    test::MeshFixture k = test::square();
    mesh::deleteElements(r, k.drawing, k.faces, 0, mesh::DeleteFacesKeepEdges, {}, {}, {0});
    EXPECT_EQ(k.lineCount(), 4u) << "Lines no face uses stay with kind 3";
    // The kind asks for edges but only a face is given, so there is nothing to delete and ok must
    // be reset to false.
    mesh::deleteElements(r, k.drawing, k.faces, 0, mesh::DeleteEdges, {}, {}, {0});
    EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace zelt
