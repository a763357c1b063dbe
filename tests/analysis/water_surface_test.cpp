// The water surface over hand-made limits: its area against the limits' own (islands as holes), its boundary
// along the densified limits, the gaps closed between loose ends, the levels inside, and its refusals.
#include "analysis/water_surface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

using water::LimitSegment;

// A closed polygon's segments at level z (counter-clockwise for the outline, either way for islands).
void ring(std::vector<LimitSegment>& out, const std::vector<std::array<double, 2>>& corners, double z)
{
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const auto& a = corners[k];
        const auto& b = corners[(k + 1) % corners.size()];
        out.push_back({{{a[0], a[1], z}, {b[0], b[1], z}}});
    }
}

// The absolute value makes the result the same for either direction of the corners, so islands can
// be subtracted however they turn.
double shoelace(const std::vector<std::array<double, 2>>& c)
{
    double twice = 0;
    for (std::size_t k = 0; k < c.size(); ++k) twice += c[k][0] * c[(k + 1) % c.size()][1] - c[(k + 1) % c.size()][0] * c[k][1];
    return std::fabs(twice) / 2;
}

TEST(WaterSurface, FillsTheLakeLeavingTheIslandOutWithTheLimitsAsItsBoundary)
{
    std::vector<std::array<double, 2>> lake, island;
    for (int k = 0; k < 48; ++k) {
        const double a = 2 * M_PI * k / 48;
        lake.push_back({500000 + 30 * std::cos(a), 5800000 + 20 * std::sin(a)});
    }
    island = {{500005, 5800002}, {500009, 5800002}, {500009, 5800007}, {500005, 5800007}};
    std::vector<LimitSegment> limits;
    ring(limits, lake, 10.2);
    ring(limits, island, 10.2);
    water::WaterMesh mesh;
    std::string error;
    ASSERT_TRUE(water::meshWaterSurface(limits, 0.5, 3000000, mesh, &error)) << error;
    const double truth = shoelace(lake) - shoelace(island);
    // The lake is about 1880 m2 and the island 20 m2. The tolerance is about 9.3 m2, so a surface
    // that covered the island would fail.
    EXPECT_NEAR(mesh.area, truth, truth * 0.005);
    EXPECT_EQ(mesh.gapsClosed, 0u);
    EXPECT_NEAR(mesh.zMin, 10.2, 1e-9);
    EXPECT_NEAR(mesh.zMax, 10.2, 1e-9);
    // Every boundary edge lies on a limit, together they run its whole length, and every triangle turns
    // counter-clockwise.
    auto onLimit = [&](double x, double y) {
        for (const LimitSegment& s : limits) {
            const double dx = s[1][0] - s[0][0], dy = s[1][1] - s[0][1];
            const double t = std::clamp(((x - s[0][0]) * dx + (y - s[0][1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(x - s[0][0] - t * dx, y - s[0][1] - t * dy) < 1e-6) return true;
        }
        return false;
    };
    double boundaryLength = 0;
    for (std::size_t k = 0; k + 1 < mesh.boundary.size(); k += 2) {
        const double* a = &mesh.points[3 * mesh.boundary[k]];
        const double* b = &mesh.points[3 * mesh.boundary[k + 1]];
        // The midpoint is tested because an edge cutting across a corner can have both ends on the
        // limits and still leave them in between.
        EXPECT_TRUE(onLimit((a[0] + b[0]) / 2, (a[1] + b[1]) / 2));
        boundaryLength += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    double limitLength = 0;
    for (const LimitSegment& s : limits) limitLength += std::hypot(s[1][0] - s[0][0], s[1][1] - s[0][1]);
    // With the edges known to lie on the limits, the length shows whether a stretch was left out,
    // such as the island's outline.
    EXPECT_GE(boundaryLength, limitLength - 1e-6) << "the whole outline and the island's";
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const double* a = &mesh.points[3 * mesh.triangles[t]];
        const double* b = &mesh.points[3 * mesh.triangles[t + 1]];
        const double* c = &mesh.points[3 * mesh.triangles[t + 2]];
        // The cross product is twice the signed area: above zero means counter-clockwise, and a
        // triangle squeezed to a line fails as well.
        ASSERT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
    }
}

TEST(WaterSurface, GapsCloseBetweenLooseEndsAndLevelsFollowTheNearerShore)
{
    struct Case {
        int openLines;  // parallel river banks, each open
        std::size_t gaps, loose;
    };
    // Each closed gap uses up two loose ends. Two banks have four, so two gaps and none left over;
    // three banks have six, so three gaps.
    for (const Case& c : {Case{2, 2, 0}, Case{3, 3, 0}}) {
        std::vector<LimitSegment> limits;
        for (int k = 0; k < c.openLines; ++k) {
            const double y = 10.0 * k, z = k == 0 ? 10.2 : 10.5;
            // The two halves share the point at x = 50, which therefore is no loose end; only x =
            // 0 and x = 100 are.
            limits.push_back({{{0, y, z}, {50, y, z}}});
            limits.push_back({{{50, y, z}, {100, y, z}}});
        }
        water::WaterMesh mesh;
        std::string error;
        const bool ok = water::meshWaterSurface(limits, 1.0, 3000000, mesh, &error);
        EXPECT_EQ(mesh.gapsClosed, c.gaps);
        EXPECT_EQ(mesh.looseEnds, c.loose);
        // For three banks only the counts are checked, not whether a surface came out.
        if (c.openLines != 2) continue;
        ASSERT_TRUE(ok) << error;
        EXPECT_NEAR(mesh.area, 100 * 10, 1.0);
        // A point 2 m from the 10.20 m bank and 8 m from the 10.50 m one sits nearer 10.20 m.
        double z = 0, best = 1e9;
        for (std::size_t k = 0; k + 2 < mesh.points.size(); k += 3) {
            const double d = std::hypot(mesh.points[k] - 50, mesh.points[k + 1] - 2);
            if (d < best) best = d, z = mesh.points[k + 2];
        }
        // Makes sure that a mesh point really lies at (50, 2), so the level read belongs to that
        // place. A straight blend between the banks would give 10.2 + 0.3 * 2 / 10 = 10.26 there,
        // and halfway across 10.35.
        EXPECT_LT(best, 0.01);
        EXPECT_GE(z, 10.2);
        EXPECT_LT(z, 10.3);
    }
}

TEST(WaterSurface, RefusalsHaveTheirSentences)
{
    // One 10 m line and a segment of about 0.4 mm: the list is not empty, yet the answer must be
    // that there are no limits.
    std::vector<LimitSegment> one = {{{{0, 0, 1}, {10, 0, 1}}}, {{{0, 0, 1}, {0.0004, 0.0001, 1}}}};
    water::WaterMesh mesh;
    std::string error;
    EXPECT_FALSE(water::meshWaterSurface(one, 1, 3000000, mesh, &error));
    EXPECT_EQ(error, "there are no limits to build on (draw or detect the water's lines first)");
    std::vector<LimitSegment> big;
    ring(big, {{0, 0}, {200, 0}, {200, 200}, {0, 200}}, 1);  // 16 M grid points at 0.05 m
    EXPECT_FALSE(water::meshWaterSurface(big, 0.05, 3000000, mesh, &error));
    EXPECT_EQ(error, "more than 3.0 M points at 0.05 m -- choose a wider grid spacing");
    // The same numbers with feet as the unit: only the wording changes, the count and the spacing
    // are not converted.
    EXPECT_FALSE(water::meshWaterSurface(big, 0.05, 3000000, mesh, &error, {LengthUnit::foot}));
    EXPECT_EQ(error, "more than 3.0 M points at 0.05 ft -- choose a wider grid spacing");
    // Two full-length segments in one straight line get past the first refusal, but have no area
    // between them, so the sentence is a different one.
    std::vector<LimitSegment> flat = {{{{0, 0, 1}, {10, 0, 1}}}, {{{10, 0, 1}, {20, 0, 1}}}};
    EXPECT_FALSE(water::meshWaterSurface(flat, 1, 3000000, mesh, &error));
    EXPECT_EQ(error, "the limits enclose nothing");
}

}  // namespace
}  // namespace zelt
