// The headset's geometry builders: tubes, markers, clipped polygons, quaternions, the sphere and the gizmo,
// and the constant marker meshes made from them.
#include "vr/geometry_builders.h"
#include "vr/gpu_buffers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

// Checks the vertex lists that the geometry builders make on the CPU by their counts, distances
// and colours, with no device needed. Vertex counts stand for whole triangles, three vertices
// each, so a changed subdivision shows up at once. This helper measures how far a point is from
// the endless line through a and b by removing the part of p - a that runs along it; a and b must
// differ, or the normalisation divides by zero.
float distanceToSegmentLine(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = glm::normalize(b - a);
    const glm::vec3 v = p - a;
    return glm::length(v - d * glm::dot(v, d));
}

TEST(VrTubes, EveryCornerLiesAtTheRadiusAndDegenerateTubesAppendNothing)
{
    // The last axis is nearly but not exactly y, where a side direction taken from a cross product
    // with y would be very short and lose precision.
    const struct {
        glm::vec3 a, b;
    } cases[] = {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 2, 0}}, {{1, 2, 3}, {-1, 0.5f, 7}}, {{0, 0, 0}, {0.01f, 1, 0}}};
    for (const auto& c : cases) {
        std::vector<VrVertex> list;
        addTube(list, c.a, c.b, 0.002f, {10, 20, 30}, 8, 255);
        // Eight sides of two triangles each, 8 * 2 * 3 = 48, with no end caps.
        ASSERT_EQ(list.size(), 48u);
        for (const VrVertex& v : list) {
            EXPECT_NEAR(distanceToSegmentLine({v.x, v.y, v.z}, c.a, c.b), 0.002f, 1e-6f);
            EXPECT_EQ(v.r, 10);
            EXPECT_EQ(v.a, 255);
        }
    }
    std::vector<VrVertex> list;
    // The ends are about half a micrometre apart, not equal, so the builder has to reject by a
    // small length and not by comparing the points.
    addTube(list, {1, 1, 1}, {1, 1, 1.0000005f}, 0.01f, {0, 0, 0}, 8, 255);
    EXPECT_TRUE(list.empty());
}

TEST(VrMarkers, HighlightedMarkersGrowAndBrighten)
{
    VrMarkerList list;
    // The pulse scales only the highlighted marker: 0.1 * 1.5 = 0.15. Its colour channels each
    // gain 90 and stop at 255, so 200, 100, 0 becomes 255, 190, 90.
    list.pulse = 1.5f;
    addMarker(list, {1, 2, 3}, 0.1f, 200, 100, 0, true);
    addMarker(list, {1, 2, 3}, 0.1f, 200, 100, 0, false);
    addMarker(list, {0, 0, 0}, 0.1f, 1, 2, 3, false, 1, 0.25f);
    ASSERT_EQ(list.markers.size(), 3u);
    EXPECT_FLOAT_EQ(list.markers[0].size, 0.15f);
    EXPECT_EQ(list.markers[0].r, 255);
    EXPECT_EQ(list.markers[0].g, 190);
    EXPECT_EQ(list.markers[0].b, 90);
    EXPECT_FLOAT_EQ(list.markers[0].alpha, 0.9f);
    EXPECT_FLOAT_EQ(list.markers[1].alpha, 0.5f);
    EXPECT_EQ(list.markers[1].r, 200);
    EXPECT_FLOAT_EQ(list.markers[2].alpha, 0.25f);
    EXPECT_EQ(list.markers[2].shape, 1);
}

