// The cloud sample's three queries against exact peers: a nanoflann k-d tree for the nearest point and the
// points within a radius, a brute-force pass over every point for the ray.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <nanoflann.hpp>
#include <random>
#include <vector>

#include <glm/geometric.hpp>

#include "model/cloud_sample.h"

namespace zelt {
namespace {

// A box half as high as it is wide: an extent of 5 gives x and y within 5 of zero and z within
// 2.5. The same seed gives the same cloud within one build.
std::vector<glm::dvec3> randomCloud(std::size_t n, double extent, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-extent, extent);
    std::vector<glm::dvec3> out(n);
    for (glm::dvec3& p : out) p = glm::dvec3(u(rng), u(rng), u(rng) * 0.5);
    return out;
}

// The view nanoflann reads the points through. It holds a reference, so the cloud must outlive
// both the adaptor and the tree.
struct CloudAdaptor {
    const std::vector<glm::dvec3>& points;
    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t i, std::size_t axis) const { return points[i][int(axis)]; }
    // Returning false tells nanoflann to work out the bounding box itself.
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, CloudAdaptor>, CloudAdaptor, 3>;

// Orders by x, then y, then z, so two gathers of the same points become equal lists whatever order
// they were found in.
bool lessXyz(const glm::dvec3& a, const glm::dvec3& b)
{
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
}

TEST(CloudSample, NearestAndGatherEqualAKdTreeOnRandomClouds)
{
    struct Case {
        std::size_t count;
        double extent, cell, radius;
        unsigned seed;
    };
    // The radius spans 2 cells (0.5 / 0.25), less than one (0.3 / 0.5) and 15 cells (0.3 / 0.02),
    // so both short and long searches through the cells are compared.
    for (const Case& c : {Case{20000, 5.0, 0.25, 0.5, 1}, Case{50000, 20.0, 0.5, 0.3, 2}, Case{5000, 2.0, 0.02, 0.3, 3}}) {
        SCOPED_TRACE(c.seed);
        const std::vector<glm::dvec3> cloud = randomCloud(c.count, c.extent, c.seed);
        gen::CloudSample sample;
        sample.build(cloud, c.cell);
        const CloudAdaptor adaptor{cloud};
        Tree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree.buildIndex();
        int found = 0;
        // The queries reach 10% past the cloud's extent, so some can start outside its bounds; the
        // shifted seed keeps them from repeating the cloud's own points.
        for (const glm::dvec3& q : randomCloud(400, c.extent * 1.1, c.seed + 100)) {
            const double at[3] = {q.x, q.y, q.z};
            unsigned index = 0;
            double d2 = 0.0;
            tree.knnSearch(at, 1, &index, &d2);
            glm::dvec3 ours;
            const bool hit = sample.nearest(q, c.radius, ours);
            // The tree gives a squared distance, so the radius is squared too. The comparison is
            // strict: a point exactly at the radius is not a hit for nearest.
            ASSERT_EQ(hit, d2 < c.radius * c.radius);
            if (hit) {
                // Exact equality holds because the answer is a stored point, not a computed
                // position.
                EXPECT_EQ(ours, cloud[index]);
                ++found;
            }
            std::vector<std::pair<unsigned, double>> matches;
            // With this metric nanoflann takes the squared radius.
            tree.radiusSearch(at, c.radius * c.radius, matches, nanoflann::SearchParams());
            std::vector<glm::dvec3> theirs, gathered;
            for (const auto& m : matches) theirs.push_back(cloud[m.first]);
            sample.gather(q, c.radius, gathered);
            std::sort(theirs.begin(), theirs.end(), lessXyz);
            std::sort(gathered.begin(), gathered.end(), lessXyz);
            EXPECT_EQ(gathered, theirs);
        }
        EXPECT_GT(found, 20);  // the comparison saw real hits
    }
}

TEST(CloudSample, RayHitEqualsABruteForcePass)
{
    // Rays a cell wide and rays whose cube reaches several cells about the march.
    for (const auto& [cellSize, wide] : {std::pair{0.3, 0.2}, std::pair{0.1, 0.45}}) {
        SCOPED_TRACE(cellSize);
        const std::vector<glm::dvec3> cloud = randomCloud(30000, 6.0, 7);
        gen::CloudSample sample;
        sample.build(cloud, cellSize);
        std::mt19937 rng(8);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        int hits = 0;
        for (int k = 0; k < 300; ++k) {
            const glm::dvec3 origin(u(rng) * 6.0, u(rng) * 6.0, u(rng) * 2.0);
            const glm::dvec3 direction(u(rng), u(rng), u(rng));
            // One ray in three starts at tMin 0, and the radius alternates between the case's wide
            // one and 0.05, so both settings mix within a case.
            const double tMin = k % 3 == 0 ? 0.0 : 0.02, tMax = 8.0, radius = k % 2 ? 0.05 : wide;
            const glm::dvec3 unit = glm::normalize(direction);
            // Stands for no hit; any real s stays below tMax = 8, far under the 1e299 tested
            // later.
            double brute = 1e300;
            for (const glm::dvec3& p : cloud) {
                // s is the distance along the unit direction and off the part perpendicular to it.
                // The hit is the smallest s among the points within the radius, not the point
                // closest to the ray's line. Both ends of the range are excluded, while the radius
                // is included.
                const double s = glm::dot(p - origin, unit);
                const glm::dvec3 off = (p - origin) - unit * s;
                if (s > tMin && s < tMax && glm::dot(off, off) <= radius * radius) brute = std::min(brute, s);
            }
            double t = -1.0;
            // The direction goes in unnormalized, so t must come back as a distance along the unit
            // direction to equal the brute-force s.
            const bool hit = sample.rayHit(origin, direction, tMin, tMax, radius, t);
            ASSERT_EQ(hit, brute < 1e299) << k;
            if (hit) {
                EXPECT_NEAR(t, brute, 1e-12) << k;
                ++hits;
            }
        }
        EXPECT_GT(hits, 30);
    }
}

TEST(CloudSample, RadiiAndPositionsOfAnyDoubleGiveDefinedAnswers)
{
    // Cell size 1 from lo = (0, 0, 0). From (-1, 0, 0) along +X the point 10 m aside is the first one met when
    // every point is near enough.
    gen::CloudSample s;
    s.build({{0, 10, 0}, {3, 0, 0}, {6, 4, 2}}, 1.0);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double radius;
        bool everything;  // every point lies within it
    };
    // Squaring 1e308 or the largest double overflows to infinity, yet every point must still count
    // as within reach. With a NaN radius nothing may be found.
    for (const Case& c : {Case{1e308, true}, Case{std::numeric_limits<double>::max(), true}, Case{inf, true},
                          Case{nan, false}}) {
        SCOPED_TRACE(c.radius);
        glm::dvec3 out;
        double t = -1.0;
        std::vector<glm::dvec3> all;
        EXPECT_EQ(s.nearest({2.9, 0, 0}, c.radius, out), c.everything);
        if (c.everything) {
            EXPECT_EQ(out, glm::dvec3(3, 0, 0));
        }
        EXPECT_EQ(s.rayHit({-1, 0, 0}, {1, 0, 0}, 0.0, 20.0, c.radius, t), c.everything);
        if (c.everything) {
            // The points lie at 1, 4 and 7 along the ray, and the first of these wins although it
            // is 10 aside.
            EXPECT_DOUBLE_EQ(t, 1.0);
        }
        s.gather({0, 0, 0}, c.radius, all);
        EXPECT_EQ(all.size(), c.everything ? 3u : 0u);
    }
    // Far and undefined positions find nothing and end.
    for (const glm::dvec3& far : {glm::dvec3(1e308, 0, 0), glm::dvec3(-inf, 0, 0), glm::dvec3(nan, nan, nan)}) {
        glm::dvec3 out;
        double t = -1.0;
        EXPECT_FALSE(s.nearest(far, 1e308, out));
        EXPECT_FALSE(s.rayHit(far, {1, 0, 0}, 0.0, 20.0, 1e308, t));
    }
    // A quotient too large for a cell count stops at kFarCell, 0 / 0 gives 0, and 0.3 / 0.25 = 1.2
    // cells reaches 2.
    EXPECT_EQ(gen::CloudSample::cellReach(1e308, 1e-300), gen::CloudSample::kFarCell);
    EXPECT_EQ(gen::CloudSample::cellReach(0.0, 0.0), 0);
    EXPECT_EQ(gen::CloudSample::cellReach(0.3, 0.25), 2);
}

