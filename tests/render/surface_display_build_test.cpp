// The headset's lines and points of the 3D surfaces: visibility by layer and flag, colours of edges, wireframes
// and points, the section slab cutting them, the width groups, and the bounds that thin contours and points.
#include "render/surface_display_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zelt {
namespace {

// Two triangles over the unit square at height z: four outline edges, one shared diagonal.
Surface3d square(double z)
{
    Surface3d s;
    s.vertices = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    // The outline is derived from the triangles, so this comes after they are set. Each side of
    // the square belongs to one triangle, while the diagonal 0-2 belongs to both and is no outline
    // edge.
    s.rebuildBoundaryEdges();
    s.contours.majorThickness = 2.0f;
    return s;
}

// The inputs are handed over as pointers, so what they point at must live through the call. The
// default empty vectors, and lists written in the call itself, are temporaries that last until the
// full expression ends, after build has returned.
SurfaceDisplayArrays build(const std::vector<Surface3d>& surfaces, const std::vector<LayerInfo>& layers = {},
                           const std::vector<ClipSlab>& slabs = {},
                           const std::vector<std::vector<SurfaceContourPolyline>>* contours = nullptr)
{
    SurfaceDisplayInputs in;
    in.surfaces = &surfaces;
    in.layers = &layers;
    in.slabs = &slabs;
    in.contours = contours;
    SurfaceDisplayArrays out;
    buildSurfaceDisplay(in, out);
    return out;
}

std::array<int, 4> rgba(const SurfaceVertex& v) { return {v.r, v.g, v.b, v.a}; }

TEST(SurfaceDisplay, HiddenSurfacesGiveNothingAndTheOthersTakeTheirLayersColourOrTheirOwn)
{
    // The two flags are shown and locked. Layer 7 in the cases lies past this table, so that
    // surface falls back on its own 90, 80, 70.
    const std::vector<LayerInfo> layers = {{"shown", 10, 20, 30, true, false}, {"off", 1, 2, 3, false, false}};
    struct Case {
        const char* what;
        std::int32_t layer;
        bool hidden;
        std::size_t points;
        std::array<int, 4> edge;
    } cases[] = {
        {"on a shown layer", 0, false, 4, {10, 20, 30, 230}},
        {"on a hidden layer", 1, false, 0, {}},
        {"hidden itself", 0, true, 0, {}},
        {"on no layer of the table", 7, false, 4, {90, 80, 70, 230}},
    };
    for (const Case& c : cases) {
        Surface3d s = square(0);
        s.layer = c.layer;
        s.hidden = c.hidden;
        s.rgba = {90, 80, 70, 255};
        const std::vector<std::vector<SurfaceContourPolyline>> contours = {{{{{0, 0, 0}, {1, 1, 0}}, 0.0, true}}};
        const SurfaceDisplayArrays a = build({s}, layers, {}, &contours);
        EXPECT_EQ(a.pointVertices.size(), c.points) << c.what;
        if (c.points == 0) {
            EXPECT_TRUE(a.lineVertices.empty() && a.lineRanges.empty()) << c.what << ": no edges, no contours";
            continue;
        }
        ASSERT_EQ(a.lineRanges.size(), 1u) << c.what << ": outline and major contour share the 2 px group";
        EXPECT_EQ(a.lineRanges[0].width, 2.0f);
        // Four outline edges of two vertices each, then one contour segment of two. The outline is
        // written first, so index 0 is an outline vertex and back() a contour vertex.
        EXPECT_EQ(a.lineVertices.size(), 8u + 2u) << c.what;
        EXPECT_EQ(rgba(a.lineVertices[0]), c.edge) << c.what;
        EXPECT_EQ(a.lineVertices.back().a, 255) << c.what << ": a major contour line is opaque";
    }
}

TEST(SurfaceDisplay, AWireframeDrawsEachEdgeOnceInAColourThatStandsOutAndPinnedPointsAreGrey)
{
    struct Case {
        std::array<std::uint8_t, 4> colour;
        std::array<int, 4> wire;
    } cases[] = {{{255, 255, 255, 255}, {114, 114, 114, 210}}, {{0, 0, 0, 255}, {140, 140, 140, 210}}};
    for (const Case& c : cases) {
        Surface3d s = square(0);
        s.layer = -1;
        s.rgba = c.colour;
        s.wireframe = true;
        const SurfaceDisplayArrays a = build({s});
        // One group for the 1 px wires and one for the outline, the thinner first. A range's count
        // is in vertices, so five edges give 10.
        ASSERT_EQ(a.lineRanges.size(), 2u);
        EXPECT_EQ(a.lineRanges[0].width, 1.0f);
        EXPECT_EQ(a.lineRanges[0].count, 10u) << "five distinct edges, the shared diagonal once";
        EXPECT_EQ(rgba(a.lineVertices[0]), c.wire);
    }
    const std::array<int, 4> grey{150, 155, 165, 255}, yellow{255, 235, 60, 255};
    Surface3d locked = square(0);
    locked.vertices.push_back({0.5, 0.4, 0});  // inside, on no outline edge
    // A fan about vertex 4 replaces the two triangles. Each spoke is shared by two triangles, so
    // the rebuilt outline is still the four sides and vertex 4 stays off it.
    locked.triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    locked.rebuildBoundaryEdges();
    locked.boundaryLocked = true;
    SurfaceDisplayArrays a = build({locked});
    ASSERT_EQ(a.pointVertices.size(), 5u);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(rgba(a.pointVertices[std::size_t(v)]), grey) << "outline point " << v;
    EXPECT_EQ(rgba(a.pointVertices[4]), yellow) << "the inner point can be grabbed";
    // The outline lock is taken off first, so grey on vertex 4 can come only from the lock of the
    // whole surface.
    locked.boundaryLocked = false;
    locked.locked = true;
    a = build({locked});
    for (const SurfaceVertex& p : a.pointVertices) EXPECT_EQ(rgba(p), grey) << "a locked surface: all grey";
}

TEST(SurfaceDisplay, ASlabKeepsThePointsInsideAndCutsAnEdgeThatCrossesIt)
{
    // A square standing up in x = 0 .. 1, z = 0 .. 2, cut by a 1 m slab about z = 1.
    Surface3d wall;
    wall.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 2}, {0, 0, 2}, {0.5, 0, 1.2}};
    wall.triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    wall.rebuildBoundaryEdges();
    // Normal along z, middle at 1.0, half thickness 0.5: the slab keeps z = 0.5 to 1.5. The bottom
    // edge at 0 and the top edge at 2 lie wholly outside and vanish.
    const std::vector<ClipSlab> slab = {{{0, 0, 1}, 1.0f, 0.5f}};
    const SurfaceDisplayArrays a = build({wall}, {}, slab);
    ASSERT_EQ(a.pointVertices.size(), 1u) << "only the point 0.2 m from the slab's middle";
    EXPECT_FLOAT_EQ(a.pointVertices[0].z, 1.2f);
    ASSERT_EQ(a.lineVertices.size(), 4u) << "the two side edges, each cut to the slab";
    for (const SurfaceVertex& v : a.lineVertices) EXPECT_TRUE(std::fabs(v.z - 0.5f) < 1e-6f || std::fabs(v.z - 1.5f) < 1e-6f);
}

