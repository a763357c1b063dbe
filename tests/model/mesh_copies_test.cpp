// Mirror, array and the vertex weld: what is shared, copied and welded.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/mesh_copies.h"

namespace zelt {
namespace {

using Faces = std::vector<std::vector<std::int32_t>>;

MeshGeom quadAt(double x0)
{
    return {{{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}}, {{0, 1, 2, 3}}, {}};
}

TEST(Mirror, SharesVerticesOnThePlaneAndReversesTheCopies)
{
    ModifierFrame frame;
    MeshGeom off = quadAt(1);
    off.edges = {{0, 2}};
    mirrorMesh(off, frame, 0, 0.001);
    ASSERT_EQ(off.verts.size(), 8u);
    EXPECT_EQ(off.faces, (Faces{{0, 1, 2, 3}, {7, 6, 5, 4}}));
    EXPECT_EQ(off.verts[5], glm::dvec3(-2, 0, 0));
    EXPECT_EQ(off.edges.back(), (std::pair<std::int32_t, std::int32_t>{4, 6}));

    MeshGeom touching = quadAt(0.001);  // the merge distance reaches the plane inclusively
    mirrorMesh(touching, frame, 0, 0.001);
    EXPECT_EQ(touching.verts.size(), 6u);
    EXPECT_EQ(touching.faces[1], (std::vector<std::int32_t>{3, 5, 4, 0}));
    EXPECT_EQ(touching.verts[0].x, 0.001);  // a shared vertex is not moved onto the plane

    MeshGeom onPlane{{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}, {{0, 1, 2}}, {{0, 1}}};
    mirrorMesh(onPlane, frame, 0, 0);
    EXPECT_EQ(onPlane.verts.size(), 3u);
    EXPECT_EQ(onPlane.faces.size(), 1u);
    EXPECT_EQ(onPlane.edges.size(), 1u);

    // In the frame's own axes: the plane normal to its Y axis through its origin.
    ModifierFrame turned;
    turned.origin = {0, 5, 0};
    turned.axes[1] = {0, -1, 0};
    MeshGeom quad = quadAt(0);
    mirrorMesh(quad, turned, 1, 0);
    EXPECT_EQ(quad.verts[4], glm::dvec3(0, 10, 0));
}

TEST(Array, StepsClampsAndWelds)
{
    ModifierFrame frame;
    struct Case {
        const char* name;
        int count;
        glm::dvec3 offset;
        bool relative;
        double merge;
        std::size_t verts;
        glm::dvec3 lastVertex;
    } cases[] = {
        {"count 1 changes nothing", 1, {1, 0, 0}, true, 0, 4, {0, 1, 0}},
        {"count 0 changes nothing", 0, {1, 0, 0}, true, 0, 4, {0, 1, 0}},
        {"relative steps are extents", 3, {1, 0, 0}, true, 0, 12, {2, 1, 0}},
        {"absolute steps are metres", 2, {0, 0, 0.5}, false, 0, 8, {0, 1, 0.5}},
        {"relative z on a flat mesh", 2, {0, 0, 1}, true, 0, 8, {0, 1, 0}},
        {"touching copies welded", 3, {1, 0, 0}, true, 1e-6, 8, {3, 1, 0}},
        {"count 5000 makes 1000", 5000, {1, 0, 0}, true, 0, 4000, {999, 1, 0}},
        {"a tiny merge is still defined", 2, {1, 0, 0}, true, 1e-300, 6, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeom mesh = quadAt(0);
        arrayMesh(mesh, frame, c.count, c.offset, c.relative, c.merge);
        EXPECT_EQ(mesh.verts.size(), c.verts);
        EXPECT_EQ(mesh.verts.back(), c.lastVertex);
    }
}

TEST(MergeByDistance, WeldsAtExactlyDGreedilyInVertexOrder)
{
    MeshGeom line{{{0, 0, 0}, {0.6, 0, 0}, {1.2, 0, 0}, {0, 1, 0}, {1.0, 0, 0}}, {{0, 1, 3}, {2, 4, 3}}, {{0, 1}, {1, 2}}};
    line.mergeByDistance(1.0);
    // 1 joins 0; 2 is 1.2 from the kept 0 and starts its own group; 3 is exactly 1 from 0 and joins it;
    // 4 joins 0 as well. The first face collapses, the second becomes (2, 0) and goes too.
    EXPECT_EQ(line.verts, (std::vector<glm::dvec3>{{0, 0, 0}, {1.2, 0, 0}}));
    EXPECT_TRUE(line.faces.empty());
    EXPECT_EQ(line.edges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}}));

    MeshGeom untouched = quadAt(0);
    untouched.mergeByDistance(0);
    untouched.mergeByDistance(-1);
    EXPECT_EQ(untouched.verts.size(), 4u);
}

}  // namespace
}  // namespace zelt
