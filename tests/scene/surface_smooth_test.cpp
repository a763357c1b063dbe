#include <gtest/gtest.h>

#include <cmath>

#include "scene/surface3d.h"

namespace {

// A hexagonal fan: vertex 0 in the middle at height h, six ring vertices at height 0.
zelt::Surface3d fan(double h)
{
    zelt::Surface3d s;
    s.baseVertices.push_back({0, 0, h});
    for (int i = 0; i < 6; ++i) s.baseVertices.push_back({std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0});
    for (std::uint32_t i = 1; i <= 6; ++i) s.triangles.push_back({0, i, i % 6 + 1});
    return s;
}

TEST(SurfaceSmooth, ASpikeHalvesAndItsNeighboursRiseByTheirShare)
{
    zelt::Surface3d s = fan(6.0);
    s.heightSmoothPasses = 1;
    s.smooth();
    EXPECT_DOUBLE_EQ(s.vertices[0].z, 3.0);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_DOUBLE_EQ(s.vertices[i].z, 1.0) << i;  // half of 6 / 3 neighbours
        EXPECT_EQ(s.vertices[i].x, s.baseVertices[i].x);
        EXPECT_EQ(s.vertices[i].y, s.baseVertices[i].y);
    }
    EXPECT_EQ(s.baseVertices[0].z, 6.0);
}

TEST(SurfaceSmooth, PassCountsAreClampedAndLoweringThemGivesTheDetailBack)
{
    zelt::Surface3d s = fan(6.0);
    s.heightSmoothPasses = 0;
    s.smooth();
    EXPECT_EQ(s.vertices, s.baseVertices);

    s.heightSmoothPasses = 8;
    s.smooth();
    const auto eight = s.vertices;
    s.heightSmoothPasses = 12;
    s.smooth();
    EXPECT_EQ(s.vertices, eight);

    s.heightSmoothPasses = 2;
    s.smooth();
    const auto two = s.vertices;
    s.heightSmoothPasses = 5;
    s.smooth();
    s.heightSmoothPasses = 2;
    s.smooth();
    EXPECT_EQ(s.vertices, two);
}

TEST(SurfaceSmooth, OutlineBreakLineAndUnusedVerticesHold)
{
    zelt::Surface3d s = fan(6.0);
    s.baseVertices.push_back({5, 5, 9});  // used by no triangle
    s.heightSmoothPasses = 3;
    for (std::uint32_t i = 1; i <= 6; ++i) s.boundaryEdges.push_back({i, i % 6 + 1});
    s.smooth();
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(s.vertices[i], s.baseVertices[i]) << i;
    EXPECT_LT(s.vertices[0].z, 6.0);

    zelt::Surface3d b = fan(6.0);
    b.heightSmoothPasses = 3;
    b.breakStart = 0;  // every vertex came from a break line
    b.smooth();
    EXPECT_EQ(b.vertices, b.baseVertices);
}

TEST(SurfaceSmooth, SmoothsAlongThePlaneNormalOrWorldZWithoutOne)
{
    zelt::Surface3d s = fan(0.0);
    s.baseVertices[0] = {0, 0, 0};
    for (auto& v : s.baseVertices) std::swap(v.x, v.z);  // the fan now lies in the y-z plane
    s.baseVertices[0].x = 6.0;
    s.planeNormal = {2, 0, 0};
    s.heightSmoothPasses = 1;
    s.smooth();
    EXPECT_DOUBLE_EQ(s.vertices[0].x, 3.0);
    EXPECT_EQ(s.vertices[0].z, s.baseVertices[0].z);

    zelt::Surface3d z = fan(6.0);
    z.planeNormal = {0, 0, 0};
    z.heightSmoothPasses = 1;
    z.smooth();
    EXPECT_DOUBLE_EQ(z.vertices[0].z, 3.0);
}

TEST(SurfaceSmooth, AKeptCacheGivesTheSameResultAndFollowsCountChanges)
{
    zelt::SurfaceSmoothCache cache;
    zelt::Surface3d s = fan(6.0);
    s.heightSmoothPasses = 2;
    s.smooth(&cache);
    const auto first = s.vertices;
    s.smooth(&cache);
    EXPECT_EQ(s.vertices, first);
    s.boundaryEdges.push_back({1, 2});  // a count changes: the fixed flags are rebuilt
    s.smooth(&cache);
    EXPECT_EQ(s.vertices[1], s.baseVertices[1]);
}

TEST(SurfaceSmooth, WithoutBaseVerticesTheDisplayVerticesBecomeTheBase)
{
    zelt::Surface3d s = fan(6.0);
    s.vertices = s.baseVertices;
    s.baseVertices.clear();
    s.heightSmoothPasses = 1;
    s.smooth();
    ASSERT_EQ(s.baseVertices.size(), 7u);
    EXPECT_EQ(s.baseVertices[0].z, 6.0);
    EXPECT_DOUBLE_EQ(s.vertices[0].z, 3.0);
}

}  // namespace
