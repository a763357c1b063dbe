// The boolean of two meshes as solids: volumes of overlapping cubes, disjoint and nested operands, operation
// codes and operands without faces.
#include <gtest/gtest.h>

#include "mesh_boolean_reference.h"
#include "mesh_shapes.h"
#include "model/mesh_boolean.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using test::placedPrimitive;

MeshGeom cubeAt(glm::dvec3 centre, double size)
{
    return placedPrimitive(1, centre, size, 0);
}

TEST(Boolean, VolumesOverCases)
{
    const MeshGeom unit = cubeAt({0.5, 0.5, 0.5}, 1);
    struct Case {
        const char* name;
        MeshGeom b;
        int op;
        double volume;
        std::size_t faces;  // 0: not checked
    } cases[] = {
        {"union of cubes offset by half", cubeAt({1, 0.5, 0.5}, 1), 0, 1.5, 6},
        {"difference of cubes offset by half", cubeAt({1, 0.5, 0.5}, 1), 1, 0.5, 6},
        {"intersection of cubes offset by half", cubeAt({1, 0.5, 0.5}, 1), 2, 0.5, 6},
        {"op 5 is the intersection", cubeAt({1, 0.5, 0.5}, 1), 5, 0.5, 6},
        {"op -1 is the intersection", cubeAt({1, 0.5, 0.5}, 1), -1, 0.5, 6},
        {"disjoint union", cubeAt({5, 0.5, 0.5}, 1), 0, 2, 12},
        {"disjoint difference", cubeAt({5, 0.5, 0.5}, 1), 1, 1, 6},
        {"disjoint intersection", cubeAt({5, 0.5, 0.5}, 1), 2, 0, 0},
        {"inside: difference", cubeAt({0.5, 0.5, 0.5}, 3), 1, 0, 0},
        {"inside: intersection", cubeAt({0.5, 0.5, 0.5}, 3), 2, 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshGeom result = booleanMesh(unit, c.b, c.op);
        EXPECT_NEAR(test::enclosedVolume(result), c.volume, 1e-9);
        if (c.faces) { EXPECT_EQ(result.faces.size(), c.faces); }
        if (c.volume == 0) { EXPECT_TRUE(result.faces.empty()); }
        EXPECT_TRUE(result.edges.empty());
    }
}

TEST(Boolean, AFirstOperandWithoutFacesOnlyHasAUnion)
{
    MeshGeom lines{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 1}}, {{0, 1}}};  // a flat face and a short one
    const MeshGeom cube = cubeAt({0, 0, 0}, 1);
    EXPECT_NEAR(test::enclosedVolume(booleanMesh(lines, cube, 0)), 1, 1e-12);
    EXPECT_TRUE(booleanMesh(lines, cube, 1).faces.empty());
    EXPECT_TRUE(booleanMesh(lines, cube, 2).faces.empty());
}

TEST(Boolean, AnUntouchedSideOfFourQuadsComesBackAsOne)
{
    // A's bottom is four quads through the edge midpoints; B cuts only A's top.
    MeshGeom a = cubeAt({0, 0, 0}, 2);
    const std::int32_t base = std::int32_t(a.verts.size());
    for (glm::dvec3 p : {glm::dvec3(0, -1, -1), glm::dvec3(1, 0, -1), glm::dvec3(0, 1, -1), glm::dvec3(-1, 0, -1),
                         glm::dvec3(0, 0, -1)})
        a.verts.push_back(p);
    const std::int32_t s = base, e = base + 1, n = base + 2, w = base + 3, c = base + 4;
    a.faces[0] = {0, w, c, s};
    a.faces.push_back({s, c, e, 1});
    a.faces.push_back({c, n, 2, e});
    a.faces.push_back({w, 3, n, c});
    const MeshGeom result = booleanMesh(a, cubeAt({0, 0, 1}, 1), 1);
    EXPECT_NEAR(test::enclosedVolume(result), 8 - 0.5, 1e-9);
    std::size_t bottoms = 0;
    for (const auto& f : result.faces) {
        bool bottom = true;
        for (std::int32_t k : f) bottom = bottom && result.verts[std::size_t(k)].z == -1;
        if (!bottom) continue;
        ++bottoms;
        EXPECT_EQ(f.size(), 8u);  // its outline still runs through the midpoints
    }
    EXPECT_EQ(bottoms, 1u);
}

