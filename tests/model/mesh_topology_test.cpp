// The mesh adjacency, the chain helpers and the edits every operator shares.
#include <gtest/gtest.h>

#include "mesh_fixtures.h"

namespace zelt {
namespace {

using mesh::edgeKey;

TEST(MeshTopology, EdgesFromLinesPolylinesAndFaces)
{
    // Each count comes from a fresh buildTopo, because the adjacency is a value made from the
    // drawing at that moment and does not follow later edits.
    test::MeshFixture m;
    for (int i = 0; i < 6; ++i) m.point(i, 0, 0);
    draw::Entity threeIds = m.drawing.makeEntity(draw::KindLine, {m.ids[0], m.ids[1], m.ids[2]});
    m.drawing.addEntity(threeIds);
    EXPECT_EQ(mesh::buildTopo(m.drawing, m.faces, 0).edges.size(), 0u) << "a 3-id Line is no edge";

    // Closed, the four points give the segments 0-1, 1-2, 2-3 and 3-0; clearing the flag takes
    // away only 3-0, which leaves 3.
    const std::uint32_t closed = m.drawing.addPolyline({m.ids[0], m.ids[1], m.ids[2], m.ids[3]}, true);
    EXPECT_EQ(mesh::buildTopo(m.drawing, m.faces, 0).edges.size(), 4u);
    m.drawing.findEntity(closed)->f &= ~draw::kEntityClosed;
    EXPECT_EQ(mesh::buildTopo(m.drawing, m.faces, 0).edges.size(), 3u);

    // A Line on a segment the Polyline met first: one edge holding both ids.
    const std::uint32_t line = m.line(0, 1);
    // The new Line lies on 0-1, already an edge of the Polyline, so the count stays 3. The lookup
    // names the ends as 1, 0 to show that their order does not matter; a pair without an edge
    // gives -1, which must not be used as an index.
    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    ASSERT_EQ(topo.edges.size(), 3u);
    const mesh::Topo::Edge& e = topo.edges[std::size_t(topo.edgeBetween(m.ids[1], m.ids[0]))];
    EXPECT_EQ(e.lineId, line);
    EXPECT_EQ(e.polylineId, closed);
    EXPECT_EQ(topo.edgeBetween(m.ids[4], m.ids[5]), -1);
}

TEST(MeshTopology, HiddenLineIsNoEdgeButIsFoundForOperators)
{
    // The line is hidden before the adjacency and the context are made, so both meet it as hidden.
    // Only the adjacency leaves it out: addEdge must still find it, or two Lines would lie on the
    // same pair of points.
    test::MeshFixture m = test::wireChain();
    const std::uint32_t hidden = m.edgeLine(m.ids[0], m.ids[1]);
    m.drawing.hiddenIds.insert(hidden);
    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    EXPECT_EQ(topo.edges.size(), 2u);
    mesh::OpContext ctx(m.drawing, m.faces, 0);
    EXPECT_EQ(ctx.lineBetween(m.ids[1], m.ids[0]), hidden);
    EXPECT_EQ(ctx.addEdge(m.ids[0], m.ids[1]), hidden) << "no second Line over the hidden one";
    EXPECT_EQ(ctx.lineBetween(m.ids[2], m.ids[2]), 0u);
}

TEST(MeshTopology, VerticesFromStandalonePointsAndFaceCorners)
{
    test::MeshFixture m = test::square();
    // The standalone flag alone makes this unused point a vertex, so the count below is 4 corners
    // + 1 = 5.
    const std::uint32_t loose = m.drawing.createPoint({5, 5, 0}, "MESH", nullptr, draw::kPointStandalone);
    m.drawing.createPoint({6, 6, 0}, "MESH", nullptr, draw::kPointKeep);  // used by nothing: no vertex
    // A face whose corners repeat: no edge for the repeated pair, still listed at the corner.
    Face repeated = m.faces[0];
    // The corner ids become 0, 0, 1, 3, 2, and the first position is doubled to keep both lists
    // equally long, since a face with unequal lists is left out. The pair 0-0 gives no edge and
    // the other four pairs fall on the square's own, so the total stays 4.
    repeated.cornerPointIds = {m.ids[0], m.ids[0], m.ids[1], m.ids[3], m.ids[2]};
    repeated.vertices.insert(repeated.vertices.begin(), repeated.vertices.front());
    m.faces.push_back(repeated);
    Face missing = m.faces[0];
    missing.cornerPointIds[3] = 999;
    m.faces.push_back(missing);
    Face mismatched = m.faces[0];
    mismatched.cornerPointIds.pop_back();
    m.faces.push_back(mismatched);

    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    EXPECT_EQ(topo.vertices.size(), 5u);
    const int v = topo.indexOf(loose);
    ASSERT_GE(v, 0);
    EXPECT_TRUE(topo.vertexEdges[std::size_t(v)].empty());
    // Face 2 has a corner without a point and face 3 is one id short, so both are left out whole.
    // Face 1 names its first corner twice but is listed there once.
    EXPECT_EQ(topo.faces, (std::vector<int>{0, 1}));
    EXPECT_EQ(topo.vertexFaces[std::size_t(topo.indexOf(m.ids[0]))], (std::vector<int>{0, 1}));
    EXPECT_EQ(topo.edges.size(), 4u);
    // An unknown id reads as the origin, so the position alone cannot tell a missing point from
    // one that lies there.
    EXPECT_EQ(topo.position(999), glm::dvec3(0.0));
}

TEST(MeshTopology, ClosedBoxHasTwoFacesPerEdgeAndThreeOfEachPerCorner)
{
    // The counts agree with each other: 12 edges with 2 faces each and 8 corners with 3 faces each
    // both make 24.
    const test::MeshFixture m = test::box();
    const mesh::Topo topo = mesh::buildTopo(m.drawing, m.faces, 0);
    ASSERT_EQ(topo.edges.size(), 12u);
    for (const mesh::Topo::Edge& e : topo.edges) EXPECT_EQ(e.faces.size(), 2u);
    ASSERT_EQ(topo.vertices.size(), 8u);
    for (std::size_t v = 0; v < 8; ++v) {
        EXPECT_EQ(topo.vertexEdges[v].size(), 3u);
        EXPECT_EQ(topo.vertexFaces[v].size(), 3u);
    }
    EXPECT_EQ(mesh::buildTopo(m.drawing, m.faces, 7).vertices.size(), 0u) << "another object's mesh is empty";
}

TEST(MeshTopology, OrderChainTakesOneSimpleChainOrLoop)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> edges;
        bool ok;
        std::size_t length;
        bool closed;
    };
    // "T" fails at point 2, which has three edges. In "two squares" every point has two edges, so
    // counting them is not enough: one loop holds just 4 of the 8. A loop of 4 edges lists 4
    // points, without repeating the first, while 2 open edges list 3.
    const std::vector<Case> cases{
        {"square", {edgeKey(1, 2), edgeKey(2, 3), edgeKey(3, 4), edgeKey(4, 1)}, true, 4, true},
        {"L", {edgeKey(1, 2), edgeKey(2, 3)}, true, 3, false},
        {"T", {edgeKey(1, 2), edgeKey(2, 3), edgeKey(2, 4)}, false, 0, false},
        {"two squares",
         {edgeKey(1, 2), edgeKey(2, 3), edgeKey(3, 4), edgeKey(4, 1), edgeKey(5, 6), edgeKey(6, 7), edgeKey(7, 8),
          edgeKey(8, 5)},
         false, 0, false},
        {"nothing", {}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> chain;
        // Starting from true makes the "L" case prove that orderChain writes false.
        bool closed = true;
        ASSERT_EQ(mesh::orderChain(c.edges, chain, closed), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(chain.size(), c.length);
        EXPECT_EQ(closed, c.closed);
        // The chain may run either way, so neighbours need only share an input edge; this relies
        // on edgeKey giving one key for both orders.
        for (std::size_t i = 1; i < chain.size(); ++i)
            EXPECT_NE(std::find(c.edges.begin(), c.edges.end(), edgeKey(chain[i - 1], chain[i])), c.edges.end());
    }
    std::vector<std::uint32_t> chain;
    bool closed = false;
    ASSERT_TRUE(mesh::orderChain({edgeKey(1, 2), edgeKey(2, 3)}, chain, closed));
    EXPECT_TRUE(chain.front() == 1 || chain.front() == 3) << "an open chain starts at an end";
}

TEST(MeshTopology, TidyLoopDropsRepeatsAndTheClosingCopy)
{
    draw::PointIds ids{4, 4, 7, 9, 4};
    mesh::tidyLoop(ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 7, 9}));
}

