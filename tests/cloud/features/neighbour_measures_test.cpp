#include "cloud/features/neighbour_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "cloud/features/array_normals.h"
#include "cloud/features/eigen_sym3.h"
#include "cloud/outside_python.h"

namespace zelt {
namespace {

std::vector<float> randomPoints(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> p(std::size_t(n) * 3);
    for (float& v : p) v = u(rng);
    return p;
}

TEST(EigenSym3, AgreesWithNumpyEighOnRandomSymmetricMatrices)
{
    const int count = 100000;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<std::array<double, 9>> mats(count);
    std::ostringstream text;
    text.precision(17);
    for (auto& m : mats) {
        const double scale = std::pow(10.0, u(rng) * 3);
        for (int r = 0; r < 3; ++r)
            for (int c = r; c < 3; ++c) m[std::size_t(r * 3 + c)] = m[std::size_t(c * 3 + r)] = u(rng) * scale;
        for (double v : m) text << v << ' ';
        text << '\n';
    }
    std::string output;
    ZELT_RUN_OUTSIDE("eigh.py", {}, text.str(), output, "numpy");
    std::istringstream in(output);
    for (int i = 0; i < count; ++i) {
        double ref[12];
        for (double& v : ref) ASSERT_TRUE(in >> v) << "matrix " << i;
        double a[9], values[3], vectors[9];
        std::copy(mats[std::size_t(i)].begin(), mats[std::size_t(i)].end(), a);
        eigenSym3(a, values, vectors);
        const double largest = std::max({std::fabs(ref[0]), std::fabs(ref[1]), std::fabs(ref[2])});
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int l, int r) { return values[l] < values[r]; });
        for (int j = 0; j < 3; ++j) {
            ASSERT_NEAR(values[order[j]], ref[j], 1e-12 * largest) << "matrix " << i;
            // Vectors up to sign, where the value is not (nearly) repeated.
            const double gapLo = j > 0 ? ref[j] - ref[j - 1] : 1e300, gapHi = j < 2 ? ref[j + 1] - ref[j] : 1e300;
            if (std::min(gapLo, gapHi) < 1e-6 * largest) continue;
            double dot = 0;
            for (int r = 0; r < 3; ++r) dot += vectors[r * 3 + order[j]] * ref[3 + r * 3 + j];
            ASSERT_NEAR(std::fabs(dot), 1.0, 1e-9) << "matrix " << i << " vector " << j;
        }
    }
}

TEST(EigenSym3, DiagonalAndRepeatedValues)
{
    double a[9] = {3, 0, 0, 0, 1, 0, 0, 0, 2}, values[3], vectors[9];
    eigenSym3(a, values, vectors);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 2);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(vectors[i], i % 4 == 0 ? 1.0 : 0.0);
    const double tied[3] = {2, 1, 1};
    EXPECT_EQ(smallestEigenIndex(tied), 1);
    const double allEqual[3] = {0, 0, 0};
    EXPECT_EQ(smallestEigenIndex(allEqual), 0);
}

TEST(NeighbourMeasures, RefusalsQuoteTheClampedNeighbourCount)
{
    struct Case {
        int points, k;
        const char* message;
    } cases[] = {{5, 10, "too few points (5) for 10 neighbours"},
                 {3, 1, "too few points (3) for 3 neighbours"},
                 {64, 100, "too few points (64) for 64 neighbours"}};
    for (const Case& c : cases) {
        std::vector<float> out{1};
        std::string err;
        EXPECT_FALSE(measureDensityConfidence(randomPoints(c.points, 1), c.k, out, nullptr, &err));
        EXPECT_EQ(err, c.message);
        EXPECT_TRUE(out.empty());
    }
    std::vector<float> out;
    std::string err;
    EXPECT_FALSE(measureNormalConfidence(randomPoints(20, 1), std::vector<float>(30), 5, out, nullptr, &err));
    EXPECT_EQ(err, "the normals do not match the points");
    EXPECT_TRUE(checkNeighbourCount(11, 10, nullptr));
    EXPECT_FALSE(checkNeighbourCount(3000000000ull, 10, &err));
    EXPECT_EQ(err, "too many points for one pass");
}

