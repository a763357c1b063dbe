#include "cloud/cloud_normals.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace zelt {
namespace {

float absDot(const PointXYZ& a, const PointXYZ& b)
{
    return std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

// A noisy plane z = slope * x patch, a sphere of radius 2 beside it.
std::vector<PointXYZ> planeAndSphere(std::size_t each, float slope)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::normal_distribution<float> noise(0.f, 0.002f);
    std::vector<PointXYZ> points;
    for (std::size_t i = 0; i < each; ++i) {
        const float x = 3 * u(rng), y = 3 * u(rng);
        points.push_back({x, y, slope * x + noise(rng)});
    }
    for (std::size_t i = 0; i < each; ++i) {
        float v[3] = {u(rng), u(rng), u(rng)};
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (len < 1e-3f) continue;
        points.push_back({10 + 2 * v[0] / len, 2 * v[1] / len, 2 * v[2] / len});
    }
    return points;
}

TEST(CloudNormals, PlanesGiveTheirNormal)
{
    for (float slope : {0.f, 1.f}) {
        std::vector<PointXYZ> points = planeAndSphere(3000, slope);
        points.resize(3000);
        const std::vector<PointXYZ> normals = estimateNormals(points, 16);
        const float n = 1 / std::sqrt(1 + slope * slope);
        const PointXYZ expected{-slope * n, 0, n};
        int off = 0;
        for (const PointXYZ& v : normals) off += absDot(v, expected) < std::cos(3 * 3.14159265f / 180);
        EXPECT_LT(off, 30) << slope;
    }
}

TEST(CloudNormals, HiddenPointsStayOutOfEveryNeighbourhood)
{
    std::vector<PointXYZ> points = planeAndSphere(2000, 0);
    points.resize(2000);
    const float nan = std::nanf("");
    for (std::size_t i = 0; i < points.size(); i += 3) points[i] = {nan, nan, nan};
    points.push_back({0, 0, std::numeric_limits<float>::infinity()});
    const std::vector<PointXYZ> normals = estimateNormals(points, 12);
    ASSERT_EQ(normals.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i % 3 == 0 || i + 1 == points.size())
            EXPECT_EQ(absDot(normals[i], normals[i]), 0.f) << i;
        else
            EXPECT_GT(absDot(normals[i], {0, 0, 1}), 0.99f) << i;
    }
    EXPECT_EQ(estimateNormals({{0, 0, 0}, {1, 0, 0}}, 8)[0], (PointXYZ{0, 0, 0}));
}

TEST(CloudNormals, AgreeWithOpen3D)
{
    ZELT_REQUIRE_PYTHON("open3d");
    const std::vector<PointXYZ> points = planeAndSphere(4000, 0.5f);
    const int k = 20;
    std::ostringstream input;
    input.precision(9);
    for (const PointXYZ& p : points) input << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    std::string output;
    ASSERT_TRUE(test::runTool({test::kPython, (test::sourceDir() / "tests/cloud/data/open3d_normals.py").string(),
                               std::to_string(k)},
                              output, 120000, input.str()))
        << output;

    const std::vector<PointXYZ> ours = estimateNormals(points, k);
    std::istringstream theirs(output);
    std::size_t agree = 0, count = 0;
    PointXYZ n{};
    while (theirs >> n[0] >> n[1] >> n[2]) {
        ASSERT_LT(count, ours.size());
        agree += absDot(ours[count], n) >= std::cos(3 * 3.14159265f / 180);
        ++count;
    }
    ASSERT_EQ(count, points.size());
    EXPECT_GE(double(agree), 0.95 * double(count));
}

}  // namespace
}  // namespace zelt
