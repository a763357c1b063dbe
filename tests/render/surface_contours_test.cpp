// Live contour lines of 3D surfaces: the levels of a known sloping surface, major before minor with the shared
// levels drawn once as major, the start height read in the datum, the level cap, joining open chains and closed
// loops, corner cutting that keeps open ends and closed loops, and the view cache following the shared surfaces
// (a moved vertex recomputes its band to the same lines a full computation gives).
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "render/surface_contours.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// A 10 m square tilted along x: z = x + 0.5, two triangles meeting on the diagonal.
Surface3d slope(int smoothPasses = 0)
{
    Surface3d s;
    s.vertices = {{0, 0, 0.5}, {10, 0, 10.5}, {10, 10, 10.5}, {0, 10, 0.5}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    s.contours.show = true;
    s.contours.majorStep = 5;
    s.contours.minorStep = 1;
    s.contours.smoothPasses = smoothPasses;
    return s;
}

std::vector<double> levels(const std::vector<SurfaceContourPolyline>& lines)
{
    std::vector<double> out;
    for (const auto& l : lines) out.push_back(l.level);
    return out;
}

TEST(SurfaceContours, ASlopeIsCutAtItsMajorThenMinorLevelsEachLineAcrossTheWholeSquare)
{
    std::vector<SurfaceContourPolyline> lines;
    computeSurfaceContours(slope(), lines, -1e300, 1e300);
    EXPECT_EQ(levels(lines), (std::vector<double>{5, 10, 1, 2, 3, 4, 6, 7, 8, 9}));
    for (const auto& l : lines) {
        EXPECT_EQ(l.major, l.level == 5 || l.level == 10) << l.level;
        // The two triangles' pieces are joined: one line from one edge of the square to the other.
        ASSERT_EQ(l.points.size(), 3u) << l.level;
        for (const glm::dvec3& p : l.points) {
            EXPECT_NEAR(p.z, l.level, 1e-9);
            EXPECT_NEAR(p.x, l.level - 0.5, 1e-9);
        }
        EXPECT_NEAR(std::fabs(l.points.front().y - l.points.back().y), 10.0, 1e-9);
    }
    // Only the band asked for.
    computeSurfaceContours(slope(), lines, 3.5, 6.5);
    EXPECT_EQ(levels(lines), (std::vector<double>{5, 4, 6}));
}

TEST(SurfaceContours, StartHeightCountsInTheDatumAndTooManyLevelsGiveNoLines)
{
    struct Row {
        const char* what;
        double startZ, datumShift, major, minor;
        std::vector<double> expected;
    };
    const Row rows[] = {
        // Levels sit at 100.25 + k x 5 in the datum, which is 99.5 above the model.
        {"datum", 100.25, 99.5, 5, 0, {0.75, 5.75}},
        {"majors only", 0, 0, 5, 1e-7, {5, 10}},
        {"minors only", 0, 0, 0, 4, {4, 8}},
        {"no step", 0, 0, 1e-6, 0, {}},
        {"minor cap", 0, 0, 5, 0.001, {}},  // 10,000 minor levels: none at all, the majors included
        {"major cap", 0, 0, 0.004, 0, {}},
    };
    for (const Row& r : rows) {
        Surface3d s = slope();
        s.contours.startZ = r.startZ;
        s.contourDatumShift = r.datumShift;
        s.contours.majorStep = r.major;
        s.contours.minorStep = r.minor;
        std::vector<SurfaceContourPolyline> lines;
        computeSurfaceContours(s, lines, -1e300, 1e300);
        const std::vector<double> got = levels(lines);
        ASSERT_EQ(got.size(), r.expected.size()) << r.what;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], r.expected[i], 1e-9) << r.what;
    }
}

TEST(SurfaceContours, SegmentsJoinIntoOpenChainsFirstThenClosedLoops)
{
    // A loop round a unit square (given out of order and reversed) and a chain of two pieces.
    const std::vector<SurfaceSegment> segments = {
        {glm::dvec3(0, 0, 0), glm::dvec3(1, 0, 0)}, {glm::dvec3(1, 1, 0), glm::dvec3(0, 1, 0)},
        {glm::dvec3(5, 0, 0), glm::dvec3(6, 0, 0)}, {glm::dvec3(1, 1, 0), glm::dvec3(1, 0.00004, 0)},
        {glm::dvec3(0, 1, 0), glm::dvec3(0, 0, 0)}, {glm::dvec3(7, 1, 0), glm::dvec3(6, 0, 0)},
        {glm::dvec3(3, 3, 0), glm::dvec3(3, 3.00001, 0)},  // both ends on one node: no line
    };
    const auto lines = joinSegments(segments, 1e-4);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 3u) << "the chain";
    EXPECT_EQ(lines[0].front(), glm::dvec3(5, 0, 0));
    EXPECT_EQ(lines[0].back(), glm::dvec3(7, 1, 0));
    ASSERT_EQ(lines[1].size(), 5u) << "the loop repeats its start";
    EXPECT_EQ(lines[1].front(), lines[1].back());
}

