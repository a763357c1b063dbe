/*
 * Checks how surfaces become vertex lists for drawing: shaded triangles in one cache, wireframe
 * edges, contours and vertex points in another. The build functions read surfaces and layers
 * through pointers in an input struct, compare a key with the one stored in the cache, and return
 * true only when they rebuilt. The upload functions then copy a cache into a device buffer, and
 * only if the list or the buffer has changed, so a build has to come before its upload. The last
 * tests run that whole path on a real device, first with local surfaces and then with the shared
 * ones.
 */
#include "render/face_geometry_surface.h"
#include "scene/vr_shared.h"
#include "render/face_geometry.h"

#include <cstring>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render_harness.h"

namespace {

using zelt::LayerInfo;
using zelt::LineVertex;
using zelt::Surface3d;

// Two triangles over a unit square sharing the diagonal 0-2, plus one bad triangle.
Surface3d squareSurface(std::int32_t layer = -1)
{
    Surface3d s;
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Index 9 is past the four vertices, so a correct build draws 6 vertices for this surface and
    // not 9.
    s.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 9}};
    s.rgba = {200, 100, 50, 255};
    // -1 means no layer, so the surface keeps its own colour; 0 and up index the layer list.
    s.layer = layer;
    return s;
}

// The inputs keep the addresses of both vectors, so the vectors must outlive them. It also means a
// test can edit a surface afterwards and the next build sees the edit without new inputs.
zelt::SurfaceTriangleInputs triangleInputs(const std::vector<Surface3d>& surfaces,
                                           const std::vector<LayerInfo>& layers)
{
    zelt::SurfaceTriangleInputs in;
    in.surfaces = &surfaces;
    in.surfaceGeneration = 3;
    in.layers = &layers;
    return in;
}

TEST(SurfaceTriangles, ShadedFansLayersFiltersAndBadIndices)
{
    const std::vector<LayerInfo> layers = {{"on", 10, 20, 30, true, false}, {"off", 1, 1, 1, false, false}};
    // In order: own colour, the visible layer, the switched-off layer, and a surface hidden by its
    // own flag. Only the first two draw, with 6 vertices each.
    std::vector<Surface3d> surfaces = {squareSurface(), squareSurface(0), squareSurface(1), squareSurface()};
    surfaces[3].hidden = true;
    Surface3d flat = squareSurface();
    // The three points lie on one line, so their cross product is zero and gives no normal to
    // light the triangle with.
    flat.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    flat.triangles = {{0, 1, 2}};
    surfaces.push_back(flat);
    auto in = triangleInputs(surfaces, layers);
    in.faceOpacity = 0.5f;
    zelt::SurfaceTriangleCache cache;
    EXPECT_TRUE(zelt::buildSurfaceTriangles(in, cache));
    ASSERT_EQ(cache.vertices.size(), 6u + 6u + 3u) << "own colour, layer colour, degenerate; hidden layer and "
                                                     "hidden surface draw nothing";
    const double shade = zelt::faceShade({0, 0, 1});
    EXPECT_EQ(cache.vertices[0].r, std::uint8_t(200 * shade));
    EXPECT_EQ(cache.vertices[6].r, std::uint8_t(10 * shade));
    // 0.5 * 255 is 127.5, which the cast cuts to 127; the expected values are truncated in the
    // same way as the colours, not rounded.
    EXPECT_EQ(cache.vertices[0].a, std::uint8_t(0.5 * 255));
    EXPECT_EQ(cache.vertices[12].r, std::uint8_t(200 * shade)) << "a degenerate triangle is lit as facing up";
    EXPECT_FALSE(cache.overflow);

    std::unordered_set<std::uint32_t> hidden{4};
    surfaces[0].sourceObject = 4;
    // Mode 0 hides the listed objects. Surface 0 now belongs to object 4, so its 6 vertices go and
    // 15 become 9, although the surface generation did not move.
    in.visibility = {0, &hidden};
    EXPECT_TRUE(zelt::buildSurfaceTriangles(in, cache));
    EXPECT_EQ(cache.vertices.size(), 9u) << "the hidden object's surface is left out";
}

