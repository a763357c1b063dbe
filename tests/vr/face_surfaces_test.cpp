// Faces, filled outlines and 3D surfaces in the headset: shading by |n . L|, the face opacity, layer colours,
// and a slab that keeps only the inside of a face.
#include "render/face_geometry.h"
#include "scene/vr_shared.h"
#include "vr/face_surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

namespace zelt {
namespace {

// A level unit square at height z. With colourByLayer at 0 it shows its own colour, so the layer
// list does not affect it.
Face square(double z, std::uint8_t alpha)
{
    Face f;
    f.vertices = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
    f.colour = {200, 100, 50, alpha};
    f.colourByLayer = 0;
    return f;
}

TEST(VrFaces, ShadeOpacityLayersAndSlabs)
{
    // This must be the same direction the shading uses, since only then does a face turned
    // squarely to it reach exactly 1.
    const glm::dvec3 light = glm::normalize(glm::dvec3(0.3, 0.4, 0.85));
    EXPECT_NEAR(faceShade(light), 1.0, 1e-12);
    // The absolute value lights both sides alike, so the order of a face's vertices does not
    // darken it.
    EXPECT_NEAR(faceShade(-light), 1.0, 1e-12);
    // The cross product with the light is perpendicular to it, so n . L is 0 and what remains is
    // the lowest shade, 0.35.
    EXPECT_NEAR(faceShade(glm::normalize(glm::cross(light, glm::dvec3(1, 0, 0)))), 0.35, 1e-12);

    const std::vector<Face> faces = {square(0, 200)};
    Surface3d surface;
    surface.vertices = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    surface.triangles = {{0, 1, 2}};
    surface.rgba = {10, 200, 10, 255};
    surface.layer = 0;
    const std::vector<Surface3d> surfaces = {surface};
    const std::vector<LayerInfo> layers = {{"red", 255, 0, 0, true, false}};
    // The inputs are pointers to the vectors above, which must therefore outlive each build call.
    VrFaceInputs in;
    in.faces = &faces;
    in.surfaces = &surfaces;
    in.layers = &layers;
    in.faceOpacity = 0.5f;
    std::vector<VrVertex> out;
    buildFaceGeometry(in, out);
    // The square gives 2 * 3 vertices and the surface 3 more. Faces are written first, so the
    // surface starts at index 6.
    ASSERT_EQ(out.size(), 9u) << "two face triangles and the surface's";
    const double s = faceShade({0, 0, 1});
    EXPECT_EQ(out[0].r, shadeChannel(200, s));
    EXPECT_EQ(out[0].a, 100) << "half of the face's own alpha";
    // 255 * 0.5 is 127.5 and the fraction is cut off, not rounded up.
    EXPECT_EQ(out[6].a, 127) << "surfaces at half of 255";
    EXPECT_EQ(out[6].r, shadeChannel(255, s)) << "a surface takes its layer's colour";
    // The surface's own green is 200, so a zero here proves that the layer's red replaced the
    // whole colour.
    EXPECT_EQ(out[6].g, 0);

    // A vertical face from z = -2 to 2. The slab is centred on z = 0 and reaches 0.5 to either
    // side, so all four corners lie outside it and the build has to cut new ones.
    const std::vector<Face> upright = {[] {
        Face f;
        f.vertices = {{0, 0, -2}, {1, 0, -2}, {1, 0, 2}, {0, 0, 2}};
        return f;
    }()};
    const std::vector<ClipSlab> slabs = {ClipSlab{{0, 0, 1}, 0.0f, 0.5f}};
    VrFaceInputs cut;
    cut.faces = &upright;
    cut.slabs = &slabs;
    buildFaceGeometry(cut, out);
    ASSERT_FALSE(out.empty());
    for (const VrVertex& v : out) EXPECT_LE(std::fabs(v.z), 0.5f + 1e-6f) << "only the part inside the slab";

    // Two vertices span no triangle. The vector still holds the previous result, so an empty one
    // also shows that each build starts by clearing it.
    std::vector<Face> thin = {square(0, 255)};
    thin[0].vertices.resize(2);
    VrFaceInputs degenerate;
    degenerate.faces = &thin;
    buildFaceGeometry(degenerate, out);
    EXPECT_TRUE(out.empty());
}

TEST(VrSurfaceDisplay, TheSessionTakesThePublishedLinesAndPointsOncePerPublicationWithinItsBuffers)
{
    VrShared shared;
    VrSession s;
    s.shared = &shared;
    // Plain vectors take the place of mapped buffer memory, so the copy can be read back without a
    // graphics device.
    std::vector<VrVertex> edgeMemory(5), pointMemory(8);
    s.surfaceEdgeBuffer.allocation.mapped = edgeMemory.data();
    s.surfaceEdgeBuffer.capacity = 5;  // room for two whole segments and a half
    s.surfacePointBuffer.allocation.mapped = pointMemory.data();
    s.surfacePointBuffer.capacity = 8;
    {
        std::lock_guard lock(shared.surfaceDisplayMutex);
        for (int i = 0; i < 6; ++i) shared.surfaceLineVertices.push_back({float(i), 0, 0, 1, 2, 3, 4});
        // Each range holds a width, a first vertex and a count. Of the six vertices only four fit
        // as whole segments, so the ranges starting at 0 and 2 survive and the one starting at 4
        // has nothing left to draw.
        shared.surfaceLineRanges = {{1.0f, 0, 2}, {2.5f, 2, 2}, {4.0f, 4, 2}};
        shared.surfacePointVertices.assign(3, SurfaceVertex{7, 8, 9, 255, 235, 60, 255});
    }
    // The counter is what marks a new publication, so it is raised only after the data is
    // complete.
    shared.surfaceDisplayGeneration.fetch_add(1);
    ASSERT_TRUE(takeSurfaceDisplay(s));
    EXPECT_EQ(s.surfaceEdgeBuffer.count, 4u) << "whole segments only";
    ASSERT_EQ(s.surfaceEdgeRanges.size(), 2u) << "the range past the copied vertices is dropped";
    EXPECT_EQ(s.surfaceEdgeRanges[1].first, 2u);
    EXPECT_EQ(s.surfaceEdgeRanges[1].count, 2u);
    EXPECT_EQ(s.surfaceEdgeRanges[1].width, 2.5f);
    EXPECT_EQ(edgeMemory[3].x, 3.0f);
    EXPECT_EQ(edgeMemory[3].b, 3);
    EXPECT_EQ(s.surfacePointBuffer.count, 3u);
    EXPECT_EQ(pointMemory[2].y, 8.0f);
    EXPECT_EQ(pointMemory[2].g, 235);
    // The colour bytes are widened to int so that a failure prints them as numbers and not as
    // characters.
    const auto fields = [](const VrVertex& v) {
        return std::make_tuple(v.x, v.y, v.z, int(v.r), int(v.g), int(v.b), int(v.a));
    };
    EXPECT_EQ(fields(edgeMemory[3]), std::make_tuple(3.0f, 0.0f, 0.0f, 1, 2, 3, 4)) << "every field in its place";
    EXPECT_EQ(fields(pointMemory[2]), std::make_tuple(7.0f, 8.0f, 9.0f, 255, 235, 60, 255));

    EXPECT_FALSE(takeSurfaceDisplay(s)) << "the same publication is not copied again";
    {
        std::lock_guard lock(shared.surfaceDisplayMutex);
        shared.surfacePointVertices.clear();
    }
    // Without this step the cleared list would go unnoticed, because the session compares counters
    // and not contents.
    shared.surfaceDisplayGeneration.fetch_add(1);
    EXPECT_TRUE(takeSurfaceDisplay(s));
    EXPECT_EQ(s.surfacePointBuffer.count, 0u) << "the surfaces went away in the headset too";
}

}  // namespace
}  // namespace zelt