TEST(MeshTopology, DropOrphanPointsKeepsFaceCornersAndStandalonePoints)
{
    // Flag bit 3 keeps points through the drawing's own clean-ups, not through this one.
    test::MeshFixture m = test::wireChain();
    const std::uint32_t faceOnly = m.drawing.createPoint({0, 5, 0}, "MESH", nullptr, draw::kPointKeep);
    const std::uint32_t standalone = m.drawing.createPoint({0, 6, 0}, "MESH", nullptr, draw::kPointStandalone);
    Face f = makeFace({{0, 5, 0}, {1, 5, 0}, {0, 6, 0}}, {200, 200, 210, 255}, "MESH");
    f.cornerPointIds = {faceOnly, m.ids[1], m.ids[2]};
    m.faces.push_back(f);
    // The keep flag is set before the line is removed, so that the point outlives removeEntities
    // and it is dropOrphanPoints that takes it away.
    m.drawing.findPoint(m.ids[0])->f |= draw::kPointKeep;
    m.drawing.removeEntities({m.edgeLine(m.ids[0], m.ids[1])});
    mesh::dropOrphanPoints(m.drawing, m.faces, {faceOnly, standalone, m.ids[0]});
    EXPECT_NE(m.drawing.findPoint(faceOnly), nullptr);
    EXPECT_NE(m.drawing.findPoint(standalone), nullptr);
    EXPECT_EQ(m.drawing.findPoint(m.ids[0]), nullptr);
}