TEST(SurfaceTriangles, CachedByKeyNotRebuiltEveryFrame)
{
    const std::vector<LayerInfo> layers;
    std::vector<Surface3d> surfaces = {squareSurface()};
    auto in = triangleInputs(surfaces, layers);
    zelt::SurfaceTriangleCache cache;
    EXPECT_TRUE(zelt::buildSurfaceTriangles(in, cache));
    EXPECT_FALSE(zelt::buildSurfaceTriangles(in, cache));
    in.viewProjectionBase = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    EXPECT_FALSE(zelt::buildSurfaceTriangles(in, cache)) << "the camera does not matter below the cap";
    // The changes below are plain function pointers, so their lambdas cannot capture anything. A
    // static slab can be named inside them without a capture, and its address stays valid for the
    // inputs.
    static const std::vector<zelt::ClipSlab> slab{zelt::ClipSlab{{1, 0, 0}, 0.25f, 0.25f}};
    struct Change {
        const char* what;
        void (*apply)(zelt::SurfaceTriangleInputs&, std::vector<Surface3d>&);
    };
    // The changes add up, each applied on top of the ones before. Hiding, showing and recolouring
    // leave the generation alone, so the key has to take in those surface fields itself. Showing
    // again restores an earlier state and still rebuilds, because the cache is compared with its
    // last build only.
    const Change changes[] = {
        {"generation", [](zelt::SurfaceTriangleInputs& i, std::vector<Surface3d>&) { ++i.surfaceGeneration; }},
        {"hidden", [](zelt::SurfaceTriangleInputs&, std::vector<Surface3d>& s) { s[0].hidden = true; }},
        {"shown again", [](zelt::SurfaceTriangleInputs&, std::vector<Surface3d>& s) { s[0].hidden = false; }},
        {"colour", [](zelt::SurfaceTriangleInputs&, std::vector<Surface3d>& s) { s[0].rgba[0] = 1; }},
        {"opacity", [](zelt::SurfaceTriangleInputs& i, std::vector<Surface3d>&) { i.faceOpacity = 0.2f; }},
        {"x-ray", [](zelt::SurfaceTriangleInputs& i, std::vector<Surface3d>&) { i.xray = true; }},
        {"slab", [](zelt::SurfaceTriangleInputs& i, std::vector<Surface3d>&) { i.slabs = &slab; }},
        {"origin", [](zelt::SurfaceTriangleInputs& i, std::vector<Surface3d>&) { i.cloudOrigin[0] = 5; }},
    };
    for (const Change& c : changes) {
        c.apply(in, surfaces);
        EXPECT_TRUE(zelt::buildSurfaceTriangles(in, cache)) << c.what;
    }
}

TEST(SurfaceTriangles, AboveTheCapOffScreenTrianglesAreSkipped)
{
    // One triangle in front of an orthographic camera, the rest far to its left: culled only above the cap.
    const std::vector<LayerInfo> layers;
    Surface3d s;
    s.vertices = {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}, {-50, 0, 0}, {-49.9, 0, 0}, {-50, 0.1, 0}};
    const std::size_t outside = zelt::kSurfaceVertexCap / 3;  // with the one inside: 3 vertices over the cap
    s.triangles.assign(outside, {3, 4, 5});
    s.triangles.push_back({0, 1, 2});
    std::vector<Surface3d> surfaces = {std::move(s)};
    auto in = triangleInputs(surfaces, layers);
    // The view covers x from -1 to 1. The triangle at the origin is inside it and those at x = -50
    // are far outside.
    in.viewProjectionBase = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f);
    zelt::SurfaceTriangleCache cache;
    zelt::buildSurfaceTriangles(in, cache);
    // The two flags differ: over says the full list exceeds the cap, so culling was switched on;
    // overflow says triangles were lost because they did not fit. Here culling leaves 3 vertices,
    // so nothing is lost.
    EXPECT_TRUE(cache.over);
    EXPECT_EQ(cache.vertices.size(), 3u);
    EXPECT_FALSE(cache.overflow);
    // Widening the view to x = 2 shows the same single triangle, yet the list must be rebuilt,
    // since a moved camera could bring culled triangles into view.
    in.viewProjectionBase = glm::ortho(-1.0f, 2.0f, -1.0f, 1.0f, -10.0f, 10.0f);
    EXPECT_TRUE(zelt::buildSurfaceTriangles(in, cache)) << "above the cap the camera is part of the key";

    // The two triangles left are both the far ones at x = -50, so getting 6 vertices shows that
    // off-screen triangles are kept once the list is small again.
    surfaces[0].triangles.resize(2);
    ++in.surfaceGeneration;
    zelt::buildSurfaceTriangles(in, cache);
    EXPECT_FALSE(cache.over);
    EXPECT_EQ(cache.vertices.size(), 6u) << "below the cap nothing is culled";
}

