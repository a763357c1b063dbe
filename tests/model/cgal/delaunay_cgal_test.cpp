// delaunay2d against CGAL's Delaunay_triangulation_2 on random general-position point sets: the same set of
// triangles, every one counter-clockwise.
#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <gtest/gtest.h>

#include "model/delaunay2d.h"
#include "model/plane_predicates.h"

namespace zelt {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Cgal = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

using Key = std::array<std::uint32_t, 3>;

// Sorts the three corner indices, so a triangle compares equal whichever corner it starts from and
// whichever way it winds: (7, 2, 5) and (5, 2, 7) both become (2, 5, 7). The winding is lost here,
// so it has to be checked on the triangle as returned.
Key canonical(std::array<std::uint32_t, 3> t)
{
    std::sort(t.begin(), t.end());
    return t;
}

std::vector<Key> cgalTriangles(const PlanePoints& p)
{
    // Each point carries its index in p, because CGAL's range insertion is free to insert the
    // points in another order.
    std::vector<std::pair<Kernel::Point_2, std::uint32_t>> in;
    in.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) in.emplace_back(Kernel::Point_2(p[i].x, p[i].y), std::uint32_t(i));
    Cgal dt(in.begin(), in.end());
    std::vector<Key> out;
    // Finite faces only: the others join a hull edge to CGAL's infinite vertex and have no index
    // in p.
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
        out.push_back(canonical({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()}));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DelaunayAgainstCgal, RandomGeneralPositionSetsGiveTheSameCounterClockwiseTriangles)
{
    std::mt19937_64 rng(59);
    for (std::size_t n : {3u, 4u, 5u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u}) {
        std::uniform_real_distribution<double> d(-500.0, 500.0);
        PlanePoints p(n);
        for (auto& q : p) q = {d(rng), d(rng)};
        const TriangleList ours = delaunay2d(p);
        std::vector<Key> mine;
        mine.reserve(ours.size());
        std::size_t clockwise = 0;
        for (const auto& t : ours) {
            // The negated test counts a zero-area triangle as wrong too, not just a clockwise one.
            if (!(orient2d(p[t[0]], p[t[1]], p[t[2]]) > 0)) ++clockwise;
            mine.push_back(canonical(t));
        }
        // Both lists are sorted but keep duplicates, so a triangle returned twice fails the
        // comparison.
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(clockwise, 0u) << n << " points";
        EXPECT_TRUE(mine == cgalTriangles(p)) << n << " points: " << mine.size() << " triangles";
    }
}

TEST(DelaunayAgainstCgal, ClusteredAndGridLikeSetsMatchToo)
{
    // Coordinates on a fine lattice with jitter: many near-cocircular quads, still in general position.
    std::mt19937_64 rng(7);
    // Without the jitter the four corners of a lattice cell lie on one circle, either diagonal is
    // Delaunay, and two right answers could differ.
    std::uniform_real_distribution<double> jitter(-1e-7, 1e-7);
    PlanePoints p;
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 120; ++j) p.push_back({i * 0.25 + jitter(rng), j * 0.25 + jitter(rng)});
    // The shuffle must come before both triangulations, since the keys are indices into the
    // shuffled p.
    std::shuffle(p.begin(), p.end(), rng);
    std::vector<Key> mine;
    for (const auto& t : delaunay2d(p)) mine.push_back(canonical(t));
    std::sort(mine.begin(), mine.end());
    EXPECT_TRUE(mine == cgalTriangles(p));
}

}  // namespace
}  // namespace zelt
