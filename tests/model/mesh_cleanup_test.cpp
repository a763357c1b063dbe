// Polygon clean-up: T-junctions, pairwise and region merges of coplanar faces, collinear corners.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mesh_cleanup_reference.h"
#include "mesh_shapes.h"
#include "model/mesh_boolean.h"
#include "model/mesh_cleanup.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using Faces = std::vector<std::vector<std::int32_t>>;

// A 2 x 1 rectangle of corners 0..5 (0 1 2 along the bottom, 3 4 5 along the top) and a centre vertex 6 of
// its left square.
MeshGeom strip()
{
    return {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0.5, 0.5, 0}}, {}, {}};
}

// A flat 3 x 3 frame of eight unit squares around a hole.
MeshGeom frameAroundAHole()
{
    MeshGeom frame;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) frame.verts.push_back({double(i), double(j), 0});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (i != 1 || j != 1) frame.faces.push_back({j * 4 + i, j * 4 + i + 1, j * 4 + i + 5, j * 4 + i + 4});
    return frame;
}

// A box of six sides, each quad cut along a diagonal: twelve triangles.
MeshGeom triangulatedBox()
{
    MeshGeom box = makePrimitive(primitiveDefaults(1), {});
    Faces triangles;
    for (const auto& q : box.faces) triangles.push_back({q[0], q[1], q[2]}), triangles.push_back({q[0], q[2], q[3]});
    box.faces = triangles;
    return box;
}

// An n x n grid of unit squares, each cut into two triangles along a random diagonal, one corner in liftOneIn
// (on average) lifted off the plane, the triangles shuffled.
MeshGeom shuffledGrid(int n, unsigned liftOneIn, std::mt19937& random)
{
    MeshGeom grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) grid.verts.push_back({double(x), double(y), random() % liftOneIn == 0 ? 0.5 : 0.0});
    const auto at = [&](int x, int y) { return std::int32_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::int32_t a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
            if (random() % 2) grid.faces.push_back({a, b, c}), grid.faces.push_back({a, c, d});
            else grid.faces.push_back({a, b, d}), grid.faces.push_back({b, c, d});
        }
    std::shuffle(grid.faces.begin(), grid.faces.end(), random);
    return grid;
}