TEST(SurfaceDisplay, WidthsGroupByHalfPixelsAndTheBoundsThinContoursAndPoints)
{
    // The rows fit rounding twice the width and halving it: 1.2 gives 2.4, 2, then 1.0, and 1.25
    // gives 2.5, 3, then 1.5. Results are held between 0.5 and 12, and NaN becomes 1.
    struct Width {
        float in, group;
    } widths[] = {{1.2f, 1.0f}, {1.25f, 1.5f}, {1.4f, 1.5f}, {0.2f, 0.5f}, {30.0f, 12.0f}, {NAN, 1.0f}};
    for (const Width& w : widths) EXPECT_EQ(surfaceLineGroupWidth(w.in), w.group) << w.in;
    // 400,000 outline vertices and 648,576 for contours add up to 1,048,576. The quotient is about
    // 3.08 and must round up, since a stride of 3 would leave some 666,667 contour vertices, too
    // many.
    EXPECT_EQ(contourStride(400000, 2000000), 4u) << "ceil(2,000,000 / 648,576)";
    EXPECT_EQ(contourStride(400000, 648576), 1u);
    EXPECT_EQ(contourStride(1100000, 2000000), 1u) << "outlines alone past the bound: contours not thinned either";

    // 200,000 outline edges (400,000 vertices) and one contour of 1,000,001 points (2,000,000 vertices).
    Surface3d strip;
    strip.contours.majorThickness = 1.0f;
    for (std::uint32_t i = 0; i <= 200000; ++i) strip.vertices.push_back({double(i), 0, 0});
    // The edges are written by hand because the strip has no triangles to derive them from.
    for (std::uint32_t i = 0; i < 200000; ++i) strip.boundaryEdges.push_back({i, i + 1});
    std::vector<std::vector<SurfaceContourPolyline>> contours(1);
    contours[0].push_back({{}, 0.0, true});
    for (int i = 0; i <= 1000000; ++i) contours[0][0].points.push_back({double(i) * 0.001, 1, 0});
    SurfaceDisplayArrays a = build({strip}, {}, {}, &contours);
    // The contour's 1,000,000 segments become 250,000 at a stride of 4, for 900,000 vertices in
    // total. Index 1,000,000 is a multiple of 4, so the last point falls on the stride.
    ASSERT_EQ(a.lineVertices.size(), 400000u + 2u * 250000u) << "every fourth contour point";
    EXPECT_LE(a.lineVertices.size(), kSurfaceDisplayCap);
    EXPECT_FLOAT_EQ(a.lineVertices.back().x, 1000.0f) << "the contour's last point is reached";

    Surface3d dense;
    dense.vertices.resize(3000000, glm::dvec3(2, 3, 4));
    // The other vertices have x = 2, so a 7 in second place shows that it came from index 3.
    dense.vertices[3].x = 7;
    a = build({dense});
    ASSERT_EQ(a.pointVertices.size(), 1000000u) << "every third point";
    EXPECT_FLOAT_EQ(a.pointVertices[1].x, 7.0f) << "the first, then the fourth, ...";
}

}  // namespace
}  // namespace zelt
