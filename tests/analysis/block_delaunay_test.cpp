// A block triangulated from the points near it gives the contour engine the same lines and statistics as the
// block triangulated over all it read, on point sets where the triangles over the block would differ if the
// smaller box were taken unchecked (circles that reach past it, a hull that the points left out would change),
// and on dense points where the smaller box is taken; and the smaller box's triangles themselves, given only where
// those over the block are the triangles of all the points.
#include "all_points_source.h"
#include "analysis/block_delaunay.h"
#include "analysis/contour_engine.h"
#include "cloud/loaded_octree.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace zelt {
namespace {

struct PointSetCase {
    const char* name;
    std::vector<std::array<double, 2>> points;
};

// Off the node by up to 0.3 on each axis, from the node alone.
double offset(int i, int j, int axis)
{
    const std::uint32_t h = std::uint32_t(i) * 73856093u ^ std::uint32_t(j) * 19349663u ^ std::uint32_t(axis) * 83492791u;
    return (double(h % 10007) / 10007 - 0.5) * 0.6;
}

// The nodes of a side x side lattice of this step, off their places, that `keep` takes.
std::vector<std::array<double, 2>> lattice(int side, double step, const std::function<bool(double, double)>& keep)
{
    std::vector<std::array<double, 2>> out;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double x = (i + offset(i, j, 0)) * step, y = (j + offset(i, j, 1)) * step;
            if (keep(x, y)) out.push_back({x, y});
        }
    return out;
}

TEST(ContourNearBlockBox, TheLinesAreThoseOfTheWholeReadBox)
{
    const PointSetCase cases[] = {
        // Sparse points: circles of 15-35 m round the blocks reach past their nearer boxes.
        {"sparse", lattice(40, 25, [](double, double) { return true; })},
        // Dense points in strips 60 m apart: the triangles across the gaps join points the nearer boxes leave out,
        // and the hull of what is left bends where the points left out would straighten it.
        {"strips", lattice(300, 1, [](double x, double) { return std::fmod(x, 60) < 12; })},
        // Dense points: here the nearer boxes are taken, and give the same lines.
        {"dense", lattice(300, 1, [](double, double) { return true; })},
    };
    for (const PointSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto cloud = std::make_shared<LoadedOctree>();
        for (const auto& [x, y] : c.points) {
            cloud->points.push_back({float(x), float(y), float(20 + 6 * std::sin(x / 37) * std::cos(y / 23)), 0, 0, 0, 255});
            cloud->classes.push_back(2);
        }
        const AllPointsSource source(cloud);
        ASSERT_TRUE(source.ok);
        hgrid::ContourParams p;
        p.minor = 0.5;
        p.spacing = 1;
        p.smoothPasses = 0;
        p.thin = 0;
        p.maxEdge = 0;
        p.maxCircumradius = 50;
        p.blockSize = 60;
        p.margin = 60;
        std::vector<hgrid::ContourPoly> lines[2];
        hgrid::ContourStats stats[2];
        for (int near = 0; near < 2; ++near) {
            std::string error;
            ASSERT_TRUE(hgrid::makeContourLines(p, source.lo, source.hi, source.reader, source.test, nullptr, {}, lines[near], stats[near], &error,
                                                hgrid::kMaxContourPieces, true, near == 1))
                << error;
        }
        EXPECT_GT(stats[0].triangles, 100u);
        EXPECT_EQ(stats[1].triangles, stats[0].triangles);
        EXPECT_EQ(stats[1].edgeTriangles, stats[0].edgeTriangles);
        EXPECT_EQ(stats[1].pieces, stats[0].pieces);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(stats[1].gapLength), std::bit_cast<std::uint64_t>(stats[0].gapLength));
        EXPECT_EQ(lines[1].size(), lines[0].size());
        for (std::size_t k = 0; k < std::min(lines[0].size(), lines[1].size()); ++k) {
            EXPECT_EQ(lines[1][k].points, lines[0][k].points) << "line " << k;
            EXPECT_EQ(lines[1][k].closed, lines[0][k].closed);
        }
    }
}

// The triangles whose centroids lie in the block, as sorted triples of indices into `points`.
std::set<std::array<std::uint32_t, 3>> trianglesInBlock(const PlanePoints& points, const TriangleList& triangles,
                                                        const std::vector<std::uint32_t>* kept, const double* block)
{
    std::set<std::array<std::uint32_t, 3>> out;
    for (const auto& t : triangles) {
        std::array<std::uint32_t, 3> of = kept ? std::array<std::uint32_t, 3>{(*kept)[t[0]], (*kept)[t[1]], (*kept)[t[2]]} : t;
        std::sort(of.begin(), of.end());
        const double x = (points[of[0]].x + points[of[1]].x + points[of[2]].x) / 3;
        const double y = (points[of[0]].y + points[of[1]].y + points[of[2]].y) / 3;
        if (x >= block[0] && x < block[2] && y >= block[1] && y < block[3]) out.insert(of);
    }
    return out;
}

TEST(ContourNearBlockBox, GivesTheTrianglesOverTheBlockOnlyWhereTheyAreThoseOfAllThePoints)
{
    const struct {
        const char* name;
        PlanePoints points;
        bool taken;
    } cases[] = {
        // Nothing within the margin of the block but a point off its corner, outside the guarded zone: the kept
        // points' hull meets the zone nowhere, while a triangle of points left out lies over the block.
        {"the hull reaches the block only through points left out",
         {{-300, 200}, {-300, -300}, {200, -300}, {-20, -20}, {-30, 100}, {100, -30}},
         false},
        // A lattice over the read box: the block's own points are kept and the smaller box is taken.
        {"a lattice", [] {
             PlanePoints out;
             for (const auto& [x, y] : lattice(60, 4, [](double, double) { return true; })) out.push_back({x - 90, y - 90});
             return out;
         }(),
         true},
    };
    const hgrid::NearBlockBox box{{0, 0, 60, 60}, 16, 24, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> kept;
        TriangleList near;
        std::vector<std::int32_t> twins;
        const bool taken = hgrid::delaunayNearBlock(c.points, box, 1, 8, kept, near, twins);
        EXPECT_EQ(taken, c.taken);
        const auto all = trianglesInBlock(c.points, delaunay2d(c.points), nullptr, box.block);
        EXPECT_FALSE(all.empty());
        if (taken) EXPECT_EQ(trianglesInBlock(c.points, near, &kept, box.block), all);
    }
}

}  // namespace
}  // namespace zelt