// The welded polygons, positions and faces in order, equal those of the kernel that keeps every polygon and node
// list apart: the storage may change, the tree walks and the arithmetic may not.
TEST(Boolean, GivesThePolygonsOfTheTreeByTreeKernel)
{
    MeshGeom lShape{{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1},
                     {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}},
                    {{5, 4, 3, 2, 1, 0}, {6, 7, 8, 9, 10, 11}, {0, 1, 7, 6}, {1, 2, 8, 7}, {2, 3, 9, 8},
                     {3, 4, 10, 9}, {4, 5, 11, 10}, {5, 0, 6, 11}},
                    {}};
    struct Pair {
        const char* name;
        MeshGeom a, b;
    } pairs[] = {
        {"two spheres", placedPrimitive(3, {0, 0, 0}, 2, 16), placedPrimitive(3, {0.7, 0.4, 0.3}, 1.6, 16)},
        {"two finer spheres", placedPrimitive(3, {0, 0, 0}, 2, 32), placedPrimitive(3, {0.7, 0.4, 0.3}, 1.6, 32)},
        {"sphere and cube", placedPrimitive(1, {0, 0, 0}, 2, 0), placedPrimitive(3, {0.7, 0.4, 0.3}, 1.6, 12)},
        {"cubes on one grid", placedPrimitive(1, {0, 0, 0}, 1, 0), placedPrimitive(1, {0.5, 0.5, 0}, 1, 0)},
        {"cubes touching at a side", placedPrimitive(1, {0, 0, 0}, 1, 0), placedPrimitive(1, {1, 0.25, 0}, 1, 0)},
        {"cube and torus", placedPrimitive(1, {0, 0, 0}, 1.5, 0), placedPrimitive(6, {0, 0.2, 0}, 2, 12)},
        {"cylinders of forty-sided caps", placedPrimitive(4, {0, 0, 0}, 2, 40),
         placedPrimitive(4, {0.3, 0.2, 0.5}, 1.5, 40)},
        {"an L-shaped block and a sphere", lShape, placedPrimitive(3, {1, 1, 0.5}, 1.2, 12)},
        {"a sphere inside a cube", placedPrimitive(3, {0, 0, 0}, 1, 12), placedPrimitive(1, {0, 0, 0}, 3, 0)},
        {"disjoint cubes", placedPrimitive(1, {0, 0, 0}, 1, 0), placedPrimitive(1, {5, 0, 0}, 1, 0)},
        {"no faces first", MeshGeom{}, placedPrimitive(3, {0, 0, 0}, 1, 8)},
        // Lists long enough to go down the trees indexed: along chains, with caps in one plane, touching, and
        // beside a tree that forks.
        {"spheres of 48 segments", placedPrimitive(3, {0, 0, 0}, 2, 48), placedPrimitive(3, {0.7, 0.4, 0.3}, 1.6, 48)},
        {"cylinders of 96-sided caps in one plane", placedPrimitive(4, {0, 0, 0}, 2, 96),
         placedPrimitive(4, {0.4, 0.1, 0}, 1.5, 96)},
        {"a cylinder standing on another", placedPrimitive(4, {0, 0, 0}, 2, 80),
         placedPrimitive(4, {0.3, 0.2, 2}, 1.5, 80)},
        {"a torus and a sphere", placedPrimitive(6, {0, 0, 0}, 2, 32), placedPrimitive(3, {0.9, 0.2, 0.1}, 1.2, 32)},
        // Deep trees that fork, which lone pieces walk far down, past nodes with one child on either side.
        {"two tori", placedPrimitive(6, {0, 0, 0}, 2, 24), placedPrimitive(6, {0.3, 0.2, 0.15}, 1.6, 24)},
    };
    for (const auto& p : pairs)
        for (int op : {0, 1, 2}) {
            SCOPED_TRACE(std::string(p.name) + " op " + std::to_string(op));
            const MeshGeom ours = booleanPolygonSoup(p.a, p.b, op);
            const MeshGeom theirs = reference::booleanPolygonSoupTreeByTree(p.a, p.b, op);
            EXPECT_EQ(ours.verts, theirs.verts);
            EXPECT_EQ(ours.faces, theirs.faces);
        }
}

