// The boundary search of HATCH by a point against CGAL's arrangement of the same segments (exact kernel) on
// random cases: where CGAL puts the point in a bounded face, the search finds a boundary of the same area;
// in the unbounded face it finds none.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <CGAL/Arr_naive_point_location.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <gtest/gtest.h>

#include "cad/cad_boundary.h"

namespace zelt {
namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Locator = CGAL::Arr_naive_point_location<Arrangement>;

// The area enclosed by a face's outer boundary (edges walked both ways cancel), or -1 for the unbounded face.
double outerArea(const Arrangement& arr, const Kernel::Point_2& p)
{
    Locator locator(arr);
    const auto found = locator.locate(p);
    const Arrangement::Face_const_handle* face = boost::get<Arrangement::Face_const_handle>(&found);
    if (!face) return -2;  // on an edge or a vertex: not a case this check draws
    if ((*face)->is_unbounded()) return -1;
    Kernel::FT twice = 0;
    auto he = (*face)->outer_ccb();
    const auto first = he;
    do {
        const Kernel::Point_2& a = he->source()->point();
        const Kernel::Point_2& b = he->target()->point();
        twice += a.x() * b.y() - a.y() * b.x();
    } while (++he != first);
    return CGAL::to_double(twice) / 2;
}

double area(const std::vector<BoundaryPoint>& poly)
{
    double twice = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const BoundaryPoint& a = poly[i];
        const BoundaryPoint& b = poly[(i + 1) % poly.size()];
        twice += a[0] * b[1] - a[1] * b[0];
    }
    return twice / 2;
}

void addRect(std::vector<BoundarySegment>& s, double x0, double y0, double x1, double y1)
{
    s.push_back({x0, y0, x1, y0});
    s.push_back({x1, y0, x1, y1});
    s.push_back({x1, y1, x0, y1});
    s.push_back({x0, y1, x0, y0});
}

struct Tally {
    int bounded = 0, unbounded = 0;
};

// Runs one case: every query point is checked against CGAL's answer.
void check(const std::vector<BoundarySegment>& segments, const std::vector<BoundaryPoint>& queries, Tally& tally)
{
    Arrangement arr;
    std::vector<Traits::Segment_2> cgal;
    for (const BoundarySegment& s : segments)
        cgal.emplace_back(Kernel::Point_2(s[0], s[1]), Kernel::Point_2(s[2], s[3]));
    CGAL::insert(arr, cgal.begin(), cgal.end());
    for (const BoundaryPoint& q : queries) {
        const double expected = outerArea(arr, Kernel::Point_2(q[0], q[1]));
        if (expected == -2) continue;
        std::vector<BoundaryPoint> poly;
        std::string error;
        const bool found = findBoundary(segments, q[0], q[1], poly, &error);
        if (expected < 0) {
            ++tally.unbounded;
            EXPECT_FALSE(found) << "at " << q[0] << "," << q[1] << ": CGAL has no bounded face there";
            continue;
        }
        ++tally.bounded;
        ASSERT_TRUE(found) << "at " << q[0] << "," << q[1] << ": " << error << " (CGAL area " << expected << ")";
        EXPECT_NEAR(area(poly), expected, 1e-7 * std::max(1.0, expected)) << "at " << q[0] << "," << q[1];
    }
}

TEST(BoundaryAgainstCgal, RandomCrossingSegments)
{
    std::mt19937_64 rng(20261227);
    std::uniform_real_distribution<double> coord(-10, 10);
    Tally tally;
    for (int round = 0; round < 300; ++round) {
        std::vector<BoundarySegment> segments;
        const int n = 3 + int(rng() % 12);
        for (int i = 0; i < n; ++i) segments.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
        std::vector<BoundaryPoint> queries;
        for (int i = 0; i < 12; ++i) queries.push_back({coord(rng), coord(rng)});
        check(segments, queries, tally);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(tally.bounded, 100);
    EXPECT_GT(tally.unbounded, 100);
}

TEST(BoundaryAgainstCgal, RandomRoomsWithColumnsAndStubs)
{
    // Rooms of a random grid, columns (islands) anywhere inside, and wall stubs: the pick's room less nothing
    // (islands are not part of the boundary) must equal CGAL's face only where no column is in the room, so
    // the comparison is the outer boundary of the face, which CGAL walks round the loose columns as holes.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    Tally tally;
    for (int round = 0; round < 100; ++round) {
        std::vector<BoundarySegment> segments;
        const int cols = 2 + int(rng() % 4), rows = 2 + int(rng() % 4);
        std::vector<double> xs{0}, ys{0};
        for (int i = 0; i < cols; ++i) xs.push_back(xs.back() + 2 + 6 * unit(rng));
        for (int j = 0; j < rows; ++j) ys.push_back(ys.back() + 2 + 6 * unit(rng));
        for (double x : xs) segments.push_back({x, ys.front(), x, ys.back()});
        for (double y : ys) segments.push_back({xs.front(), y, xs.back(), y});
        for (int i = 0; i < cols; ++i)
            for (int j = 0; j < rows; ++j) {
                const double x0 = xs[std::size_t(i)], x1 = xs[std::size_t(i) + 1];
                const double y0 = ys[std::size_t(j)], y1 = ys[std::size_t(j) + 1];
                if (unit(rng) < 0.6) {
                    const double cx = x0 + (0.2 + 0.5 * unit(rng)) * (x1 - x0), cy = y0 + (0.2 + 0.5 * unit(rng)) * (y1 - y0);
                    addRect(segments, cx, cy, cx + 0.1 * (x1 - x0), cy + 0.1 * (y1 - y0));
                }
                if (unit(rng) < 0.3) segments.push_back({x0, (y0 + y1) / 2, x0 + 0.15 * (x1 - x0), (y0 + y1) / 2});
            }
        std::vector<BoundaryPoint> queries;
        for (int i = 0; i < 10; ++i)
            queries.push_back({-1 + (xs.back() + 2) * unit(rng), -1 + (ys.back() + 2) * unit(rng)});
        check(segments, queries, tally);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(tally.bounded, 300);
}

}  // namespace
}  // namespace zelt
