// Edge loops, edge rings, linked vertices, shortest paths and face keys.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "mesh_fixtures.h"

namespace zelt {
namespace {

using mesh::edgeKey;

// Takes positions in the fixture's id list, not point ids, and returns an index into topo.edges;
// the path test below counts 0 and above as a found edge.
int edgeOf(const mesh::Topo& topo, const test::MeshFixture& m, std::size_t a, std::size_t b)
{
    return topo.edgeBetween(m.ids[a], m.ids[b]);
}

TEST(MeshSelect, EdgeLoopsByCase)
{
    // a and b are fixture point indices and length counts edges. On the 4 x 4 grid, 11 and 12 are
    // (1, 2) and (2, 2), whose row has 4 edges; 1-2 lies on the border, whose four sides give 16.
    struct Case {
        const char* name;
        test::MeshFixture (*fixture)();
        std::size_t a, b;
        std::size_t length;
    };
    // 4 x 4 grid: point (i, j) at index j * 5 + i.
    const std::vector<Case> cases{
        {"across a grid", [] { return test::grid(4); }, 11, 12, 4},
        {"along the grid's border", [] { return test::grid(4); }, 1, 2, 16},
        {"stopping at three-edge border vertices", [] { return test::grid(4); }, 7, 12, 4},
        {"an open cylinder's rim", [] { return test::cylinder(false); }, 0, 1, 8},
        {"a wire chain", test::wireChain, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::MeshFixture m = c.fixture();
        const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
        const std::vector<std::uint64_t> loop = mesh::edgeLoop(topo, edgeOf(topo, m, c.a, c.b));
        EXPECT_EQ(loop.size(), c.length);
        // The length alone would accept a loop that missed one edge and repeated another.
        EXPECT_EQ(test::asSet(loop).size(), loop.size()) << "every edge once";
    }
    const test::MeshFixture m = test::grid(4);
    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    for (std::uint64_t key : mesh::edgeLoop(topo, edgeOf(topo, m, 11, 12)))
        EXPECT_EQ(mesh::pointPosition(m.drawing, mesh::keyHigh(key)).y, 2.0) << "a straight row";
    // The indices just outside both ends of the edge list must give an empty loop.
    EXPECT_TRUE(mesh::edgeLoop(topo, -1).empty());
    EXPECT_TRUE(mesh::edgeLoop(topo, int(topo.edges.size())).empty());
}

TEST(MeshSelect, EdgeRingsAcrossQuadsOnly)
{
    const test::MeshFixture c = test::cylinder();
    const mesh::Topo topo = mesh::buildTopo(c.drawing, c.faces, 0);
    // Edge 0-8 runs up the side of the cylinder. A closed ring crosses as many faces as it has
    // edges, here 8 and 8; an open one has one face fewer, as in the cases below.
    const mesh::EdgeRing ring = mesh::edgeRing(topo, c.faces, edgeOf(topo, c, 0, 8));
    EXPECT_TRUE(ring.closed);
    EXPECT_EQ(ring.edges.size(), 8u);
    EXPECT_EQ(ring.faces.size(), 8u);
    // A pair stored the other way round would have its first point at the other height.
    for (const auto& [first, second] : ring.edges)
        EXPECT_EQ(mesh::pointPosition(c.drawing, first).z, mesh::pointPosition(c.drawing, ring.edges[0].first).z)
            << "first ends on one side";

    // A quad and a triangle on one edge, listed in either order.
    for (bool triangleFirst : {false, true}) {
        SCOPED_TRACE(triangleFirst);
        test::MeshFixture m = test::square();
        // This becomes point 4, the tip of a triangle that shares edge 1-3 with the square.
        m.point(2, 0.5, 0);
        m.face({1, 4, 3});
        // The swap must come before buildTopo, because the ring reports faces as indices into this
        // list.
        if (triangleFirst) std::swap(m.faces[0], m.faces[1]);
        const mesh::Topo t = mesh::buildTopo(m.drawing, m.faces, 0);
        // The quad leads on to its opposite edge and the triangle stops the ring, which leaves two
        // edges and one face.
        const mesh::EdgeRing r = mesh::edgeRing(t, m.faces, edgeOf(t, m, 1, 3));
        EXPECT_FALSE(r.closed);
        ASSERT_EQ(r.edges.size(), 2u);
        ASSERT_EQ(r.faces.size(), 1u);
        EXPECT_EQ(m.faces[std::size_t(r.faces[0])].cornerPointIds.size(), 4u);
        const std::uint64_t start = edgeKey(m.ids[1], m.ids[3]);
        // The order of the face list decides which end comes first: the start edge is at index 0
        // with the quad listed first and at index 1 with the triangle first.
        EXPECT_EQ(edgeKey(r.edges[triangleFirst ? 1 : 0].first, r.edges[triangleFirst ? 1 : 0].second), start)
            << "the start edge is the ring's end on the triangle's side";
        // Edge 1-4 touches only the triangle, so the ring is that edge alone.
        const mesh::EdgeRing alone = mesh::edgeRing(t, m.faces, edgeOf(t, m, 1, 4));
        EXPECT_EQ(alone.edges.size(), 1u);
        EXPECT_TRUE(alone.faces.empty());
    }
}

TEST(MeshSelect, LinkedVerticesAndShortestPaths)
{
    test::MeshFixture m = test::grid(2);
    // The index of the first extra point, 9 after the grid's 3 x 3. The chain added from here
    // shares no edge with the grid.
    const std::size_t own = m.ids.size();
    for (int i = 0; i < 3; ++i) m.point(10 + i, 0, 0);
    m.line(own, own + 1);
    m.line(own + 1, own + 2);
    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    const std::vector<std::uint32_t> linked = mesh::linkedVertices(topo, {m.ids[4]});
    EXPECT_EQ(test::asSet(linked), test::asSet(std::vector<std::uint32_t>(m.ids.begin(), m.ids.begin() + 9)));

    // Several routes from corner to corner are equally short, so the test checks the ends, that
    // neighbours share an edge, and the length: four unit steps, five vertices.
    const std::vector<std::uint32_t> path = mesh::shortestPath(topo, m.ids[0], m.ids[8]);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path.front(), m.ids[0]);
    EXPECT_EQ(path.back(), m.ids[8]);
    double length = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_GE(topo.edgeBetween(path[i - 1], path[i]), 0);
        length += glm::distance(topo.position(path[i - 1]), topo.position(path[i]));
    }
    EXPECT_DOUBLE_EQ(length, 4.0);
    EXPECT_TRUE(mesh::shortestPath(topo, m.ids[0], m.ids[own]).empty());
    // A path from a vertex to itself holds that vertex, which tells it apart from the empty result
    // for an unreachable one.
    EXPECT_EQ(mesh::shortestPath(topo, m.ids[0], m.ids[0]), std::vector<std::uint32_t>{m.ids[0]});
}

TEST(MeshSelect, FaceKeyIgnoresOrderAndStart)
{
    // Both lists are the cycle 1, 2, 3 begun at another corner.
    EXPECT_EQ(mesh::faceKey({3, 1, 2}), mesh::faceKey({1, 2, 3}));
    EXPECT_EQ(mesh::faceKey({2, 3, 1}), mesh::faceKey({1, 2, 3}));
    EXPECT_NE(mesh::faceKey({1, 2, 4}), mesh::faceKey({1, 2, 3}));
    // A repeated corner has to count, so a key that dropped duplicates would fail here.
    EXPECT_NE(mesh::faceKey({1, 2}), mesh::faceKey({1, 2, 2}));
}

}  // namespace
}  // namespace zelt