TEST(VrPolygons, ASlabKeepsOnlyItsInsideAndTheOuterPlaneIsInside)
{
    const ClipSlab slab{{0, 0, 1}, 0.0f, 0.5f};
    // The quad stands upright through the slab from z = -2 to 2. Cutting it at -0.5 and 0.5
    // replaces both ends and leaves four corners.
    const std::vector<glm::vec3> across = {{0, 0, -2}, {1, 0, -2}, {1, 0, 2}, {0, 0, 2}};
    const std::vector<glm::vec3> inside = clipPolygonToSlab(across, slab);
    ASSERT_EQ(inside.size(), 4u);
    for (const glm::vec3& p : inside) EXPECT_LE(std::fabs(p.z), 0.5f + 1e-6f);
    const std::vector<glm::vec3> onOuter = {{0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}};
    EXPECT_EQ(clipPolygonToSlab(onOuter, slab).size(), 3u);
    EXPECT_TRUE(clipPolygonToSlab({{0, 0, 0}, {1, 0, 0}}, slab).empty());

    std::vector<VrVertex> faces;
    addFacePolygon(faces, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}, VrVertex{});
    EXPECT_TRUE(faces.empty());
    // Four corners give two triangles. The vertex passed last is a template that supplies the
    // colour while the positions come from the polygon.
    addFacePolygon(faces, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}, VrVertex{0, 0, 0, 9, 8, 7, 6});
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces[0].r, 9);
    std::vector<VrVertex> fan;
    addSurfacePolygon(fan, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}}, VrVertex{});
    // A fan over n corners has n - 2 triangles, so five corners give 3 * 3 = 9 vertices.
    EXPECT_EQ(fan.size(), 9u);
}

TEST(VrQuaternions, FromToTurnsOneVectorIntoTheOtherAndOppositesTurnHalfway)
{
    const glm::vec3 pairs[][2] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, glm::normalize(glm::vec3(1, 1, 1))},
                                  {{0, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-1, 0, 0}}};
    for (const auto& p : pairs) {
        const glm::vec4 q = quatFromTo(p[0], p[1]);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        const glm::vec3 turned = quatRotate(q, p[0]);
        EXPECT_NEAR(glm::length(turned - p[1]), 0.0f, 1e-5f);
    }
    const glm::vec4 half = quatFromTo({0, 0, 1}, {0, 0, -1});
    // w is the cosine of half the angle, which is 0 for a half turn. Either sign of the axis gives
    // the same turn, so y is compared by its absolute value.
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(half.y), 1.0f, 1e-6f) << "the fallback axis from (1, 0, 0) x (0, 0, 1)";
}

TEST(VrMeshes, SphereGizmoAndShadedMarkers)
{
    std::vector<VrVertex> sphere;
    buildUvSphere(sphere, 8, 10);
    // 8 * 10 cells with two triangles each make 480 vertices; the cells at the poles are not
    // reduced to one triangle.
    ASSERT_EQ(sphere.size(), 480u);
    for (const VrVertex& v : sphere) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-5f);
    std::vector<VrVertex> gizmo;
    buildControllerGizmo(gizmo, 70, 220, 110);
    ASSERT_EQ(gizmo.size(), 8u);
    EXPECT_FLOAT_EQ(gizmo[7].z, -0.25f);
    EXPECT_EQ(gizmo[7].g, 220);

    std::vector<glm::vec3> positions, normals;
    markerCube(positions, normals);
    ASSERT_EQ(positions.size(), 36u);
    // For a cube reaching from -1 to 1, the dot product of a face's unit normal with a point on
    // that face has size 1, wherever on the face the point lies.
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR(std::fabs(glm::dot(normals[i], positions[i])), 1.0f, 1e-5f) << "face normals point outwards";
    const std::vector<VrVertex> lit = shadedMeshVertices(positions, normals, 1);
    const glm::vec3 light = glm::normalize(glm::vec3(0.42f, 0.78f, 0.46f));
    // A face turned away from the light keeps 0.35 of its brightness, and one facing it reaches 1.
    // The cast below cuts off the fraction, so the builder has to truncate as well and not round.
    const float shade = std::max(0.0f, glm::dot(normals[0], light)) * 0.65f + 0.35f;
    EXPECT_EQ(lit[0].r, std::uint8_t(255 * shade));
    EXPECT_EQ(lit[0].a, 105);
    // The same vectors are passed again without clearing, and 18 shows that the builder replaces
    // their contents: four sides and a base of two triangles.
    markerPyramid(positions, normals);
    EXPECT_EQ(positions.size(), 18u);
    EXPECT_EQ(octahedronCorners().size(), 24u);
}

}  // namespace
}  // namespace zelt
