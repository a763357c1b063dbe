#include "registration/range_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cloud/features/kd_tree.h"
#include "registration/knn_normals.h"

namespace zelt {
namespace {

using Station = std::array<double, 3>;

// A hall 20 x 12 x 4 m (x from -10, y from -6, z from 0) on a grid of `step` metres, `offset` into each cell;
// without the wall at x = +10 when `farWall` is false.
std::vector<float> hall(double step, double offset, bool farWall = true)
{
    std::vector<float> xyz;
    const auto add = [&](double x, double y, double z) { xyz.insert(xyz.end(), {float(x), float(y), float(z)}); };
    for (double u = -10 + offset; u < 10; u += step)
        for (double v = -6 + offset; v < 6; v += step) add(u, v, 0), add(u, v, 4);
    for (double u = -10 + offset; u < 10; u += step)
        for (double h = offset; h < 4; h += step) add(u, -6, h), add(u, 6, h);
    for (double v = -6 + offset; v < 6; v += step)
        for (double h = offset; h < 4; h += step) {
            add(-10, v, h);
            if (farWall) add(10, v, h);
        }
    return xyz;
}

// The points stretched about `station` by 1 + scale.
std::vector<float> stretched(std::vector<float> xyz, const Station& station, double scale)
{
    for (std::size_t i = 0; i < xyz.size(); ++i)
        xyz[i] = float(station[i % 3] + (1 + scale) * (xyz[i] - station[i % 3]));
    return xyz;
}

struct Scan {
    std::vector<float> points, normals;
    KdTree tree;
    Scan(std::vector<float> xyz, const Station& station) : points(std::move(xyz))
    {
        tree.build(points.data(), int(points.size() / 3));
        normals.assign(points.size(), 0.0f);
        estimateNormalsKnn(points.size() / 3, {12, &points, &tree, &normals, station});
    }
};

// b's ranges stretched against a's are told by the residuals' growth with the range along the normals,
// whatever the shift of b; a hall that b sees only as far as one wall's side cannot tell it from a shift, so it
// is not measured. Where b sees no wall beyond it along x, a rigid fit pulls b toward the far wall it does see.
TEST(RangeStretch, APairsResidualsTellTheScaleOfOneScanAgainstTheOther)
{
    const Station a{-5, 0, 1.6}, b{4, 1, 1.5};
    const Scan fixed(hall(0.1, 0.05), a);
    struct Case {
        std::string name;
        double scale;
        std::array<float, 3> shift;  // b's points moved after the stretch
        bool farWall = true;
    };
    const Case cases[] = {
        {"b's ranges 0.1 % long", 0.001, {0, 0, 0}},
        {"b's ranges 0.05 % short and b 5 mm off", -0.0005, {0.005f, -0.003f, 0.002f}},
        {"true ranges", 0, {0, 0, 0}},
        {"long, the far wall not seen", 0.0008, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        std::vector<float> points = stretched(hall(0.3, 0.02, c.farWall), b, c.scale);
        for (std::size_t i = 0; i < points.size(); ++i) points[i] += c.shift[i % 3];
        const PairStretch s = measurePairStretch({&fixed.points, &fixed.normals, &fixed.tree, &points, a, b}, false);
        ASSERT_TRUE(s.measured) << c.name;
        EXPECT_NEAR(s.scale, c.scale, 2e-5) << c.name;
        // Along x the end walls stand 6 m before b and 14 m behind it: a shift takes out the mean of what the
        // stretch moves them by, or all of the near wall's without the far one.
        EXPECT_NEAR(s.movePerScale[0], c.farWall ? 4 : 14, 1) << c.name;
    }
    // Two walls facing each other only: every range along a normal is a shift's.
    std::vector<float> wall;
    for (double v = -6; v < 6; v += 0.2)
        for (double h = 0.1; h < 4; h += 0.2) wall.insert(wall.end(), {10.0f, float(v), float(h)});
    const Scan oneWall(wall, a);
    std::vector<float> seen = stretched(wall, b, 0.001);
    EXPECT_FALSE(measurePairStretch({&oneWall.points, &oneWall.normals, &oneWall.tree, &seen, a, b}, false).measured);
}

TEST(RangeStretch, StationScalesKeepTheirPairsDifferencesAboutAMeanOfZero)
{
    const auto edge = [](int a, int b, double scale, bool measured = true) {
        StretchEdge e{a, b, {}};
        e.stretch.measured = measured;
        e.stretch.scale = scale;
        return e;
    };
    struct Case {
        std::string name;
        std::size_t stations;
        std::vector<StretchEdge> edges;
        std::vector<double> scales;
    };
    const Case cases[] = {
        {"a chain", 3, {edge(0, 1, 0.0006), edge(1, 2, -0.0003)}, {-0.0003, 0.0003, 0}},
        {"a loop that does not close", 3, {edge(0, 1, 0.0003), edge(1, 2, 0.0003), edge(2, 0, 0.0003)}, {0, 0, 0}},
        {"two groups apart, an unmeasured pair and a station alone", 5,
         {edge(0, 1, 0.001), edge(2, 3, -0.0004), edge(1, 2, 0.5, false)},
         {-0.0005, 0.0005, 0.0002, -0.0002, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<double> s = stationRangeScales(c.stations, c.edges);
        ASSERT_EQ(s.size(), c.scales.size()) << c.name;
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.scales[i], 1e-9) << c.name << ", station " << i;
    }
}

// Scales that close their loops agree with the pairs; pairs that measure something else leave about as much
// as the scales spread.
TEST(RangeStretch, PairsWhoseScalesDoNotCloseTheirLoopsDisagree)
{
    const auto edge = [](int a, int b, double scale) {
        StretchEdge e{a, b, {}};
        e.stretch.measured = true;
        e.stretch.scale = scale;
        return e;
    };
    const std::vector<StretchEdge> closing = {edge(0, 1, 0.0006), edge(1, 2, -0.0003), edge(2, 0, -0.0003)};
    EXPECT_NEAR(rangeScaleDisagreement(stationRangeScales(3, closing), closing), 0, 1e-9);
    const std::vector<StretchEdge> open = {edge(0, 1, 0.0006), edge(1, 2, 0.0006), edge(2, 0, 0.0006), edge(0, 3, -0.0004),
                                           edge(3, 2, 0.0009)};
    EXPECT_GT(rangeScaleDisagreement(stationRangeScales(4, open), open), kMostScaleDisagreement);
    EXPECT_EQ(rangeScaleDisagreement({0, 0}, {}), 0.0);
}

// b fitted to a's points, themselves stretched about a's scanner, is placed as far out along the line between
// them; b's own stretch adds the move its fit takes out of it.
TEST(RangeStretch, APairsMoveIsAsStretchAboutItsFirstScannerAndTheFitsOwnPull)
{
    PairStretch s;
    s.measured = true;
    s.scale = 0.0004;
    s.movePerScale = {-10, 0, 0, 0, 0, 0.5};
    const std::array<double, 6> m = pairStretchMove(s, 0.001, {0, 0, 0}, {20, 10, 0});
    EXPECT_NEAR(m[0], 0.02 - 0.004, 1e-12);
    EXPECT_NEAR(m[1], 0.01, 1e-12);
    EXPECT_NEAR(m[5], 0.0002, 1e-12);
    s.measured = false;
    EXPECT_EQ(pairStretchMove(s, 0.001, {0, 0, 0}, {20, 10, 0})[0], 0.0);
}

}  // namespace
}  // namespace zelt