TEST(SurfaceTriangles, FanOverTheCapAddsNothing)
{
    zelt::SurfaceTriangleCache cache;
    // There is room for 5 more vertices. A four-cornered polygon fans into two triangles, 6
    // vertices, and must be refused whole rather than cut to one triangle.
    cache.vertices.resize(zelt::kSurfaceVertexCap - 5);
    const std::uint8_t rgba[4] = {1, 2, 3, 4};
    zelt::addSurfaceTriangles(cache, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, rgba);
    EXPECT_TRUE(cache.overflow);
    EXPECT_EQ(cache.vertices.size(), zelt::kSurfaceVertexCap - 5);
    // Cleared by hand so that the last check sees only the calls that follow.
    cache.overflow = false;
    zelt::addSurfaceTriangles(cache, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, rgba);
    // Three corners need 3 vertices, which do fit: cap - 5 + 3 is cap - 2.
    EXPECT_EQ(cache.vertices.size(), zelt::kSurfaceVertexCap - 2);
    zelt::addSurfaceTriangles(cache, {{0, 0, 0}, {1, 0, 0}}, rgba);
    EXPECT_FALSE(cache.overflow) << "two vertices are no polygon";
}

// Slabs, contours and vertex lists stay at their defaults, so each test switches on only the kind
// of line or point it is about. As with the triangles, the vectors are held by address.
zelt::SurfaceLineInputs lineInputs(const std::vector<Surface3d>& surfaces, const std::vector<LayerInfo>& layers)
{
    zelt::SurfaceLineInputs in;
    in.surfaces = &surfaces;
    in.layers = &layers;
    return in;
}

TEST(SurfaceLines, WireframeEdgesOnceEachWithTheLumaRule)
{
    const std::vector<LayerInfo> layers = {{"off", 0, 0, 0, false, false}};
    std::vector<Surface3d> surfaces = {squareSurface(), squareSurface(), squareSurface(0)};
    surfaces[0].wireframe = surfaces[1].wireframe = surfaces[2].wireframe = true;
    surfaces[0].rgba = {250, 240, 230, 255};
    surfaces[1].rgba = {20, 40, 60, 255};
    auto in = lineInputs(surfaces, layers);
    zelt::SurfaceLineCache cache;
    EXPECT_TRUE(zelt::buildSurfaceLines(in, cache));
    ASSERT_EQ(cache.ranges.size(), 1u);
    EXPECT_EQ(cache.ranges[0].width, 1.0f);
    // The diagonal 0-2 belongs to both valid triangles and must count once: four sides and one
    // diagonal make 5 edges, at 2 vertices each for two visible surfaces, 20 in all.
    EXPECT_EQ(cache.lineVertices, 2u * 2 * 5) << "five distinct edges per square; the hidden layer's none";
    // 250 * 0.45 is 112.5, stored as 112.
    EXPECT_EQ(cache.vertices[0].r, std::uint8_t(250 * 0.45)) << "bright: darkened";
    // The first surface fills vertices 0 to 9, so 10 is the first of the dark one. Each channel
    // moves 55% of the way to white: 20 + 129.25, stored as 149.
    EXPECT_EQ(cache.vertices[10].r, std::uint8_t(20 + 235 * 0.55)) << "dark: lightened";
    EXPECT_EQ(cache.vertices[0].a, 210);
    EXPECT_FALSE(zelt::buildSurfaceLines(in, cache)) << "unchanged: cached";
    // Nothing in the layer list itself changed; moving its generation alone has to be enough for a
    // rebuild.
    ++in.layerGeneration;
    EXPECT_TRUE(zelt::buildSurfaceLines(in, cache));
}