TEST(CloudSample, AQueryPastItsCellBudgetStopsAndSaysSo)
{
    gen::CloudSample s;
    s.build(randomCloud(2000, 50.0, 4), 0.5);
    struct Case {
        const char* what;
        double cells;
        bool spent;
    };
    for (const Case& c : {Case{"a budget that fits", 1e9, false}, Case{"one too small", 1e4, true}}) {
        SCOPED_TRACE(c.what);
        // One budget is handed to both queries, so what the first uses is gone for the second, and
        // the flag is read after both.
        gen::CellBudget budget{c.cells};
        glm::dvec3 out;
        double t = -1.0;
        // Far from every point: the search goes out to its whole reach.
        s.nearest({0, 0, 500}, 1000.0, out, &budget);
        // This ray starts above the cloud and points away from it, so it can meet no point.
        s.rayHit({0, 0, 500}, {0, 0, 1}, 0.0, 1000.0, 20.0, t, &budget);
        EXPECT_EQ(budget.spent, c.spent);
        EXPECT_LE(budget.left, c.cells);
    }
}

TEST(CloudSample, EmptyRadiusTiesAndRayBounds)
{
    gen::CloudSample empty;
    // Queries must also work on a sample that was never built.
    EXPECT_EQ(empty.cellSize, 0.25);
    glm::dvec3 out;
    double t = 0;
    std::vector<glm::dvec3> list;
    EXPECT_FALSE(empty.nearest(glm::dvec3(0.0), 10.0, out));
    EXPECT_FALSE(empty.rayHit(glm::dvec3(0.0), glm::dvec3(0, 0, 1), 0, 10, 1, t));
    empty.gather(glm::dvec3(0.0), 10.0, list);
    EXPECT_TRUE(list.empty());
    gen::CloudSample none;
    none.build({}, 0.0);
    // An empty build leaves the bounds inverted, lo above hi, and a cell size of 0 is raised to
    // 0.001.
    EXPECT_EQ(none.lo, glm::dvec3(1e300));
    EXPECT_EQ(none.hi, glm::dvec3(-1e300));
    EXPECT_EQ(none.cellSize, 0.001);

    // Cell size 1 from lo = (0,0,0). Equal distances: the inner shell before the outer, the smaller dx first
    // within a shell, the smaller index within a cell.
    gen::CloudSample s;
    s.build({{0, 0, 0}, {1.5, 1.5, 1.0}, {1.5, 1.5, 2.0}, {2.5, 0.5, 0.5}, {4.5, 0.5, 0.5}, {6.25, 0.5, 0.5},
             {6.75, 0.5, 0.5}},
            1.0);
    struct Tie {
        glm::dvec3 query, expected;
    };
    // In the first case both points are 0.5 away, but z = 1.0 shares the query's cell and z = 2.0
    // is in the next. In the second, 2.5 and 4.5 are both 1 away in the same shell, and the lower
    // x comes first. In the third, 6.25 and 6.75 share a cell, so the earlier index wins.
    for (const Tie& c : {Tie{{1.5, 1.5, 1.5}, {1.5, 1.5, 1.0}}, Tie{{3.5, 0.5, 0.5}, {2.5, 0.5, 0.5}},
                         Tie{{6.5, 0.5, 0.5}, {6.25, 0.5, 0.5}}}) {
        ASSERT_TRUE(s.nearest(c.query, 2.0, out));
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_FALSE(s.nearest(glm::dvec3(3.5, 0.5, 0.5), 1.0, out));  // exactly at the radius
    s.gather(glm::dvec3(3.5, 0.5, 0.5), 1.0, list);
    EXPECT_EQ(list.size(), 2u);  // the gather's radius is included

    // A point behind the start, or at s = tMin, never counts; tMin past tMax + cell/2 gives nothing at once.
    EXPECT_TRUE(s.rayHit(glm::dvec3(0.5, 0.5, 0.5), glm::dvec3(2, 0, 0), 0.0, 10.0, 0.01, t));
    // The direction has length 2, yet t is the distance 2.5 - 0.5 = 2, not the multiple 1 of the
    // given vector.
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_TRUE(s.rayHit(glm::dvec3(5.0, 0.5, 0.5), glm::dvec3(1, 0, 0), 0.0, 10.0, 0.01, t));
    // The point at 4.5 is behind the start, so the first hit is 6.25 - 5.0 = 1.25.
    EXPECT_DOUBLE_EQ(t, 1.25);
    EXPECT_TRUE(s.rayHit(glm::dvec3(4.5, 0.5, 0.5), glm::dvec3(1, 0, 0), 0.0, 10.0, 0.01, t));
    // The point at 4.5 sits at s = 0 = tMin and is left out; the next is 6.25 - 4.5 = 1.75.
    EXPECT_DOUBLE_EQ(t, 1.75);
    EXPECT_FALSE(s.rayHit(glm::dvec3(0.5, 0.5, 0.5), glm::dvec3(1, 0, 0), 10.6, 10.0, 0.01, t));
}

}  // namespace
}  // namespace zelt