// Faces with a corner off their plane by more than the split tolerance but less than a micrometre: the boolean
// finishes (such a face once went on to its own plane's front without end) and gives the solid's volume.
TEST(Boolean, FacesOffTheirPlanesByLessThanAMicrometreFinish)
{
    for (double lift : {2e-7, 5e-7, 9e-7}) {
        SCOPED_TRACE(lift);
        MeshGeom a = cubeAt({0.5, 0.5, 0.5}, 1);
        std::size_t top = 0;  // the corner with the largest x + y + z, on three faces
        for (std::size_t v = 0; v < a.verts.size(); ++v)
            if (glm::dot(a.verts[v], glm::dvec3(1)) > glm::dot(a.verts[top], glm::dvec3(1))) top = v;
        a.verts[top] += glm::dvec3(lift, -lift, lift);
        for (int op : {0, 1, 2}) {
            SCOPED_TRACE(op);
            const MeshGeom result = booleanMesh(a, cubeAt({1, 0.5, 0.5}, 1), op);
            const double volume[] = {1.5, 0.5, 0.5};
            EXPECT_NEAR(test::enclosedVolume(result), volume[op], 1e-5);
        }
    }
}

// Polygons within a hair of the split tolerance from a tilted plane far from the origin: the side each is sorted
// to (kept in front, dropped behind, cut across) is the one its corners' own distances give.
TEST(Boolean, PolygonsNearTheToleranceKeepTheSideOfTheirCorners)
{
    const glm::dvec3 normal = glm::normalize(glm::dvec3(1, 2, 3));
    const glm::dvec3 origin(1e3, -2e3, 1.5e3);
    const glm::dvec3 u = glm::normalize(glm::cross(normal, glm::dvec3(1, 0, 0)));
    const glm::dvec3 v = glm::cross(normal, u);
    const auto square = [&](double offset, double size, bool facing) {
        std::vector<glm::dvec3> corners;
        for (const auto& [a, b] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}})
            corners.push_back(origin + normal * offset + u * (a * size) + v * (b * (facing ? size : -size)));
        CsgPlane plane;
        EXPECT_TRUE(CsgPlane::fromPoints(corners, plane));
        return CsgPolygon{corners, plane};
    };
    const std::vector<CsgPolygon> base{square(0, 10, true)};
    CsgTree tree;
    tree.build(base);
    reference::Tree theirs;
    theirs.build(base);
    std::vector<CsgPolygon> probes;
    for (double offset : {0.0, 0.99e-7, 1e-7, 1.01e-7, 1.5e-7, 1e-6, 1e-3})
        for (double sign : {1.0, -1.0})
            for (double size : {1e-6, 1e-4, 1e-2, 1.0})
                for (bool facing : {true, false}) probes.push_back(square(sign * offset, size, facing));
    // Tipped across the plane: corners on both sides, or within the tolerance on one of them.
    for (double tip : {0.5e-7, 2e-7, 1e-3}) {
        CsgPolygon p = square(0, 1e-3, true);
        p.vertices[0] += normal * tip, p.vertices[2] -= normal * tip;
        probes.push_back(p);
    }
    const auto ours = tree.clipPolygons(probes);
    const auto expected = theirs.clipPolygons(probes);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].vertices, expected[i].vertices);
        EXPECT_EQ(ours[i].plane.normal, expected[i].plane.normal);
    }
    EXPECT_GT(ours.size(), probes.size() / 3);  // some of each kept
    EXPECT_LT(ours.size(), probes.size());      // and some dropped

    // The same polygons built into one tree after the plane's own: sorted in runs as well as one by one. (Not the
    // tipped ones, which lie off their own planes.)
    std::vector<CsgPolygon> all = base;
    all.insert(all.end(), probes.begin(), probes.end() - 3);
    CsgTree built;
    built.build(all);
    reference::Tree builtTheirs;
    builtTheirs.build(all);
    const auto ourNodes = built.allPolygons(), theirNodes = builtTheirs.allPolygons();
    ASSERT_EQ(ourNodes.size(), theirNodes.size());
    for (std::size_t i = 0; i < ourNodes.size(); ++i) EXPECT_EQ(ourNodes[i].vertices, theirNodes[i].vertices) << i;
}

}  // namespace
}  // namespace zelt
