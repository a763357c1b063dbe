#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "exchange_tools.h"
#include "model/tin_model.h"

namespace zelt {
namespace {

// A flat square from (x0, y0) with side `size` at elevation z, as two triangles.
TinModel flatSquare(double x0, double y0, double size, double z)
{
    TinModel t;
    EXPECT_TRUE(t.build({x0, y0, z, x0 + size, y0, z, x0 + size, y0 + size, z, x0, y0 + size, z}, {0, 1, 2, 0, 2, 3}));
    return t;
}

TEST(TinVolume, CasesTable)
{
    struct Case {
        const char* what;
        double datum;
        double cut, fill;
    };
    const Case cases[] = {{"datum above: fill", 12, 0, 200}, {"datum below: cut", 8, 200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinModel t = flatSquare(0, 0, 10, 10);
        VolumeResult v;
        std::string error;
        ASSERT_TRUE(surfaceVolumeToDatum(t, c.datum, 1.0, {}, &v, &error)) << error;
        EXPECT_NEAR(v.cut, c.cut, 1e-9);
        EXPECT_NEAR(v.fill, c.fill, 1e-9);
        EXPECT_NEAR(v.net, c.fill - c.cut, 1e-9);
        EXPECT_NEAR(v.areaSampled, 100, 1e-9);
        EXPECT_EQ(v.samples, 500u);
        EXPECT_NEAR(v.fill2x + v.cut2x, 200, 1e-9);
        EXPECT_TRUE(v.note.empty());
        EXPECT_FALSE(v.multiValued);
    }
    TinModel a = flatSquare(0, 0, 10, 10), b = flatSquare(10, 0, 10, 12);
    std::string error;
    EXPECT_FALSE(surfaceVolumeBetween(a, b, 1, {}, nullptr, &error));
    EXPECT_EQ(error, "the surfaces do not overlap in plan");
    TinModel empty;
    EXPECT_FALSE(surfaceVolumeToDatum(empty, 0, 1, {}, nullptr, &error));
    EXPECT_EQ(error, "build both surfaces first");
}

TEST(TinVolume, AutomaticSpacingAndTheSampleBudget)
{
    VolumeResult v;
    TinModel big = flatSquare(0, 0, 1000, 5);
    ASSERT_TRUE(surfaceVolumeToDatum(big, 6, 0, {}, &v));
    EXPECT_EQ(v.spacing, 2.5);
    TinModel small = flatSquare(0, 0, 10, 5);
    ASSERT_TRUE(surfaceVolumeToDatum(small, 6, 0, {}, &v));
    EXPECT_EQ(v.spacing, 0.05);

    // Four times the budget: (1000 / s)^2 x 6 = 8e7 samples, so the spacing doubles.
    const double s = 1000 * std::sqrt(6 / 8e7);
    ASSERT_TRUE(surfaceVolumeToDatum(big, 6, s, {}, &v));
    EXPECT_NEAR(v.spacing, 2 * s, 1e-9);
    EXPECT_EQ(v.note, "spacing clamped to 0.548 m to stay within the sample budget");
    ASSERT_TRUE(surfaceVolumeToDatum(big, 6, s, {LengthUnit::foot}, &v));
    EXPECT_EQ(v.note, "spacing clamped to 0.548 ft to stay within the sample budget");
    EXPECT_NEAR(v.fill, 1e6, 100);  // the last row and column of cells reach past the edge
}

TEST(TinModel, EdgesWallsAndBuildErrors)
{
    TinModel t = flatSquare(0, 0, 10, 3);
    double z = 0;
    ASSERT_TRUE(t.zAt(5, 5, &z));  // on the shared diagonal
    EXPECT_EQ(z, 3);
    EXPECT_FALSE(t.multiValued);
    EXPECT_FALSE(t.zAt(10.5, 5));

    // A steep wall from the ground at x = 5 up to z 8 at x = 5.01, standing on the ground's triangles: above the
    // plan strip between them the surface has two elevations, and the highest is taken.
    TinModel wall;
    ASSERT_TRUE(wall.build({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 0, 0, 5, 10, 0, 5.01, 0, 8, 5.01, 10, 8},
                           {0, 1, 2, 0, 2, 3, 4, 5, 7, 4, 7, 6}));
    ASSERT_TRUE(wall.zAt(2, 5, &z));
    EXPECT_FALSE(wall.multiValued);
    ASSERT_TRUE(wall.zAt(5.005, 5, &z));
    EXPECT_NEAR(z, 4, 1e-6);
    EXPECT_TRUE(wall.multiValued);

    std::string error;
    EXPECT_FALSE(t.build({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}, &error));
    EXPECT_EQ(error, "triangle index out of range");
    EXPECT_TRUE(t.triangles.empty());
    EXPECT_FALSE(t.build({0, 0, 0, 1, 0, 0}, {0, 1, 0}, &error));
    EXPECT_EQ(error, "surface has no triangles");
}

TEST(TinModel, PolygonAreas)
{
    EXPECT_EQ(polygonPlanArea({0, 0, 0, 1, 1, 1}), 0);
    EXPECT_EQ(polygonTrueArea({0, 0, 0, 1, 1, 1}), 0);
    // 2 m by 3 m, tilted 60 degrees about the x axis: true area 6, plan area 3.
    const double c = 3 * std::cos(M_PI / 3), s = 3 * std::sin(M_PI / 3);
    const std::vector<double> tilted{100, 200, 50, 102, 200, 50, 102, 200 + c, 50 + s, 100, 200 + c, 50 + s};
    EXPECT_NEAR(polygonTrueArea(tilted), 6, 1e-9);
    EXPECT_NEAR(polygonPlanArea(tilted), 3, 1e-9);
    TinModel t;
    ASSERT_TRUE(t.build(tilted, {0, 1, 2, 0, 2, 3}));
    EXPECT_NEAR(t.trueArea, 6, 1e-9);
    EXPECT_NEAR(t.planArea, 3, 1e-9);
}

// Random TINs wholly above a datum: the grid volume lies within 1 % of the exact prism sum that numpy computes.
TEST(TinVolume, GridVolumeMatchesTheExactPrismSum)
{
    ZELT_REQUIRE_PYTHON("numpy");
    std::mt19937 random(58);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), height(2, 9);
    test::TempDir dir;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int n = 12 + 6 * round;
        std::vector<double> points;
        std::vector<std::uint32_t> triangles;
        for (int r = 0; r <= n; ++r)
            for (int c = 0; c <= n; ++c) {
                const bool edge = r == 0 || c == 0 || r == n || c == n;
                points.push_back(1000 + c * 2.0 + (edge ? 0 : jitter(random)));
                points.push_back(500 + r * 2.0 + (edge ? 0 : jitter(random)));
                points.push_back(100 + height(random));
            }
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const std::uint32_t a = std::uint32_t(r * (n + 1) + c), b = a + 1, d = a + std::uint32_t(n + 1), e = d + 1;
                triangles.insert(triangles.end(), {a, b, e, a, e, d});
            }
        TinModel t;
        ASSERT_TRUE(t.build(points, triangles));
        VolumeResult v;
        ASSERT_TRUE(surfaceVolumeToDatum(t, 100, 0, {}, &v));
        EXPECT_EQ(v.fill, 0);  // the datum lies below the surface: all cut
        std::ofstream p(dir / "points.csv"), f(dir / "triangles.csv");
        p.precision(17);
        for (std::size_t i = 0; i < points.size(); i += 3) p << points[i] << ',' << points[i + 1] << ',' << points[i + 2] << '\n';
        for (std::size_t i = 0; i < triangles.size(); i += 3)
            f << triangles[i] << ',' << triangles[i + 1] << ',' << triangles[i + 2] << '\n';
        p.close();
        f.close();
        std::string out;
        ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("prism_volume.py").string(), (dir / "points.csv").string(),
                                   (dir / "triangles.csv").string(), "100"},
                                  out))
            << out;
        const double exact = std::stod(out);
        EXPECT_NEAR(v.cut, exact, 0.01 * exact);
    }
}

}  // namespace
}  // namespace zelt