TEST(SurfaceContours, CornerCuttingKeepsOpenEndsAndClosedLoopsClosed)
{
    std::vector<glm::dvec3> open = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    chaikinSmooth(open, 1, 1e-4, 0.25);
    ASSERT_EQ(open.size(), 6u);
    EXPECT_EQ(open.front(), glm::dvec3(0, 0, 0));
    EXPECT_EQ(open.back(), glm::dvec3(1, 1, 0));
    EXPECT_LT(glm::length(open[1] - glm::dvec3(0.25, 0, 0)), 1e-12);

    std::vector<glm::dvec3> loop = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
    chaikinSmooth(loop, 2, 1e-4, 0.9);  // the ratio is held to 0.49
    ASSERT_EQ(loop.size(), 13u);
    EXPECT_EQ(loop.front(), loop.back());

    std::vector<glm::dvec3> two = {{0, 0, 0}, {1, 0, 0}};
    chaikinSmooth(two, 3, 1e-4, 0.25);
    EXPECT_EQ(two.size(), 2u) << "too short to cut";
}

TEST(SurfaceContours, TheViewCacheFollowsTheSharedSurfaces)
{
    VrShared shared;
    SurfaceContourCache cache;
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces = {slope(1), slope(1)};
        shared.surfaces[1].contours.show = false;
    }
    ++shared.surfacesRevision;
    refreshContours(cache, shared);
    ASSERT_EQ(cache.lines.size(), 2u);
    EXPECT_EQ(cache.lines[0].size(), 10u);
    EXPECT_TRUE(cache.lines[1].empty()) << "contours off";
    const std::int64_t revision = cache.revision;
    refreshContours(cache, shared);
    EXPECT_EQ(cache.revision, revision) << "nothing moved: nothing is done";

    // One vertex lifted: only the levels its triangles span are cut again, to what a full cut gives.
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces[0].vertices[2].z = 12.5;
    }
    ++shared.surfacesRevision;
    refreshContours(cache, shared);
    EXPECT_GT(cache.revision, revision);
    Surface3d moved = slope(1);
    moved.vertices[2].z = 12.5;
    std::vector<SurfaceContourPolyline> full;
    computeSurfaceContours(moved, full, -1e300, 1e300);
    ASSERT_EQ(cache.lines[0].size(), full.size());
    for (const auto& f : full) {
        const auto same = std::find_if(cache.lines[0].begin(), cache.lines[0].end(), [&](const auto& c) {
            return c.level == f.level && c.points == f.points;
        });
        EXPECT_NE(same, cache.lines[0].end()) << f.level;
    }

    // Contours switched off empty the surface's lines; a surface added resets the cache.
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces[0].contours.show = false;
    }
    ++shared.surfacesRevision;
    refreshContours(cache, shared);
    EXPECT_TRUE(cache.lines[0].empty());
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces.push_back(slope());
    }
    ++shared.surfacesRevision;
    refreshContours(cache, shared);
    ASSERT_EQ(cache.lines.size(), 3u);
    EXPECT_EQ(cache.lines[2].size(), 10u);
}

TEST(SurfaceContours, ARetriangulationOnTheSameVerticesRecomputesTheLines)
{
    // A quad whose diagonal is swapped: corners 0, 1, 3, 2 in turn, so 0 + 3 = 1 + 2 and every count and index
    // sum stays the same while the lines do not.
    Surface3d s;
    s.vertices = {{0, 0, 0}, {10, 0, 10}, {0, 10, 10}, {10, 10, 0}};
    s.triangles = {{0, 1, 3}, {0, 3, 2}};
    s.contours.show = true;
    s.contours.majorStep = 5;
    s.contours.minorStep = 0;
    s.contours.smoothPasses = 0;
    Surface3d swapped = s;
    swapped.triangles = {{0, 1, 2}, {1, 3, 2}};
    EXPECT_NE(surfaceContourSignature(s), surfaceContourSignature(swapped));
    Surface3d moved = s;
    moved.vertices[1].z = 9;
    EXPECT_EQ(surfaceContourSignature(s), surfaceContourSignature(moved)) << "moved vertices keep the signature";

    VrShared shared;
    SurfaceContourCache cache;
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces = {s};
    }
    ++shared.surfacesRevision;
    refreshContours(cache, shared);
    {
        std::lock_guard lock(shared.surfacesMutex);
        shared.surfaces[0].triangles = swapped.triangles;
    }
    ++shared.surfacesRevision;
    refreshContours(cache, shared);
    std::vector<SurfaceContourPolyline> full;
    computeSurfaceContours(swapped, full, -1e300, 1e300);
    ASSERT_EQ(cache.lines.size(), 1u);
    ASSERT_EQ(cache.lines[0].size(), full.size());
    for (std::size_t k = 0; k < full.size(); ++k) EXPECT_EQ(cache.lines[0][k].points, full[k].points) << k;
}

}  // namespace
}  // namespace zelt