TEST(NeighbourMeasures, DuplicatesOppositeAndRandomNormals)
{
    // Every point on one spot: spacing and median both 0, confidence 1.
    std::vector<float> same(300, 2.5f), out;
    ASSERT_TRUE(measureDensityConfidence(same, 10, out, nullptr, nullptr));
    for (float v : out) EXPECT_EQ(v, 1.0f);
    // Normals alternating up and down agree fully; random ones average |cos| 0.5, about 0.
    const std::vector<float> pts = randomPoints(20000, 2);
    std::vector<float> flipped(pts.size()), random(pts.size());
    std::mt19937 rng(3);
    std::normal_distribution<float> g;
    for (std::size_t i = 0; i < pts.size() / 3; ++i) {
        flipped[i * 3 + 2] = (i % 2) ? -1.0f : 1.0f;
        float v[3] = {g(rng), g(rng), g(rng)};
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int a = 0; a < 3; ++a) random[i * 3 + std::size_t(a)] = v[a] / len;
    }
    CancelProgress control;
    ASSERT_TRUE(measureNormalConfidence(pts, flipped, 10, out, &control, nullptr));
    for (float v : out) ASSERT_EQ(v, 1.0f);
    EXPECT_EQ(control.progress.load(), 1.0f);
    ASSERT_TRUE(measureNormalConfidence(pts, random, 10, out, nullptr, nullptr));
    double mean = 0;
    for (float v : out) mean += v;
    EXPECT_LT(mean / double(out.size()), 0.1);
    // A zero normal gets 0.
    flipped[2] = 0;
    ASSERT_TRUE(measureNormalConfidence(pts, flipped, 10, out, nullptr, nullptr));
    EXPECT_EQ(out[0], 0.0f);
}

TEST(NeighbourMeasures, ACancelLeavesTheOutputEmpty)
{
    CancelProgress control;
    control.cancel = true;
    std::vector<float> out{1, 2};
    std::string err;
    EXPECT_FALSE(measureDensityConfidence(randomPoints(50000, 4), 10, out, &control, &err));
    EXPECT_EQ(err, "cancelled");
    EXPECT_TRUE(out.empty());
}

TEST(ArrayNormals, PlaneViewpointCoincidentPointsAndSmallK)
{
    std::vector<float> plane;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) plane.insert(plane.end(), {x * 0.1f, y * 0.1f, 1.0f});
    std::vector<float> normals;
    ASSERT_TRUE(estimateArrayNormals(plane, 12, false, nullptr, normals, nullptr, nullptr));
    for (std::size_t i = 0; i < normals.size(); i += 3) ASSERT_NEAR(normals[i + 2], 1.0f, 1e-5f);
    const double below[3] = {0.5, 0.5, -3};
    ASSERT_TRUE(estimateArrayNormals(plane, 12, true, below, normals, nullptr, nullptr));
    for (std::size_t i = 0; i < normals.size(); i += 3) ASSERT_NEAR(normals[i + 2], -1.0f, 1e-5f);
    // All on one spot: the zero matrix's first axis, turned to a viewpoint on its negative x side.
    const std::vector<float> spot(30, 4.0f);
    ASSERT_TRUE(estimateArrayNormals(spot, 5, false, nullptr, normals, nullptr, nullptr));
    EXPECT_EQ(normals[0], 1.0f);
    const double left[3] = {0, 4, 4};
    ASSERT_TRUE(estimateArrayNormals(spot, 5, true, left, normals, nullptr, nullptr));
    EXPECT_EQ(normals[0], -1.0f);
    // k 3 runs as 5: six points are enough, five are not.
    std::string err;
    EXPECT_TRUE(estimateArrayNormals(std::vector<float>(plane.begin(), plane.begin() + 18), 3, false, nullptr, normals,
                                     nullptr, &err));
    EXPECT_FALSE(estimateArrayNormals(std::vector<float>(plane.begin(), plane.begin() + 15), 3, false, nullptr, normals,
                                      nullptr, &err));
    EXPECT_EQ(err, "too few points (5) for 5 neighbours");
    EXPECT_TRUE(normals.empty());
}

TEST(ArrayNormals, AgreeWithOpen3dOnASmoothSurface)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-2, 2);
    std::vector<float> pts;
    std::ostringstream text;
    text.precision(9);
    for (int i = 0; i < 20000; ++i) {
        const float x = u(rng), y = u(rng), z = 0.3f * std::sin(x) * std::cos(0.7f * y);
        pts.insert(pts.end(), {x, y, z});
        text << x << ' ' << y << ' ' << z << '\n';
    }
    const double view[3] = {0.5, -0.3, 6};
    std::vector<float> ours;
    ASSERT_TRUE(estimateArrayNormals(pts, 12, true, view, ours, nullptr, nullptr));
    std::string output;
    ZELT_RUN_OUTSIDE("knn_normals.py", (std::vector<std::string>{"13", "0.5", "-0.3", "6"}), text.str(), output, "Open3D");
    std::istringstream in(output);
    for (std::size_t i = 0; i < pts.size() / 3; ++i) {
        double n[3];
        ASSERT_TRUE(in >> n[0] >> n[1] >> n[2]);
        const double dot = n[0] * ours[i * 3] + n[1] * ours[i * 3 + 1] + n[2] * ours[i * 3 + 2];
        ASSERT_GT(dot, std::cos(1.0 * 3.14159265358979 / 180)) << "point " << i;
    }
}

}  // namespace
}  // namespace zelt