TEST(SurfaceLines, ContoursOnlyAsGeometryGroupedByWidth)
{
    const std::vector<LayerInfo> layers = {{"off", 0, 0, 0, false, false}};
    std::vector<Surface3d> surfaces = {squareSurface(), squareSurface(0)};
    surfaces[0].contours.majorThickness = 2.3f;
    surfaces[0].contours.minorThickness = 40.0f;
    std::vector<std::vector<zelt::SurfaceContourPolyline>> caches(2);
    // The flag at the end tells major contours from minor ones. Three points make two segments,
    // hence 4 vertices in the major range; the minor one below gives 2.
    caches[0].push_back({{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, 1.0, true});
    caches[0].push_back({{{0, 0, 2}, {1, 0, 2}}, 2.0, false});
    caches[1] = caches[0];  // on a hidden layer: drawn nowhere
    auto in = lineInputs(surfaces, layers);
    in.contourCaches = &caches;
    zelt::SurfaceLineCache cache;
    zelt::buildSurfaceLines(in, cache);
    EXPECT_TRUE(cache.vertices.empty()) << "without contours as geometry no contour vertices";
    in.contoursAsGeometry = true;
    EXPECT_TRUE(zelt::buildSurfaceLines(in, cache));
    ASSERT_EQ(cache.ranges.size(), 2u);
    // 2.3 lies between 2 and 2.5 and is nearer to 2.5. The minor width of 40 is held to 12.
    EXPECT_EQ(cache.ranges[0].width, 2.5f) << "major width rounded to a half";
    EXPECT_EQ(cache.ranges[0].count, 4u);
    EXPECT_EQ(cache.vertices[0].a, 255);
    EXPECT_EQ(cache.ranges[1].width, 12.0f) << "minor width clamped";
    // The alpha is read through the range's first index, because both widths share one vertex
    // list. Minor contours are fainter, 165 against 255.
    EXPECT_EQ(cache.vertices[cache.ranges[1].first].a, 165);
    EXPECT_EQ(cache.vertices[0].r, 200) << "the surface's own colour without custom contour colours";

    // The slab keeps x from 0 to 0.5. The major contour's second segment runs along x = 1 and
    // drops out, while the other two segments are cut at 0.5.
    const std::vector<zelt::ClipSlab> slab{zelt::ClipSlab{{1, 0, 0}, 0.25f, 0.25f}};
    in.slabs = &slab;
    // The section key moves together with the slabs so that the line cache notices the new cut.
    ++in.sectionKey;
    zelt::buildSurfaceLines(in, cache);
    EXPECT_EQ(cache.lineVertices, 4u) << "only the two x-running segments reach into the slab";
    for (const LineVertex& v : cache.vertices) EXPECT_LE(v.x, 0.5f + 1e-6f);
}

TEST(SurfaceLines, VertexPointsColoursFlagsAndEdges)
{
    const std::vector<LayerInfo> layers;
    std::vector<Surface3d> surfaces = {squareSurface(), squareSurface(), squareSurface()};
    surfaces[0].rgba = {0, 0, 0, 255};
    surfaces[1].rgba = {30, 10, 0, 255};
    surfaces[2].rgba = {200, 100, 50, 255};
    surfaces[2].boundaryEdges = {{0, 1}, {1, 99}};
    // 7 and -1 name no surface and must be skipped, which leaves three surfaces of four vertices,
    // 12 points.
    const std::vector<std::int32_t> listed = {0, 1, 2, 7, -1};
    const std::vector<std::vector<std::uint8_t>> flags = {{}, {}, {0, 0, 1}};
    // One switch for each surface: only the third has its edge vertices marked.
    const std::vector<std::uint8_t> marking = {0, 0, 1};
    auto in = lineInputs(surfaces, layers);
    in.vertexSurfaces = &listed;
    in.vertexFlags = &flags;
    in.edgeVertexMarking = &marking;
    zelt::SurfaceLineCache cache;
    zelt::buildSurfaceLines(in, cache);
    EXPECT_EQ(cache.lineVertices, 0u);
    ASSERT_EQ(cache.pointVertices, 12u);
    auto rgb = [&](std::size_t i) {
        return std::array<int, 3>{cache.vertices[i].r, cache.vertices[i].g, cache.vertices[i].b};
    };
    // Dark colours are raised until the strongest channel is 90, so the points stay visible. {30,
    // 10, 0} is scaled by 3 to {90, 30, 0}, keeping its hue; black has no hue to keep and becomes
    // grey.
    EXPECT_EQ(rgb(0), (std::array<int, 3>{90, 90, 90}));
    EXPECT_EQ(rgb(4), (std::array<int, 3>{90, 30, 0}));
    EXPECT_EQ(rgb(8), (std::array<int, 3>{100, 50, 25})) << "an edge vertex is halved";
    EXPECT_EQ(rgb(10), (std::array<int, 3>{255, 0, 255})) << "a flagged vertex is magenta";
    // Vertex 3 is neither on a boundary edge nor flagged, so it shows the surface's colour
    // unchanged.
    EXPECT_EQ(rgb(11), (std::array<int, 3>{200, 100, 50}));
}

TEST(SurfaceLines, ABufferThatCannotGrowDropsPointsThenTheWidestRanges)
{
    zelt::SurfaceLineCache cache;
    cache.vertices.resize(30);
    // Vertices 0 to 9 are the thin lines, 10 to 19 the wider ones and 20 to 29 the points, so
    // cutting from the end of the list loses points first.
    cache.ranges = {{1.0f, 0, 10}, {2.0f, 10, 10}};
    cache.lineVertices = 20;
    cache.pointVertices = 10;
    struct Case {
        std::uint64_t fits;
        std::size_t ranges;
        std::uint32_t points;
    };
    // Points are cut one by one but a range only as a whole: with 25 vertices 5 points remain,
    // with 19 the second range, which ends at 20, goes entirely, and with 9 the first goes too.
    for (const Case& c : {Case{30, 2, 10}, Case{25, 2, 5}, Case{20, 2, 0}, Case{19, 1, 0}, Case{9, 0, 0}}) {
        zelt::cutSurfaceLineDraws(cache, c.fits);
        EXPECT_EQ(cache.drawRanges.size(), c.ranges) << c.fits;
        EXPECT_EQ(cache.drawPoints, c.points) << c.fits;
    }
}

TEST(SurfaceVertexFlagsCache, FilledOnceDroppedWithTheGeneration)
{
    std::vector<Surface3d> surfaces = {squareSurface(), Surface3d{}};
    std::vector<std::vector<std::uint8_t>> source = {{1, 0}};
    zelt::SurfaceVertexFlags flags;
    // The source has flags for two vertices only; the rest of the four are filled with 0, so a
    // caller can index by any vertex of the surface.
    EXPECT_EQ(flags.of(surfaces, 1, 0, source), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    // Edited without moving the generation, so the next call must still return the old flags.
    // Whoever changes the source has to move the generation for it to be read again.
    source[0] = {0, 1};
    EXPECT_EQ(flags.of(surfaces, 1, 0, source)[0], 1) << "kept while the generation stands";
    EXPECT_EQ(flags.of(surfaces, 2, 0, source)[1], 1) << "refilled after it moved";
    EXPECT_TRUE(flags.of(surfaces, 2, 1, source).empty()) << "no vertices";
    EXPECT_TRUE(flags.of(surfaces, 2, 5, source).empty()) << "out of range";
}

TEST(MarkEdgeVertices, BothEndsOfEveryValidEdge)
{
    Surface3d s = squareSurface();
    // Vertex 2 is marked only through {2, 50}: an end that exists counts even when the other is
    // out of range. {3, 3} marks a single vertex twice, without harm.
    s.boundaryEdges = {{0, 1}, {3, 3}, {2, 50}};
    EXPECT_EQ(zelt::markEdgeVertices(s), (std::vector<std::uint8_t>{1, 1, 1, 1}));
    s.boundaryEdges.clear();
    EXPECT_EQ(zelt::markEdgeVertices(s), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// The buffers on a real device: an unchanged scene is not copied again.
class SurfaceUpload : public zelt::test::UploaderTest {};

TEST_F(SurfaceUpload, CopiedOnlyWhenTheListOrTheBufferChanged)
{
    const std::vector<LayerInfo> layers;
    std::vector<Surface3d> surfaces = {squareSurface()};
    surfaces[0].wireframe = true;
    auto in = triangleInputs(surfaces, layers);
    zelt::SurfaceTriangleCache triangles;
    zelt::buildSurfaceTriangles(in, triangles);
    zelt::uploadSurfaceTriangles(triangles, uploader, &allocator);
    EXPECT_EQ(triangles.drawCount, 6u);
    // The mapped memory shows directly what the upload wrote. The pointer can be kept for the
    // checks below because the list stays at 6 vertices and the buffer is not grown.
    auto* mapped = static_cast<LineVertex*>(uploader.surfaceTriangles.allocation.mapped);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, triangles.vertices.data(), 6 * sizeof(LineVertex)), 0);
    mapped[0].x = 1234.0f;  // a copy would overwrite it
    EXPECT_FALSE(zelt::buildSurfaceTriangles(in, triangles));
    zelt::uploadSurfaceTriangles(triangles, uploader, &allocator);
    EXPECT_EQ(mapped[0].x, 1234.0f) << "an unchanged list is not copied again";
    // The vertices come out the same as before, but the rebuilt list has to be copied again, which
    // overwrites the 1234.
    ++in.surfaceGeneration;
    zelt::buildSurfaceTriangles(in, triangles);
    zelt::uploadSurfaceTriangles(triangles, uploader, &allocator);
    EXPECT_EQ(mapped[0].x, triangles.vertices[0].x);

    auto lin = lineInputs(surfaces, layers);
    zelt::SurfaceLineCache lines;
    zelt::buildSurfaceLines(lin, lines);
    zelt::uploadSurfaceLines(lines, uploader, &allocator);
    EXPECT_EQ(lines.drawRanges.size(), 1u);
    EXPECT_NE(uploader.surfaceLines.buffer, VK_NULL_HANDLE);
    // A replaced buffer (grown for something else) is refilled although the list did not change.
    ASSERT_TRUE(uploader.growSurfaceLineBuffer(100000));
    // The mapping is fetched after the growth, since the buffer has been replaced. The 99 stands
    // there until the upload refills it, even though the lines were not rebuilt.
    auto* lineMapped = static_cast<LineVertex*>(uploader.surfaceLines.allocation.mapped);
    lineMapped[0].x = 99.0f;
    zelt::uploadSurfaceLines(lines, uploader, &allocator);
    EXPECT_EQ(lineMapped[0].x, lines.vertices[0].x);
}

TEST_F(SurfaceUpload, TheSharedSurfacesOnceAFrame)
{
    zelt::VrShared vr;
    {
        // The surfaces and their revision change under one lock, so a reader that takes the lock
        // never sees new surfaces with an old revision.
        std::lock_guard lock(vr.surfacesMutex);
        vr.surfaces = {squareSurface()};
        vr.surfaces[0].wireframe = true;
        ++vr.surfacesRevision;
    }
    const std::vector<LayerInfo> layers;
    // Neither input names any surfaces: the update call takes them from the shared state, and the
    // caller supplies only the layers.
    zelt::SurfaceTriangleInputs tin;
    tin.layers = &layers;
    zelt::SurfaceLineInputs lin;
    lin.layers = &layers;
    zelt::SurfaceTriangleCache triangles;
    zelt::SurfaceLineCache lines;
    zelt::updateSharedSurfaces(vr, tin, lin, triangles, lines, uploader, &allocator);
    EXPECT_EQ(triangles.drawCount, 6u);
    EXPECT_EQ(lines.drawRanges.size(), 1u);
    const std::uint64_t key = triangles.key;
    zelt::updateSharedSurfaces(vr, tin, lin, triangles, lines, uploader, &allocator);
    EXPECT_EQ(triangles.key, key);
    // The surfaces are the same; the revision alone has to reach the key.
    ++vr.surfacesRevision;
    zelt::updateSharedSurfaces(vr, tin, lin, triangles, lines, uploader, &allocator);
    EXPECT_NE(triangles.key, key);
}

}  // namespace