TEST(MergeCoplanarFaces, OverCases)
{
    struct Case {
        const char* name;
        Faces faces;
        Faces merged;
    } cases[] = {
        {"two triangles into a quad", {{0, 1, 4}, {0, 4, 3}}, {{0, 1, 4, 3}}},
        {"a fan of four around the centre", {{0, 1, 6}, {1, 4, 6}, {4, 3, 6}, {3, 0, 6}}, {{3, 0, 1, 4}}},
        {"a triangle standing up stays", {{0, 1, 4}, {0, 4, 3}, {0, 3, 2}}, {{0, 1, 4, 3}, {0, 3, 2}}},
        {"shared edges in two runs stay apart", {{0, 1, 2, 5, 4, 3}, {1, 0, 3, 4, 5, 2}}, {{0, 1, 2, 5, 4, 3}, {1, 0, 3, 4, 5, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeom mesh = strip();
        if (std::string(c.name).find("standing") != std::string::npos) mesh.verts[2] = {0, 0, 1};
        mesh.faces = c.faces;
        mergeCoplanarFaces(mesh);
        EXPECT_EQ(mesh.faces, c.merged);
        EXPECT_EQ(mesh.verts.size(), 7u);  // vertices are never removed
    }
}

TEST(MergeCoplanarFaces, StopsAfterTheHundredThousandthMerge)
{
    // Squares apart from each other, each cut into two triangles: each square takes one merge, and the merging
    // stops after the 100,000th, so the last five squares keep their two triangles.
    constexpr int kSquares = 100'005;
    MeshGeom mesh;
    for (int k = 0; k < kSquares; ++k) {
        const double x = 2.0 * k;
        const auto base = std::int32_t(mesh.verts.size());
        mesh.verts.insert(mesh.verts.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
        mesh.faces.push_back({base, base + 1, base + 2});
        mesh.faces.push_back({base, base + 2, base + 3});
    }
    mergeCoplanarFaces(mesh);
    ASSERT_EQ(mesh.faces.size(), std::size_t(kSquares + 5));
    EXPECT_EQ(mesh.faces[0], (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(mesh.faces[kSquares - 6].size(), 4u);
    EXPECT_EQ(mesh.faces[kSquares - 5].size(), 3u);
}

TEST(InsertTJunctionVertices, InsertsOnlyStrictlyInsideAndWithinTolerance)
{
    // A 2 x 2 square (0 1 2 3) beside two unit squares that split its right edge at vertex 5.
    MeshGeom mesh{{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}, {3, 2, 0},
                   {1, 1e-5, 0}, {2 + 1e-10, 1e-9, 0}},
                  {{0, 1, 2, 3}, {1, 4, 6, 5}, {5, 6, 7, 2}},
                  {}};
    insertTJunctionVertices(mesh, 1e-6);
    // 5 goes into 1-2; 8 lies 1e-5 off the bottom edge; 9 sits at the very start of 1-2 (and off 0-1's end).
    EXPECT_EQ(mesh.faces[0], (std::vector<std::int32_t>{0, 1, 5, 2, 3}));
    EXPECT_EQ(mesh.faces[1], (std::vector<std::int32_t>{1, 4, 6, 5}));
}

TEST(DropCollinearVertices, KeepsSharedCornersAndThreeAtLeast)
{
    MeshGeom mesh = strip();
    mesh.faces = {{0, 1, 2, 5, 3}};  // 1 lies on the bottom run and nothing else uses it
    dropCollinearVertices(mesh);
    EXPECT_EQ(mesh.faces[0], (std::vector<std::int32_t>{0, 2, 5, 3}));
    mesh.faces = {{0, 1, 2, 5, 3}, {1, 4, 5}};  // now 1 is shared
    dropCollinearVertices(mesh);
    EXPECT_EQ(mesh.faces[0], (std::vector<std::int32_t>{0, 1, 2, 5, 3}));
}

TEST(MergeCoplanarRegions, OverCases)
{
    // A triangulated box of six sides: twelve triangles, each quad of the cube cut along a diagonal.
    MeshGeom box = triangulatedBox();
    mergeCoplanarRegions(box, nullptr, 0.9999999, 1e-5);
    EXPECT_EQ(box.faces.size(), 6u);
    for (const auto& f : box.faces) EXPECT_EQ(f.size(), 4u);
    EXPECT_TRUE(test::closedAndConsistent(box));

    // A flat 3 x 3 frame of eight unit squares around a hole keeps its faces: two boundary loops.
    MeshGeom frame = frameAroundAHole();
    const Faces before = frame.faces;
    mergeCoplanarRegions(frame, nullptr, 0.9999999, 1e-5);
    EXPECT_EQ(frame.faces.size(), before.size());

    // Two coplanar triangles of different groups stay apart; of one group they merge and the group follows.
    for (bool sameGroup : {false, true}) {
        MeshGeom mesh = strip();
        mesh.faces = {{0, 1, 4}, {0, 4, 3}};
        std::vector<std::int32_t> groups{7, sameGroup ? 7 : 8};
        mergeCoplanarRegions(mesh, &groups, 0.9999999, 1e-5);
        EXPECT_EQ(mesh.faces.size(), sameGroup ? 1u : 2u);
        EXPECT_EQ(groups.size(), mesh.faces.size());
        EXPECT_EQ(groups[0], 7);
    }
}

// The region merge gives the faces, their order and their groups of the merge over node maps: flat regions of
// many triangles, faces with repeated corners, edges held by more than two faces,
// a face without a normal, groups that keep coplanar faces apart, a frame around a hole, and shuffled grids.
TEST(MergeCoplanarRegions, GivesTheFacesOfTheNodeMapMerge)
{
    struct Case {
        std::string name;
        MeshGeom mesh;
        std::vector<std::int32_t> groups;  // none when empty
        std::size_t faces;                 // after the merge
    };
    std::vector<Case> cases;
    MeshGeom box = triangulatedBox();
    cases.push_back({"a triangulated box", box, {}, 6});
    MeshGeom repeated = strip();
    repeated.faces = {{0, 1, 1, 4}, {0, 4, 3}, {1, 2, 5, 5, 4}};
    cases.push_back({"faces with repeated corners", repeated, {}, 1});
    // Edge 0-1 held by a flat triangle and an upright one, 1-4 held the same way round by two faces.
    MeshGeom edges = strip();
    edges.verts.push_back({0.5, 0, 1});
    edges.faces = {{0, 1, 4}, {1, 0, 7}, {0, 4, 3}, {1, 4, 2}};
    cases.push_back({"an edge held by two faces each way", edges, {}, 3});
    MeshGeom twice = strip();
    twice.faces = {{0, 1, 4}, {4, 1, 5}, {4, 1, 2}};
    cases.push_back({"of two flat faces holding an edge the same way, the later is across it", twice, {}, 2});
    MeshGeom flat = strip();
    flat.faces = {{0, 1, 2}, {0, 1, 4}, {0, 4, 3}, {1, 5, 4}};
    cases.push_back({"a face without a normal first", flat, {}, 2});
    MeshGeom grouped = strip();
    grouped.faces = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    cases.push_back({"groups keep coplanar faces apart", grouped, {3, 3, 4, 3}, 2});
    MeshGeom frame = frameAroundAHole();
    cases.push_back({"a frame around a hole", frame, {}, 8});
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        // Some triangles of every other grid in a second group.
        const MeshGeom grid = shuffledGrid(4 + round % 6, 9, random);
        std::vector<std::int32_t> groups;
        if (round % 2)
            for (std::size_t f = 0; f < grid.faces.size(); ++f) groups.push_back(random() % 5 == 0 ? 1 : 0);
        cases.push_back({"grid " + std::to_string(round), grid, groups, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeom ours = c.mesh, theirs = c.mesh;
        std::vector<std::int32_t> ourGroups = c.groups, theirGroups = c.groups;
        mergeCoplanarRegions(ours, c.groups.empty() ? nullptr : &ourGroups, 0.9999999, 1e-5);
        reference::mergeCoplanarRegionsWithNodeMaps(theirs, c.groups.empty() ? nullptr : &theirGroups, 0.9999999, 1e-5);
        EXPECT_EQ(ours.faces, theirs.faces);
        EXPECT_EQ(ourGroups, theirGroups);
        if (c.faces) EXPECT_EQ(theirs.faces.size(), c.faces);
        else EXPECT_LT(theirs.faces.size(), c.mesh.faces.size());
    }
}

using test::placedPrimitive;

// The clean-up of boolean results (coplanar cuts, T-junctions on shared planes, cubes on one grid) and of grids
// of coplanar triangles in a shuffled order gives exactly the faces, in the same order, of the clean-up that
// rescans every face after each merge and tests every vertex against every edge.
TEST(MeshCleanup, GivesTheFacesOfThePassByPassCleanUp)
{
    struct Pair {
        const char* name;
        MeshGeom a, b;
    } pairs[] = {
        {"two spheres", placedPrimitive(3, {0, 0, 0}, 2, 16), placedPrimitive(3, {0.7, 0.4, 0.3}, 1.6, 16)},
        {"sphere and cube", placedPrimitive(1, {0, 0, 0}, 2, 0), placedPrimitive(3, {0.7, 0.4, 0.3}, 1.6, 12)},
        {"cubes on one grid", placedPrimitive(1, {0, 0, 0}, 1, 0), placedPrimitive(1, {0.5, 0.5, 0}, 1, 0)},
        {"cube and torus", placedPrimitive(1, {0, 0, 0}, 1.5, 0), placedPrimitive(6, {0, 0.2, 0}, 2, 12)},
        // Each quad cut into many fragments that merge into it one after another.
        {"two tori", placedPrimitive(6, {0, 0, 0}, 2, 12), placedPrimitive(6, {0.3, 0.2, 0.15}, 1.6, 12)},
        // Many-sided caps beside many faces across their edges that never merge with them, cut into fragments
        // that do: in general position, with the caps in one plane, and one cylinder standing on the other.
        {"cylinders", placedPrimitive(4, {0, 0, 0}, 2, 96), placedPrimitive(4, {0.3, 0.2, 0.5}, 1.5, 96)},
        {"cylinders with caps in one plane", placedPrimitive(4, {0, 0, 0}, 2, 96),
         placedPrimitive(4, {0.4, 0.1, 0}, 1.5, 96)},
        {"a cylinder standing on another", placedPrimitive(4, {0, 0, 0}, 2, 64),
         placedPrimitive(4, {0.3, 0.2, 2}, 1.5, 64)},
        {"cube and cylinder with caps in the cube's top and bottom", placedPrimitive(1, {0, 0, 0}, 2, 0),
         placedPrimitive(4, {0.5, 0.3, 0}, 1, 48)},
    };
    for (const auto& p : pairs)
        for (int op : {0, 1, 2}) {
            SCOPED_TRACE(std::string(p.name) + " op " + std::to_string(op));
            const MeshGeom soup = booleanPolygonSoup(p.a, p.b, op);
            MeshGeom ours = soup, theirs = soup;
            insertTJunctionVertices(ours, 1e-6);
            reference::insertTJunctionVerticesEveryVertex(theirs, 1e-6);
            ASSERT_EQ(ours.faces, theirs.faces);
            mergeCoplanarFaces(ours);
            reference::mergeCoplanarFacesPassByPass(theirs);
            EXPECT_EQ(ours.faces, theirs.faces);
        }

    // Faces whose answer changes when a merge beside them changes another face: g, a face that merges only
    // once its neighbour has grown or once a face sharing the edge across it has merged away.
    const double h1 = 4.5e-5, h2 = 1.6e-5;
    struct Case {
        const char* name;
        MeshGeom mesh;
        std::size_t faces;  // after the merges
    } cases[] = {
        // A square b in the mouth of a U-shaped w, g against them both: g meets w in two runs with b between
        // them, and b's plane leans too far from g's. Once b and w have merged, g meets the new face in one run
        // and their planes match.
        {"g beside a face that grows",
         {{{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {-1, 2, 0}, {1, 0, h1}, {1, 1, h1}, {2, -1, h2},
           {2, 2, h2}},
          {{0, 1, 2, 3, 4, 5}, {2, 6, 7, 3}, {1, 8, 9, 4, 3, 7, 6, 2}},
          {}},
         1},
        // Triangles g and x in one plane on either side of an edge that an upright face w holds too, the same
        // way round as x: w, the later, is across g's edge until it merges with the square b above it.
        {"g across an edge held twice",
         {{{0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, 1, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, 2}, {0, 0, 2}},
          {{1, 0, 2}, {5, 4, 6, 7}, {0, 1, 3}, {0, 1, 4, 5}},
          {}},
         2},
        // Three unit squares in a row, g, w and b between them, b's first corner a hair above the plane and one
        // of g's corners lifted so that g leans a little: g and w are refused by b's first corner, then b takes
        // w and starts at a corner in the plane, and g, beside b alone, merges with the new face.
        {"g beside b alone, refused for b's first corner until b takes w",
         {{{0, 0, 6e-5}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 1.5e-7}, {2, 1, 0}, {3, 1, 0}},
          {{1, 5, 4, 0}, {6, 2, 3, 7}, {5, 1, 2, 6}},
          {}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeom ours = c.mesh, theirs = c.mesh;
        mergeCoplanarFaces(ours);
        reference::mergeCoplanarFacesPassByPass(theirs);
        EXPECT_EQ(ours.faces, theirs.faces);
        EXPECT_EQ(theirs.faces.size(), c.faces);
    }
    std::mt19937 random(7);
    // Cylinders and cubes placed on a coarse grid, so that caps and sides often share planes or touch.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("placed " + std::to_string(round));
        const auto step = [&](int span) { return double(int(random() % unsigned(2 * span + 1)) - span) * 0.25; };
        const MeshGeom a = placedPrimitive(round % 3 == 0 ? 1 : 4, {0, 0, 0}, 2, 24 + int(random() % 40));
        const MeshGeom b = placedPrimitive(4, {step(3), step(3), step(8)}, 0.5 + 0.25 * double(random() % 6),
                                           24 + int(random() % 40));
        MeshGeom ours = booleanPolygonSoup(a, b, int(random() % 3));
        insertTJunctionVertices(ours, 1e-6);
        MeshGeom theirs = ours;
        mergeCoplanarFaces(ours);
        reference::mergeCoplanarFacesPassByPass(theirs);
        EXPECT_EQ(ours.faces, theirs.faces);
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("grid " + std::to_string(round));
        const MeshGeom grid = shuffledGrid(3 + round % 5, 7, random);
        MeshGeom ours = grid, theirs = grid;
        mergeCoplanarFaces(ours);
        reference::mergeCoplanarFacesPassByPass(theirs);
        EXPECT_EQ(ours.faces, theirs.faces);
    }
}

// A column of unit squares beside one tall face: the tall face's edge along the column meets every square's
// corner, spans far more grid cells than one face's box may, and lies along each axis in turn, so the corners
// come from the cells along it and, for the vertical one, from one (x, y) column of many z cells. Vertices a
// hair off the edge, on its ends and doubled must come out as the every-vertex scan gives them.
TEST(InsertTJunctionVertices, ATallEdgeGetsTheCornersAlongItWhicheverAxisItRunsAlong)
{
    const int n = 300;
    // Along each axis, and across the (x, y) plane's diagonal, where the grid's columns are many more than the
    // vertices and only the occupied ones are kept.
    const double r = std::sqrt(0.5);
    const struct {
        glm::dvec3 along, across;
    } ways[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}, {{r, r, 0}, {-r, r, 0}}};
    for (int way = 0; way < 4; ++way) {
        SCOPED_TRACE("way " + std::to_string(way));
        // u runs along the edge, v across it.
        const auto at = [&](double u, double v) { return ways[way].along * u + ways[way].across * v; };
        MeshGeom mesh;
        for (int k = 0; k <= n; ++k) mesh.verts.push_back(at(k, 0)), mesh.verts.push_back(at(k, 1));
        const auto left = [](int k) { return std::int32_t(2 * k); };
        const auto middle = [](int k) { return std::int32_t(2 * k + 1); };
        for (int k = 0; k < n; ++k) mesh.faces.push_back({left(k), left(k + 1), middle(k + 1), middle(k)});
        const auto far0 = std::int32_t(mesh.verts.size());
        mesh.verts.push_back(at(0, 2)), mesh.verts.push_back(at(n, 2));
        mesh.faces.push_back({middle(0), middle(n), far0 + 1, far0});
        mesh.verts.push_back(at(n / 3.0 + 0.5, 1 + 1e-7));  // within tolerance of the tall edge
        mesh.verts.push_back(at(n / 2.0 + 0.5, 1 + 1e-5));  // too far
        mesh.verts.push_back(at(7, 1));                      // a second vertex on a corner
        mesh.verts.push_back(at(n, 1 + 1e-9));               // at the edge's end
        MeshGeom ours = mesh, theirs = mesh;
        insertTJunctionVertices(ours, 1e-6);
        reference::insertTJunctionVerticesEveryVertex(theirs, 1e-6);
        ASSERT_EQ(ours.faces, theirs.faces);
        // Along the tall edge: every inner corner, the near vertex and the double.
        const auto& tall = ours.faces.back();
        const auto end = std::find(tall.begin(), tall.end(), middle(n));
        EXPECT_EQ(end - tall.begin() - 1, n + 1);
        mergeCoplanarFaces(ours);
        reference::mergeCoplanarFacesPassByPass(theirs);
        EXPECT_EQ(ours.faces, theirs.faces);
    }
}

// Loose vertices a hair inside and a hair outside the tolerance of an edge, on each side of it across both of
// its cross axes, for edges along each axis: of a face read through its whole box, of one read edge by edge
// beside a fine mesh, and of a long one read in pieces. Those inside are inserted, as the every-vertex scan
// inserts them.
TEST(InsertTJunctionVertices, FindsTheVerticesJustWithinToleranceOnEverySideOfAnEdge)
{
    const double tol = 1e-6;
    for (int axis = 0; axis < 3; ++axis)
        for (const double length : {1.0, 6.0})
            for (const bool fine : {false, true}) {
                SCOPED_TRACE("axis " + std::to_string(axis) + ", length " + std::to_string(length) +
                             (fine ? ", beside a fine mesh" : ""));
                const int across = (axis + 1) % 3, third = (axis + 2) % 3;
                const glm::dvec3 origin(0.25, -0.5, 0.75);
                const auto at = [&](double u, double v, double w) {
                    glm::dvec3 p = origin;
                    p[axis] += u, p[across] += v, p[third] += w;
                    return p;
                };
                MeshGeom mesh{{at(0, 0, 0), at(length, 0, 0), at(0, length, 0)}, {{0, 1, 2}}, {}};
                if (fine)  // small triangles far off, so that the cells are far smaller than the face
                    for (int k = 0; k < 300; ++k) {
                        const auto first = std::int32_t(mesh.verts.size());
                        const glm::dvec3 p = at(10 + 0.01 * k, 10, 10);
                        mesh.verts.push_back(p), mesh.verts.push_back(p + glm::dvec3(0.01, 0, 0));
                        mesh.verts.push_back(p + glm::dvec3(0, 0.01, 0.01));
                        mesh.faces.push_back({first, first + 1, first + 2});
                    }
                std::size_t inside = 0;
                for (const double reach : {0.999, 1.001})
                    for (const double sign : {1.0, -1.0}) {
                        mesh.verts.push_back(at(length * 0.37, 0, sign * reach * tol));
                        mesh.verts.push_back(at(length * 0.61, sign * reach * tol, 0));
                        mesh.verts.push_back(at(length * 0.83, sign * reach * tol * 0.7071, sign * reach * tol * 0.7071));
                        inside += reach < 1 ? 3 : 0;
                    }
                MeshGeom ours = mesh, theirs = mesh;
                insertTJunctionVertices(ours, tol);
                reference::insertTJunctionVerticesEveryVertex(theirs, tol);
                EXPECT_EQ(ours.faces, theirs.faces);
                EXPECT_EQ(ours.faces[0].size(), 3 + inside);
            }
}

}  // namespace
}  // namespace zelt
