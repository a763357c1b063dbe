// The ground height of each footprint: the upper median of one in eight class-2 points in the band outside its
// walls (2048 samples at most, halved as they fill), against a numpy reference of that sampling; neighbours'
// heights for footprints without ground near, a wider look for ground beyond the band, and the fallback height.
#include "analysis/buildings/ground_heights.h"

#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace zelt::buildings {
namespace {

Footprint box(double x0, double y0, double x1, double y1)
{
    Footprint f;
    f.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    f.area = (x1 - x0) * (y1 - y0);
    return f;
}

// A reader over a fixed list, in its order: the points inside the box.
GroundReader listReader(const std::vector<PointXYZ>& all, int* reads = nullptr)
{
    return [&all, reads](Point2 lo, Point2 hi, std::vector<PointXYZ>& out, std::string&) {
        if (reads) ++*reads;
        out.clear();
        for (const PointXYZ& p : all)
            if (p[0] >= lo[0] && p[0] < hi[0] && p[1] >= lo[1] && p[1] < hi[1]) out.push_back(p);
        return true;
    };
}

TEST(GroundHeights, TheUpperMedianOfTheSampledBandEqualsNumpy)
{
    ZELT_REQUIRE_PYTHON("numpy");
    // 400,000 ground points over [80, 130)^2, heights varying with x; one footprint [100, 110)^2 with a band of
    // 3 m: some 25,000 points in the band, 3,000 tested, so the sample list fills and halves once.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coord(80.0f, 130.0f), noise(-0.5f, 0.5f);
    std::vector<PointXYZ> points;
    for (int i = 0; i < 400000; ++i) {
        const float x = coord(random), y = coord(random);
        points.push_back({x, y, 0.05f * x + noise(random)});
    }
    std::vector<Footprint> footprints{box(100, 100, 110, 110)};
    BuildingParams p;
    BuildingStats stats;
    std::string error;
    ASSERT_TRUE(groundHeights(footprints, listReader(points), p, stats, nullptr, error)) << error;
    ASSERT_TRUE(footprints[0].hasGround);

    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("zelt_ground_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".f32");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(points.data()), std::streamsize(points.size() * sizeof(PointXYZ)));
    }
    const std::string script =
        "import sys, numpy as np\n"
        "a=np.fromfile(sys.argv[1],dtype=np.float32).reshape(-1,3).astype(np.float64)\n"
        "t=a[(a[:,0]>=0)&(a[:,0]<256)&(a[:,1]>=0)&(a[:,1]<256)][::8]\n"
        "x,y=t[:,0],t[:,1]\n"
        "dx=np.maximum(np.maximum(100-x,x-110),0); dy=np.maximum(np.maximum(100-y,y-110),0)\n"
        "inside=(x>=100)&(x<110)&(y>=100)&(y<110)\n"
        "box=(x>=97)&(x<=113)&(y>=97)&(y<=113)\n"
        "z=t[box&~inside&(np.hypot(dx,dy)<=3),2].astype(np.float32)\n"
        "s=[];stride=1\n"
        "for i,v in enumerate(z):\n"
        "  if i%stride==0: s.append(v)\n"
        "  if len(s)>=2048: s=s[::2]; stride*=2\n"
        "s=np.sort(np.array(s,dtype=np.float32))\n"
        "print(repr(float(s[len(s)//2])), len(z))\n";
    std::string answer;
    const bool ran = test::runTool({test::kPython, "-c", script, file.string()}, answer);
    std::filesystem::remove(file);
    ASSERT_TRUE(ran) << answer;
    double expected = 0;
    int seen = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf %d", &expected, &seen), 2) << answer;
    EXPECT_GT(seen, 2048) << "the sample list filled and was halved";
    EXPECT_EQ(footprints[0].groundZ, expected);
}

TEST(GroundHeights, FootprintsWithoutGroundTakeTheNearestNeighboursHeight)
{
    // Ground round the first footprint only: z 2 in the band; 5 inside it (never counted). Courtyards follow
    // their owners.
    std::vector<PointXYZ> points;
    for (float x = 0; x < 30; x += 0.25f)
        for (float y = 0; y < 30; y += 0.25f) {
            const bool inside = x > 10 && x < 20 && y > 10 && y < 20;
            points.push_back({x, y, inside ? 5.0f : 2.0f});
        }
    std::vector<Footprint> footprints{box(10, 10, 20, 20), box(300, 10, 310, 20), box(600, 10, 610, 20), box(302, 12, 304, 14)};
    footprints[3].courtyard = true;
    footprints[3].owner = 1;
    BuildingParams p;
    p.bldGroundBand = 0.01;  // held to 0.1 m
    BuildingStats stats;
    std::string error;
    int reads = 0;
    ASSERT_TRUE(groundHeights(footprints, listReader(points, &reads), p, stats, nullptr, error));
    EXPECT_FLOAT_EQ(float(footprints[0].groundZ), 2);
    EXPECT_FLOAT_EQ(float(footprints[1].groundZ), 2);
    EXPECT_FALSE(footprints[1].hasGround);
    EXPECT_FLOAT_EQ(float(footprints[3].groundZ), 2) << "a courtyard takes its owner's height";
    EXPECT_EQ(stats.withoutGround, 2u);
    EXPECT_EQ(reads, 5) << "only the tiles a footprint's band reaches are read, and the tiles of the two without "
                           "ground once more at twice the band, where no ground ends the search";

    // Nobody finds ground: every footprint takes the fallback height (the run's own, never 0 of another frame)
    // and is counted.
    std::vector<Footprint> alone{box(10, 10, 20, 20), box(40, 10, 50, 20)};
    BuildingStats none;
    const std::vector<PointXYZ> empty;
    ASSERT_TRUE(groundHeights(alone, listReader(empty), p, none, nullptr, error, 627.5));
    EXPECT_EQ(alone[0].groundZ, 627.5);
    EXPECT_EQ(alone[1].groundZ, 627.5);
    EXPECT_FALSE(alone[0].hasGround);
    EXPECT_EQ(none.withoutGround, 2u);

    // A cancel before the first tile leaves the footprints untouched.
    std::vector<Footprint> kept{box(10, 10, 20, 20)};
    EXPECT_FALSE(groundHeights(kept, listReader(points), p, none, [] { return true; }, error));
    EXPECT_FALSE(kept[0].hasGround);
}

TEST(GroundHeights, GroundBeyondTheBandIsFoundByAWiderLookBeforeANeighboursHeight)
{
    // A building filling its block: the ground lies 10 to 20 m from its walls, beyond the band of 3 m.
    std::vector<PointXYZ> points;
    for (float x = -20; x < 130; x += 1)
        for (float y = -20; y < 130; y += 1) {
            const bool near = x > -10 && x < 110 && y > -10 && y < 110;
            if (!near) points.push_back({x, y, 627.5f});
        }
    struct Case {
        double band;
        bool found;
        const char* why;
    } cases[] = {
        {3, true, "12 m (3, 6, then 12) reaches the ground 10 m away"},
        {0.25, false, "32 times 0.25 m does not reach it: the fallback height"},
    };
    for (const Case& c : cases) {
        std::vector<Footprint> f{box(0, 0, 100, 100)};
        BuildingParams p;
        p.bldGroundBand = c.band;
        BuildingStats stats;
        std::string error;
        ASSERT_TRUE(groundHeights(f, listReader(points), p, stats, nullptr, error, 640.0)) << error;
        EXPECT_EQ(f[0].hasGround, c.found) << c.why;
        EXPECT_EQ(f[0].groundZ, c.found ? 627.5 : 640.0) << c.why;
        EXPECT_EQ(stats.withoutGround, c.found ? 0u : 1u) << c.why;
    }
}

TEST(GroundHeights, TwoSamplesGiveTheHigherThreeTheMiddle)
{
    // Points 0, 8, 16 ... are tested: put 8 copies of each height so that each is tested once.
    for (const auto& [heights, expected] : {std::pair{std::vector<float>{1, 3}, 3.0f}, {{1, 7, 3}, 3.0f}}) {
        std::vector<PointXYZ> points;
        for (float z : heights)
            for (int k = 0; k < 8; ++k) points.push_back({5.0f, 4.5f, z});  // 0.5 m below the wall y = 5
        std::vector<Footprint> f{box(0, 5, 10, 15)};
        BuildingStats stats;
        std::string error;
        ASSERT_TRUE(groundHeights(f, listReader(points), BuildingParams{}, stats, nullptr, error));
        EXPECT_EQ(f[0].groundZ, expected);
    }
}

}  // namespace
}  // namespace zelt::buildings
