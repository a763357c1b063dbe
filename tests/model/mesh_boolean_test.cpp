// The boolean of two meshes as solids: volumes of overlapping cubes, disjoint and nested operands, operation
// codes and operands without faces.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zelt