TEST(MeshEditUtilities, NewPointsTakeTheTemplateLookButNotItsKeepFlags)
{
    test::MeshFixture m = test::wireChain();
    draw::DrawPoint* source = m.drawing.findPoint(m.ids[0]);
    source->f = draw::kPointStandalone | draw::kPointColourByLayer | draw::kPointKeep;
    source->rgba = {1, 2, 3, 4};
    mesh::OpContext ctx(m.drawing, m.faces, 0);
    // The point is copied, not held by pointer, because adding the next one may move the stored
    // points.
    const draw::DrawPoint like = *m.drawing.findPoint(ctx.newPointLike({9, 9, 9}, m.ids[0]));
    EXPECT_STREQ(like.li, "MESH");
    EXPECT_EQ(like.rgba, (draw::Rgba{1, 2, 3, 4}));
    EXPECT_EQ(like.f, draw::kPointColourByLayer);
    // No point has the id 12345, so the new point falls back to layer "0" and the default colour.
    const draw::DrawPoint plain = *m.drawing.findPoint(ctx.newPointLike({9, 9, 9}, 12345));
    EXPECT_STREQ(plain.li, "0");
    EXPECT_EQ(plain.rgba, draw::kDefaultRgba);
    EXPECT_EQ(plain.f, draw::kPointColourByLayer);
}

TEST(MeshEditUtilities, RepointLineOntoItsOtherEndLeavesTheMap)
{
    test::MeshFixture m = test::wireChain();
    mesh::OpContext ctx(m.drawing, m.faces, 0);
    const std::uint32_t line = ctx.lineBetween(m.ids[0], m.ids[1]);
    // The Line goes from 0-1 to 2-1, and its map entry has to move along with it.
    ctx.repointLine(line, m.ids[0], m.ids[2]);
    EXPECT_EQ(ctx.lineBetween(m.ids[0], m.ids[1]), 0u);
    EXPECT_EQ(ctx.lineBetween(m.ids[2], m.ids[1]), line);
    // Now both ends are point 1. The Line stays in the drawing, but a segment without length is no
    // edge, so no map entry may still lead to it.
    ctx.repointLine(line, m.ids[2], m.ids[1]);
    EXPECT_EQ(m.drawing.findEntity(line)->pts, (std::vector<std::uint32_t>{m.ids[1], m.ids[1]}));
    EXPECT_EQ(ctx.lineBetween(m.ids[1], m.ids[2]), ctx.lineBetween(m.ids[2], m.ids[1]));
    for (const auto& [key, id] : ctx.lineByEdge) EXPECT_NE(id, line);
}

TEST(MeshEditUtilities, RefreshFaceKeepsTheCachedCornerOfAMissingPoint)
{
    test::MeshFixture m = test::square();
    m.faces[0].vertices[2] = {1, 1, 0};
    m.drawing.findPoint(m.ids[1])->p = {1, 0, 0.5};
    m.drawing.points.erase(m.drawing.points.begin() + 3);  // the corner at (1, 1, 0)
    // The point was erased straight from the list, so the index has to be rebuilt before findPoint
    // is used again.
    m.drawing.rebuildIndex();
    mesh::refreshFace(m.drawing, m.faces[0]);
    EXPECT_EQ(m.faces[0].vertices[1], glm::dvec3(1, 0, 0.5));
    EXPECT_EQ(m.faces[0].vertices[2], glm::dvec3(1, 1, 0)) << "not the origin";

    Face collinear = m.faces[0];
    // The corners run 0, 1, 0 and enclose no area, so no direction can be computed and the normal
    // falls back to +z.
    collinear.cornerPointIds = {m.ids[0], m.ids[1], m.ids[0]};
    m.drawing.findPoint(m.ids[1])->p = {1, 0, 0};
    mesh::refreshFace(m.drawing, collinear);
    EXPECT_EQ(collinear.normal, glm::dvec3(0, 0, 1));
}

TEST(MeshEditUtilities, RemoveFacesAndFacePointIdsByIndex)
{
    std::vector<Face> faces(5);
    for (std::size_t i = 0; i < 5; ++i) faces[i].cornerPointIds = {std::uint32_t(i + 1)};
    // With 5 faces, -1 and 5 are out of range and are skipped, while index 0 given twice yields
    // its id twice.
    EXPECT_EQ(mesh::facePointIds(faces, {0, 0, -1, 5}), (std::vector<std::uint32_t>{1, 1}));
    // The indices count in the list as it was before the call: ids 1 and 3 go. Removing 0 first
    // and then 2 from the shortened list would take id 4 instead.
    mesh::removeFaces(faces, {0, 2});
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].cornerPointIds[0], 2u);
    EXPECT_EQ(faces[1].cornerPointIds[0], 4u);
    EXPECT_EQ(faces[2].cornerPointIds[0], 5u);
}

}  // namespace
}  // namespace zelt
