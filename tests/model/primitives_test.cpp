// The Add menu's primitive meshes: exact vertex and face order, clamps of odd sizes and counts, and that every
// closed primitive is closed, wound outward and of the right volume.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "mesh_shapes.h"
#include "model/primitives.h"

namespace zelt {
namespace {

// Starts from the kind's defaults, so a case names only what it changes. The parameter is a plain
// function pointer, which accepts lambdas without captures only.
PrimitiveSpec spec(int kind, void (*adjust)(PrimitiveSpec&) = nullptr)
{
    PrimitiveSpec s = primitiveDefaults(kind);
    if (adjust) adjust(s);
    return s;
}

TEST(Primitives, CountsOverKindsAndClamps)
{
    // Counts follow from the rings. The sphere has two poles and 15 rings of 32, with 32 triangles
    // at each pole and 14 bands between. The cylinder has two rings of 32, 32 sides and two caps;
    // without caps, both rims are listed as 64 edges. Sixteen stairs have an outline of 2 * 16 + 2
    // = 34 points, taken twice, with 34 faces around it and two sides.
    struct Case {
        const char* name;
        PrimitiveSpec spec;
        std::size_t verts, faces, edges;
    } cases[] = {
        {"plane", spec(0), 4, 1, 0},
        {"cube", spec(1), 8, 6, 0},
        {"circle of 2 segments is a triangle", spec(2, [](PrimitiveSpec& s) { s.segments = 2; }), 3, 1, 0},
        {"open circle", spec(2, [](PrimitiveSpec& s) { s.fill = false; }), 32, 0, 32},
        {"sphere", spec(3), 2 + 15 * 32, 32 * 2 + 14 * 32, 0},
        {"sphere of one ring", spec(3, [](PrimitiveSpec& s) { s.segments = 4, s.rings = 1; }), 6, 8, 0},
        {"cylinder", spec(4), 64, 34, 0},
        {"open cylinder", spec(4, [](PrimitiveSpec& s) { s.fill = false; }), 64, 32, 64},
        {"cone with an apex", spec(5), 33, 33, 0},
        {"cone with a top ring as wide as its base", spec(5, [](PrimitiveSpec& s) { s.radius2 = 1; }), 64, 34, 0},
        {"torus", spec(6), 48 * 12, 48 * 12, 0},
        {"grid", spec(7), 121, 100, 0},
        {"grid of 0 subdivisions has one cell", spec(7, [](PrimitiveSpec& s) { s.segments = 0; }), 4, 1, 0},
        {"stairs", spec(8), 2 * 34, 2 + 34, 0},
        {"stairs of 0 steps have one", spec(8, [](PrimitiveSpec& s) { s.segments = 0; }), 8, 6, 0},
        {"segments beyond the cap", spec(2, [](PrimitiveSpec& s) { s.segments = 1 << 30; }),
         std::size_t(kPrimitiveMaxSegments), 1, 0},
        {"kind 9", spec(9), 0, 0, 0},
        {"kind -1", spec(-1), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshGeom mesh = makePrimitive(c.spec, {});
        EXPECT_EQ(mesh.verts.size(), c.verts);
        EXPECT_EQ(mesh.faces.size(), c.faces);
        EXPECT_EQ(mesh.edges.size(), c.edges);
    }
}

TEST(Primitives, CubeAndStairsKeepTheirExactOrderInThePlacementFrame)
{
    PrimitivePlacement at;  // at (10, 20, 30) with X and Y swapped and Z down: still right-handed
    // A local point goes to location + x * axisX + y * axisY + z * axisZ. For (-1, -1, -1) that is
    // (10 - 1, 20 - 1, 30 + 1) = (9, 19, 31).
    at.location[0] = 10, at.location[1] = 20, at.location[2] = 30;
    at.axisX[0] = 0, at.axisX[1] = 1, at.axisX[2] = 0;
    at.axisY[0] = 1, at.axisY[1] = 0, at.axisY[2] = 0;
    at.axisZ[0] = 0, at.axisZ[1] = 0, at.axisZ[2] = -1;
    const MeshGeom cube = makePrimitive(primitiveDefaults(1), at);
    ASSERT_EQ(cube.verts.size(), 8u);
    EXPECT_EQ(cube.verts[0], glm::dvec3(9, 19, 31));  // local (-1, -1, -1)
    EXPECT_EQ(cube.verts[6], glm::dvec3(11, 21, 29));  // local (1, 1, 1)
    EXPECT_EQ(cube.faces, (std::vector<std::vector<std::int32_t>>{
                              {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}));

    PrimitiveSpec step = primitiveDefaults(8);
    // One step of unit size is a plain box, small enough to write out: vertices 0 to 3 are the
    // outline at y = 0, and 4 to 7 repeat it at y = 1.
    step.size = 1, step.depth = 1, step.radius2 = 1, step.segments = 1;
    const MeshGeom stairs = makePrimitive(step, {});
    EXPECT_EQ(stairs.verts, (std::vector<glm::dvec3>{
                                {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}}));
    EXPECT_EQ(stairs.faces, (std::vector<std::vector<std::int32_t>>{
                                {0, 1, 2, 3}, {7, 6, 5, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {3, 2, 6, 7}, {0, 3, 7, 4}}));
}

TEST(Primitives, OddSizesAreClamped)
{
    PrimitiveSpec plane = primitiveDefaults(0);
    // Zero is raised to the smallest size, 1e-6, and the corner lies half of that from the centre.
    plane.size = 0;
    EXPECT_EQ(makePrimitive(plane, {}).verts[0], glm::dvec3(-5e-7, -5e-7, 0));
    plane.size = std::nan("");  // unreadable input reads as the default
    EXPECT_EQ(makePrimitive(plane, {}).verts[0], glm::dvec3(-1, -1, 0));

    PrimitiveSpec torus = primitiveDefaults(6);
    torus.radius2 = 5;  // wider than the ring: the tube is 0.99 R
    double farthest = 0;
    for (const auto& v : makePrimitive(torus, {}).verts) farthest = std::max(farthest, std::hypot(v.x, v.y));
    // Ring radius 1 plus tube radius 0.99, measured from the axis in the XY plane.
    EXPECT_NEAR(farthest, 1.99, 1e-12);
}

TEST(Primitives, ClosedOnesAreClosedWoundOutwardAndOfTheirVolume)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        PrimitiveSpec spec;
        // Flat shapes must match almost exactly. Round ones are made of flat facets and fall short
        // of the true volume: the torus tube has 12 sides, so its section is 3 r² instead of pi
        // r², about 4.5 percent less, hence the 0.06. The stairs fill (1 + 2 + ... + 16) / 16² =
        // 17/32 of their box.
        double volume, tolerance;  // relative
    } cases[] = {
        {"cube", spec(1), 8, 1e-12},
        {"sphere", spec(3), 4.0 / 3.0 * pi, 0.02},
        {"cylinder", spec(4), pi * 2, 0.01},
        {"cone", spec(5), pi * 2 / 3, 0.01},
        {"frustum", spec(5, [](PrimitiveSpec& s) { s.radius2 = 0.5; }), pi * 2 / 3 * (1 + 0.5 + 0.25), 0.01},
        {"torus", spec(6), 2 * pi * pi * 1 * 0.0625, 0.06},
        {"stairs", spec(8), 3 * 1.2 * 2.8 * (17.0 / 32.0), 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshGeom mesh = makePrimitive(c.spec, {});
        // Checked before the volume, which has a meaning only for a closed surface.
        EXPECT_TRUE(test::closedAndConsistent(mesh));
        EXPECT_NEAR(test::enclosedVolume(mesh), c.volume, c.volume * c.tolerance);
    }
}

}  // namespace
}  // namespace zelt
