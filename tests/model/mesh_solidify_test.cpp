// Thickness and subdivision of polygon meshes: face order, offsets and the smoothing rules at corners, borders
// and loose edges.
#include <gtest/gtest.h>

#include "mesh_shapes.h"
#include "model/mesh_polygon.h"
#include "model/mesh_solidify.h"
#include "model/primitives.h"

namespace zelt {
namespace {

using Faces = std::vector<std::vector<std::int32_t>>;

TEST(Solidify, AQuadGetsItsReversedCopyAndFourRimQuads)
{
    MeshGeom quad = test::unitQuad();
    solidifyMesh(quad, 0.1, -1, true);
    ASSERT_EQ(quad.verts.size(), 8u);
    EXPECT_EQ(quad.faces,
              (Faces{{0, 1, 2, 3}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}}));
    EXPECT_EQ(quad.verts[0], glm::dvec3(0, 0, 0));  // off -1: the surface stays, the shell grows behind it
    EXPECT_NEAR(quad.verts[4].z, -0.1, 1e-15);
    EXPECT_TRUE(test::closedAndConsistent(quad));

    MeshGeom noRim = test::unitQuad();
    solidifyMesh(noRim, 0.1, -1, false);
    EXPECT_EQ(noRim.faces.size(), 2u);
}

TEST(Solidify, AClosedCubeGetsNoRimAndAShellOfItsThickness)
{
    MeshGeom cube = makePrimitive(primitiveDefaults(1), {});
    solidifyMesh(cube, 0.2, 0.5, true);
    EXPECT_EQ(cube.verts.size(), 16u);
    ASSERT_EQ(cube.faces.size(), 12u);
    // The six faces stay in front; the first one's reversed copy follows them.
    EXPECT_EQ(cube.faces[6], (std::vector<std::int32_t>{9, 10, 11, 8}));
    // off 0.5, t 0.2: the surface moves out by 0.15 along the corner normal, the copy lies 0.05 inside it.
    const glm::dvec3 corner(1, 1, 1), normal = corner / std::sqrt(3.0);
    EXPECT_NEAR(glm::distance(cube.verts[6], corner + normal * 0.15), 0, 1e-12);
    EXPECT_NEAR(glm::distance(cube.verts[14], corner - normal * 0.05), 0, 1e-12);
}

TEST(Solidify, LooseEdgesGoAndLooseVerticesMoveAlongZ)
{
    MeshGeom mesh = test::unitQuad();
    mesh.verts.push_back({5, 5, 5});
    mesh.edges = {{0, 4}};
    solidifyMesh(mesh, 0.2, 0.5, true);
    EXPECT_TRUE(mesh.edges.empty());
    EXPECT_NEAR(mesh.verts[4].z, 5.15, 1e-12);
    EXPECT_NEAR(mesh.verts[9].z, 4.95, 1e-12);

    MeshGeom linesOnly{{{0, 0, 0}, {1, 0, 0}}, {}, {{0, 1}}};
    solidifyMesh(linesOnly, 1, 0, true);
    EXPECT_EQ(linesOnly.verts.size(), 2u);
    EXPECT_EQ(linesOnly.edges.size(), 1u);
}

TEST(Subdivision, ACubeLevelGives26VerticesAnd24QuadsWithCornersAtTheCatmullClarkPoint)
{
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        MeshGeom cube = makePrimitive(primitiveDefaults(1), {});
        subdivideMesh(cube, 1, smooth);
        EXPECT_EQ(cube.verts.size(), 26u);
        ASSERT_EQ(cube.faces.size(), 24u);
        for (const auto& f : cube.faces) EXPECT_EQ(f.size(), 4u);
        EXPECT_TRUE(test::closedAndConsistent(cube));
        // Corner (1, 1, 1): Q the mean of three face centres (1/3 each way), R the mean of three edge
        // midpoints (2/3 each way), so (Q + 2R) / 3 = 5/9 each way.
        const double c = smooth ? 5.0 / 9.0 : 1.0;
        EXPECT_NEAR(glm::distance(cube.verts[6], glm::dvec3(c)), 0, 1e-15);
        EXPECT_EQ(cube.faces[0], (std::vector<std::int32_t>{0, 8, 8 + 12, 8 + 3}));
    }
}

TEST(Subdivision, LevelsAreClampedToFour)
{
    struct Case {
        int levels;
        std::size_t faces;
    } cases[] = {{7, 6u * 256}, {4, 6u * 256}, {2, 6u * 16}, {0, 6}, {-3, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        MeshGeom cube = makePrimitive(primitiveDefaults(1), {});
        subdivideMesh(cube, c.levels, true);
        EXPECT_EQ(cube.faces.size(), c.faces);
    }
}

TEST(Subdivision, BordersAndLooseEdgesFollowTheCurveRule)
{
    MeshGeom quad = test::unitQuad();
    quad.verts.push_back({2, 0, 0});
    quad.edges = {{1, 4}};  // a loose edge from a face corner: a third border edge there
    subdivideMesh(quad, 1, true);
    // Corner 0 has two border edges: (M1 + M2 + 6P) / 8 = ((0.5, 0) + (0, 0.5)) / 8.
    EXPECT_NEAR(glm::distance(quad.verts[0], glm::dvec3(1.0 / 16, 1.0 / 16, 0)), 0, 1e-15);
    EXPECT_EQ(quad.verts[1], glm::dvec3(1, 0, 0));  // three border edges: it stays
    EXPECT_EQ(quad.verts[4], glm::dvec3(2, 0, 0));  // no face: it stays
    EXPECT_EQ(quad.verts[5], glm::dvec3(0.5, 0, 0));  // border edge points are midpoints
    // The loose edge is split at its midpoint, the edge after the face's four.
    EXPECT_EQ(quad.edges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 9}, {9, 4}}));
    EXPECT_EQ(quad.verts[9], glm::dvec3(1.5, 0, 0));
}

TEST(VertexNormals, WeighFacesByAreaAndGiveZWithoutAFace)
{
    MeshGeom mesh{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {7, 7, 7}}, {{0, 1, 2}, {0, 3, 1}}, {}};
    const auto normals = vertexNormals(mesh);
    // At vertex 0: 4 (area 2, up) plus 2 (area 1, towards +y).
    EXPECT_NEAR(glm::distance(normals[0], glm::normalize(glm::dvec3(0, 2, 4))), 0, 1e-15);
    EXPECT_EQ(normals[4], glm::dvec3(0, 0, 1));
    EXPECT_EQ(faceNormal(mesh, {}), glm::dvec3(0.0));
}

}  // namespace
}  // namespace zelt
