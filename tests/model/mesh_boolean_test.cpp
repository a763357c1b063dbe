// The boolean of two meshes as solids: volumes of overlapping cubes, disjoint and nested operands, operation
// codes and operands without faces.
#include <gtest/gtest.h>

#include "mesh_boolean_reference.h"
#include "mesh_shapes.h"
#include "model/mesh_boolean.h"
#include "model/primitives.h"

namespace zelt {
namespace {

MeshGeom cubeAt(glm::dvec3 centre, double size)
{
    PrimitiveSpec spec = primitiveDefaults(1);
    spec.size = size;
    PrimitivePlacement at;
    at.location[0] = centre.x, at.location[1] = centre.y, at.location[2] = centre.z;
    return makePrimitive(spec, at);
}

MeshGeom placed(int kind, glm::dvec3 at, double size, int segments)
{
    PrimitiveSpec spec = primitiveDefaults(kind);
    spec.size = size;
    if (segments > 0) spec.segments = segments, spec.rings = segments / 2;
    PrimitivePlacement placement;
    placement.location[0] = at.x, placement.location[1] = at.y, placement.location[2] = at.z;
    return makePrimitive(spec, placement);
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
        if (c.faces) EXPECT_EQ(result.faces.size(), c.faces);
        if (c.volume == 0) EXPECT_TRUE(result.faces.empty());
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
        {"two spheres", placed(3, {0, 0, 0}, 2, 16), placed(3, {0.7, 0.4, 0.3}, 1.6, 16)},
        {"two finer spheres", placed(3, {0, 0, 0}, 2, 32), placed(3, {0.7, 0.4, 0.3}, 1.6, 32)},
        {"sphere and cube", placed(1, {0, 0, 0}, 2, 0), placed(3, {0.7, 0.4, 0.3}, 1.6, 12)},
        {"cubes on one grid", placed(1, {0, 0, 0}, 1, 0), placed(1, {0.5, 0.5, 0}, 1, 0)},
        {"cubes touching at a side", placed(1, {0, 0, 0}, 1, 0), placed(1, {1, 0.25, 0}, 1, 0)},
        {"cube and torus", placed(1, {0, 0, 0}, 1.5, 0), placed(6, {0, 0.2, 0}, 2, 12)},
        {"cylinders of forty-sided caps", placed(4, {0, 0, 0}, 2, 40), placed(4, {0.3, 0.2, 0.5}, 1.5, 40)},
        {"an L-shaped block and a sphere", lShape, placed(3, {1, 1, 0.5}, 1.2, 12)},
        {"a sphere inside a cube", placed(3, {0, 0, 0}, 1, 12), placed(1, {0, 0, 0}, 3, 0)},
        {"disjoint cubes", placed(1, {0, 0, 0}, 1, 0), placed(1, {5, 0, 0}, 1, 0)},
        {"no faces first", MeshGeom{}, placed(3, {0, 0, 0}, 1, 8)},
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

}  // namespace
}  // namespace zelt
