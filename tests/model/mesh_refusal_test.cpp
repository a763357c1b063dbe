// Every operator's refusals: ok false with the sentence, and nothing changed but the Polylines exploded in
// preparation (which the runner puts back with the rest).
#include <gtest/gtest.h>

#include <functional>

#include "mesh_fixtures.h"

namespace zelt {
namespace {

using Op = std::function<void(mesh::Result&, test::MeshFixture&)>;

// The wire chain drawn as one open Polyline.
test::MeshFixture polylineChain()
{
    test::MeshFixture m;
    for (int i = 0; i < 4; ++i) m.point(i, 0, 0);
    // The points at x = 0 to 3 are joined by a single entity, so the edges 0-1, 1-2 and 2-3 exist
    // only inside the Polyline until it is exploded.
    m.drawing.addPolyline(m.ids, false, "MESH");
    return m;
}

// The cases using this fixture select the edge between points 0 and 1, the very one hidden here,
// so a hidden edge has to count as nothing selected.
test::MeshFixture hiddenChain()
{
    test::MeshFixture m = test::wireChain();
    m.drawing.hiddenIds.insert(m.edgeLine(m.ids[0], m.ids[1]));
    return m;
}

// The operators are called with 0 while this face carries objectId 9, so index 0 is valid in the
// face list and still must not count as a selected face.
test::MeshFixture otherObjectSquare()
{
    test::MeshFixture m = test::square();
    m.faces[0].objectId = 9;
    return m;
}

// Two square loops of Lines: four points at z = 0, and the given number at z = 1 (a loop, or a chain).
test::MeshFixture loopAndLoop(std::size_t upper, bool upperClosed)
{
    test::MeshFixture m;
    for (int i = 0; i < 4; ++i) m.point(i & 1, i >> 1, 0);
    // The points run row by row, (0,0), (1,0), (0,1), (1,1), so the outline has to go 0, 1, 3, 2;
    // joining them in index order would cross the square.
    m.line(0, 1);
    m.line(1, 3);
    m.line(3, 2);
    m.line(2, 0);
    for (std::size_t i = 0; i < upper; ++i) m.point(double(i), 5, 1);
    // Upper points start at index 4. With upper = 5 this draws 4-5, 5-6, 6-7 and 7-8, and the
    // closing line below adds 8-4.
    for (std::size_t i = 0; i + 1 < upper; ++i) m.line(4 + i, 5 + i);
    if (upperClosed) m.line(4 + upper - 1, 4);
    return m;
}

// Takes the first two points of each entity as one edge, so it suits drawings made of Lines; a
// Polyline would give only its first segment.
std::vector<std::uint64_t> allKeys(const test::MeshFixture& m)
{
    std::vector<std::uint64_t> keys;
    for (const draw::Entity& e : m.drawing.entities) keys.push_back(mesh::edgeKey(e.pts[0], e.pts[1]));
    return keys;
}

// Each case runs one operator on a fresh fixture and compares the whole serialised state
// afterwards with two allowed outcomes: the fixture as built, or the same fixture with its
// Polylines exploded.
TEST(MeshRefusals, ChangeNothingButExplodedPolylines)
{
    // The message is both the expected text and the trace label. The fixture is a plain function
    // pointer, so the lambdas given for it must capture nothing.
    struct Case {
        const char* message;
        test::MeshFixture (*fixture)();
        Op op;
    };
    // A case should break just the rule its message names. In grid(2), for example, edge 1-4 joins
    // a border vertex with three edges to the centre vertex with four, so only the centre fails
    // the bevel's corner rule.
    const std::vector<Case> cases{
        {"Extrude: select vertices, edges or faces of the mesh", hiddenChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::extrude(r, m.drawing, m.faces, 0, {}, {m.key(0, 1)}, {}); }},
        {"Duplicate: select vertices, edges or faces of the mesh", test::wireChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::duplicate(r, m.drawing, m.faces, 0, {999}); }},
        {"Bevel: each edge needs a face on both sides (the edges of a closed solid)", polylineChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelEdges(r, m.drawing, m.faces, 0, {m.key(1, 2)}); }},
        {"Bevel: two selected edges meet at a corner -- this bevel takes one edge per corner", test::box,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelEdges(r, m.drawing, m.faces, 0, {m.key(0, 1), m.key(1, 3)}); }},
        {"Bevel: each end of a bevelled edge needs exactly three edges (a box corner)", [] { return test::grid(2); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelEdges(r, m.drawing, m.faces, 0, {m.key(1, 4)}); }},
        {"Bevel: select edges of the mesh (Ctrl+B)", hiddenChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelEdges(r, m.drawing, m.faces, 0, {m.key(0, 1)}); }},
        {"Bevel vertices: select vertices with edges (Ctrl+Shift+B)", test::wireChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bevelVertices(r, m.drawing, m.faces, 0, {m.ids[0], 999}); }},
        {"Bridge: select two edge loops (or two chains)", test::square,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bridgeLoops(r, m.drawing, m.faces, 0, allKeys(m)); }},
        {"Bridge: the two loops need as many vertices, both closed or both open", [] { return loopAndLoop(5, true); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bridgeLoops(r, m.drawing, m.faces, 0, allKeys(m)); }},
        {"Bridge: the two loops need as many vertices, both closed or both open", [] { return loopAndLoop(4, false); },
         [](mesh::Result& r, test::MeshFixture& m) { mesh::bridgeLoops(r, m.drawing, m.faces, 0, allKeys(m)); }},
        {"Fill: select two vertices (an edge) or an outline of three or more", polylineChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::fill(r, m.drawing, m.faces, 0, {m.ids[1]}, {}); }},
        {"Inset: select faces", otherObjectSquare,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::insetFaces(r, m.drawing, m.faces, 0, {0, 5}); }},
        {"Knife: the cut crosses no face", test::square,
         [](mesh::Result& r, test::MeshFixture& m) {
             mesh::KnifePoint gone;
             // An id that no point has, and below a face index past the end of the list: neither
             // end of the stroke can be resolved, so nothing is crossed.
             gone.vertex = 999;
             mesh::KnifePoint outside;
             outside.kind = mesh::KnifeInFace;
             outside.face = 7;
             mesh::knifeCut(r, m.drawing, m.faces, 0, {{gone, outside}});
         }},
        {"Loop cut: point at an edge of the mesh", test::square,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::loopCut(r, m.drawing, m.faces, 0, m.key(0, 3)); }},
        {"Loop cut: the edge has no four-sided face beside it", test::wireChain,
         [](mesh::Result& r, test::MeshFixture& m) { mesh::loopCut(r, m.drawing, m.faces, 0, m.key(0, 1)); }},
        {"Merge: select two vertices or more", test::wireChain,
         [](mesh::Result& r, test::MeshFixture& m) {
             // A repeated id and an unknown one leave a single distinct vertex, one short of the
             // two needed.
             mesh::mergeVertices(r, m.drawing, m.faces, 0, {m.ids[0], m.ids[0], 999}, mesh::MergeCenter, {}, 0.001);
         }},
        {"Merge: nothing to merge", polylineChain,
         [](mesh::Result& r, test::MeshFixture& m) {
             // The chain's ends lie 3 apart, far beyond the 0.001 distance, so the selection is
             // valid but no pair is close enough.
             mesh::mergeVertices(r, m.drawing, m.faces, 0, {m.ids[0], m.ids[3]}, mesh::MergeByDistance, {}, 0.001);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::MeshFixture m = c.fixture();
        test::MeshFixture expected = m;
        // The ids are collected before exploding, since that changes the entities this loop walks.
        std::vector<std::uint32_t> polylines;
        for (const draw::Entity& e : expected.drawing.entities)
            if (e.k == draw::KindPolyline) polylines.push_back(e.id);
        expected.drawing.explode(polylines);
        mesh::Result r;
        // Starting from true proves that the operator itself clears the flag.
        r.ok = true;
        c.op(r, m);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        // The fixture is built again for the comparison because m has been through the operator,
        // so a fixture must give the same ids and order on each call.
        const std::string after = test::serialise(m);
        EXPECT_TRUE(after == test::serialise(c.fixture()) || after == test::serialise(expected)) << after;
    }
}

}  // namespace
}  // namespace zelt
