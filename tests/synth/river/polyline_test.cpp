// The polyline shapers and the contour tracer on the small cases whose answers are known by hand.
#include "synth/river/contours.h"
#include "synth/river/polyline.h"

#include <gtest/gtest.h>

namespace zelt::synth::river {
namespace {

// The ASSERT leaves just this helper: it prevents reading past the shorter list, but the calling
// test goes on after the failure.
void expectPoints(const std::vector<Vec2>& got, const std::vector<Vec2>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].x, want[k].x, 1e-9) << k;
        EXPECT_NEAR(got[k].y, want[k].y, 1e-9) << k;
    }
}

TEST(RiverPolyline, ChaikinResampleAndAverage)
{
    // Each segment is replaced by its points at one and three quarters, so (0,0)-(4,0) gives (1,0)
    // and (3,0). An open line also keeps its two ends.
    expectPoints(chaikinSmooth({{0, 0}, {4, 0}, {4, 4}}, 1, false),
                 {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {4, 4}});
    expectPoints(chaikinSmooth({{0, 0}, {4, 0}}, 3, false), {{0, 0}, {4, 0}});
    expectPoints(chaikinSmooth({{0, 0}, {4, 0}, {4, 4}}, 0, true), {{0, 0}, {4, 0}, {4, 4}});
    // A closed ring has no ends to keep: three sides give two points each.
    EXPECT_EQ(chaikinSmooth({{0, 0}, {4, 0}, {4, 4}}, 1, true).size(), 6u);

    // The step is adjusted to fit a whole number of times: 10.4 m becomes 10 steps of 1.04 instead
    // of leaving a rest of 0.4.
    const std::vector<Vec2> open = resampleByLength({{0, 0}, {10.4, 0}}, 1, false);
    ASSERT_EQ(open.size(), 11u);
    EXPECT_NEAR(open[1].x, 1.04, 1e-12);
    EXPECT_NEAR(open.back().x, 10.4, 1e-12);
    const std::vector<Vec2> square = resampleByLength({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, true);
    ASSERT_EQ(square.size(), 40u);
    // The ring's start is not repeated at the end, so the last point lies one step before it.
    EXPECT_NEAR(square[39].y, 1, 1e-9);
    // A line without length still gives two points, so that callers get a segment rather than an
    // empty list.
    expectPoints(resampleByLength({{3, 3}}, 1, true), {{3, 3}, {3, 3}});
    expectPoints(resampleByLength({{3, 3}, {3, 3}}, 1, false), {{3, 3}, {3, 3}});

    std::vector<double> v{1, 2, 3, 4, 5};
    // The window reaches past both ends and is cut to the list, so each value becomes 15 / 5 = 3.
    movingAverage(v, 10, false);
    for (double x : v) EXPECT_DOUBLE_EQ(x, 3);
    v = {1, 2, 3, 4, 5};
    movingAverage(v, 1, false);
    // At an open end the window is cut, not padded: (1 + 2) / 2. A closed list wraps round
    // instead, as below.
    EXPECT_DOUBLE_EQ(v[0], 1.5);
    EXPECT_DOUBLE_EQ(v[2], 3);
    v = {1, 2, 3, 4, 5};
    movingAverage(v, 1, true);
    EXPECT_DOUBLE_EQ(v[0], (5 + 1 + 2) / 3.0);
}

TEST(RiverPolyline, SimplifyAndLength)
{
    std::vector<Vec3> line, out;
    for (int k = 0; k < 100; ++k) line.push_back({double(k), 2.0 * k, 0.5 * k});
    simplifyPolyline(line, 0.01, out);
    ASSERT_EQ(out.size(), 2u);
    const std::vector<Vec3> bump{{0, 0, 0}, {5, 0.05, 0}, {10, 0, 0}};
    simplifyPolyline(bump, 0.04, out);
    EXPECT_EQ(out.size(), 3u);
    simplifyPolyline(bump, 0.08, out);
    EXPECT_EQ(out.size(), 2u);
    simplifyPolyline({{0, 0, 0}, {5, 0.5, 0}, {10, 0, 0}}, 0.5, out);
    EXPECT_EQ(out.size(), 2u) << "a distance equal to the tolerance does not keep the point";
    // A ring whose start was appended: distances from the start itself keep the far corner, then the chord to it
    // keeps the other.
    simplifyPolyline({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 0, 0}}, 1, out);
    // (3, 3) is 4.24 from the start and is kept; (3, 0) is 2.12 from the chord to it, also more
    // than 1.
    EXPECT_EQ(out.size(), 4u);
    simplifyPolyline({{0, 0, 0}, {0.5, 0, 0}, {0, 0, 0}}, 1, out);
    EXPECT_EQ(out.size(), 2u);

    const std::vector<Vec2> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_DOUBLE_EQ(polylineLength(unit, false), 3);
    EXPECT_DOUBLE_EQ(polylineLength(unit, true), 4);
    EXPECT_DOUBLE_EQ(polylineLength({{1, 1}}, true), 0);
}

TEST(RiverContours, APeakGivesOneClosedRingAndSaddlesFollowTheirMean)
{
    std::vector<std::vector<Vec2>> lines;
    std::vector<bool> closed;
    // Inside at the middle node and outside around it, so each crossing from 1 to -1 lies halfway
    // along its edge.
    auto peak = [](int i, int j) { return i == 1 && j == 1 ? 1.0 : -1.0; };
    traceContours(3, 3, 1, peak, [](int, int) { return true; }, lines, closed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(closed[0]);
    // The ring's first point is not repeated; closed carries that information. The start and
    // direction are pinned as well.
    expectPoints(lines[0], {{1, 0.5}, {0.5, 1}, {1, 1.5}, {1.5, 1}});

    // A saddle: corners (0,0) and (1,1) inside. Sum exactly 0 counts as outside: the inside corners are cut off
    // separately; a positive sum joins them.
    for (auto [high, first] : {std::pair{1.0, std::vector<Vec2>{{0, 0.5}, {0.5, 0}}},
                               std::pair{3.0, std::vector<Vec2>{{0, 0.75}, {0.25, 1}}}}) {
        lines.clear();
        closed.clear();
        // A copy is needed because a C++17 lambda cannot capture a structured binding.
        const double h = high;
        // With 1 the corners sum to 0, and the first line cuts off the inside corner (0, 0). With
        // 3 they sum to 4, the crossings move to 3/4 of the way from the inside corners, and the
        // first line cuts off the outside corner (0, 1).
        traceContours(2, 2, 1, [h](int i, int j) { return (i + j) % 2 == 0 ? h : -1.0; },
                      [](int, int) { return true; }, lines, closed);
        ASSERT_EQ(lines.size(), 2u);
        expectPoints(lines[0], first);
        // Both lines end on the border of the grid, so they stay open.
        EXPECT_FALSE(closed[0] || closed[1]);
    }
    // Excluded squares give nothing.
    lines.clear();
    closed.clear();
    traceContours(3, 3, 1, peak, [](int, int) { return false; }, lines, closed);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace zelt::synth::river
