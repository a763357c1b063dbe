// The Edge Finder's alpha-shape edges against CGAL's 2D alpha shape in GENERAL mode (regular and singular
// edges) at alpha = r squared on the same thinned points; pairs with another point in the thin band between
// 0.999 r and r of one of their circles' centres (where the two emptiness rules may differ) are left out.
#include "vr/edge_outline.h"

#include <CGAL/Alpha_shape_2.h>
#include <CGAL/Alpha_shape_face_base_2.h>
#include <CGAL/Alpha_shape_vertex_base_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace zelt {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexInfo = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using Vertex = CGAL::Alpha_shape_vertex_base_2<Kernel, VertexInfo>;
using FaceBase = CGAL::Alpha_shape_face_base_2<Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<Vertex, FaceBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
using AlphaShape = CGAL::Alpha_shape_2<Delaunay>;
using Pair = std::pair<std::uint32_t, std::uint32_t>;

// An edge has no direction, so the smaller index goes first; otherwise 3-7 and 7-3 would count as
// different edges in the sets.
Pair ordered(std::uint32_t a, std::uint32_t b) { return a < b ? Pair{a, b} : Pair{b, a}; }

// Returns CGAL's edges as index pairs into points, the same numbering our own edges use, so the
// two sets can be compared directly.
std::set<Pair> cgalEdges(const std::vector<glm::vec2>& points, double r)
{
    std::vector<std::pair<Kernel::Point_2, std::uint32_t>> input;
    // Each point carries its index as vertex info, because the triangulation does not keep the
    // input order.
    for (std::uint32_t i = 0; i < points.size(); ++i) input.push_back({{points[i].x, points[i].y}, i});
    Delaunay triangulation;
    triangulation.insert(input.begin(), input.end());
    // CGAL measures alpha as a squared radius, hence r * r. The shape takes over the contents of
    // the triangulation, so that must not be used afterwards.
    AlphaShape shape(triangulation, r * r, AlphaShape::GENERAL);
    std::set<Pair> edges;
    for (auto e = shape.alpha_shape_edges_begin(); e != shape.alpha_shape_edges_end(); ++e) {
        // CGAL names an edge by a face and the index i of the vertex opposite to it, so the edge's
        // ends are the face's other two vertices, cw(i) and ccw(i).
        const auto face = e->first;
        const int i = e->second;
        edges.insert(ordered(face->vertex(face->cw(i))->info(), face->vertex(face->ccw(i))->info()));
    }
    return edges;
}

// Some other point lies near the rim of one of the pair's two circles of radius r, or the pair is 2 r apart.
bool nearTheBand(const std::vector<glm::vec2>& points, const Pair& pair, double r)
{
    const glm::dvec2 a(points[pair.first]), b(points[pair.second]);
    const glm::dvec2 d = b - a;
    const double d2 = glm::dot(d, d);
    // At a distance of 2 r the two circles become one and rounding decides whether the pair still
    // has a circle.
    if (std::abs(std::sqrt(d2) - 2 * r) < 1e-3 * r) return true;
    // No circle of radius r passes through points farther apart than this, so such a pair gets no
    // exception. It also keeps the root below from a negative argument.
    if (d2 >= 4 * r * r) return false;
    // The centres lie sqrt(r² - d²/4) from the midpoint. The extra division by d² makes up for the
    // perpendicular vector having length d: for r = 5 and d = 6, h = sqrt(16 / 36) = 0.667, and
    // 0.667 * 6 gives the offset 4.
    const double h = std::sqrt((r * r - d2 / 4) / d2);
    const glm::dvec2 mid = 0.5 * (a + b), offset = h * glm::dvec2(-d.y, d.x);
    for (const glm::dvec2& centre : {mid + offset, mid - offset})
        for (std::uint32_t k = 0; k < points.size(); ++k) {
            // The pair's own points lie on both circles, so they would put every pair in the band.
            if (k == pair.first || k == pair.second) continue;
            const double distance = glm::length(glm::dvec2(points[k]) - centre);
            // Slightly wider than the band from 0.999 r to r, which leaves room for rounding on
            // both sides.
            if (distance >= 0.998 * r && distance <= 1.001 * r) return true;
        }
    return false;
}

TEST(AlphaShapeAgainstCgal, RandomGridAndRingSetsGiveTheSameEdges)
{
    // The fixed seed gives the same points at each run, so a failing pair can be found again.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(0.0f, 2.0f), jitter(-0.002f, 0.002f);
    std::vector<glm::vec2> scattered, grid, ring;
    for (int i = 0; i < 1500; ++i) scattered.emplace_back(u(random), u(random));
    // The jitter keeps the four corners of a grid cell off one common circle, where the
    // triangulation would not be unique.
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j) grid.emplace_back(0.05f * i + jitter(random), 0.05f * j + jitter(random));
    // Draws from the square between -1 and 1 and keeps what falls between the radii 0.5 and 1, so
    // the shape has an inner border as well as an outer one.
    while (ring.size() < 2000) {
        const glm::vec2 p(u(random) - 1.0f, u(random) - 1.0f);
        if (glm::length(p) >= 0.5f && glm::length(p) <= 1.0f) ring.push_back(p);
    }
    struct Set {
        const char* name;
        std::vector<glm::vec2> points;
        float size;
    };
    for (const Set& set : {Set{"random", scattered, 0.2f}, Set{"grid", grid, 0.12f}, Set{"ring", ring, 0.15f}}) {
        SCOPED_TRACE(set.name);
        // The edges index raw.points, the thinned set, so CGAL must be given those and not
        // set.points.
        const AlphaShapeRaw raw = alphaShapeRawEdges(set.points, set.size);
        // Half the size, at least 0.001: 0.2 gives a radius of 0.1. It has to be the radius
        // alphaShapeRawEdges works with, or the two shapes differ.
        const double r = std::max(double(set.size) * 0.5, 0.001);
        std::set<Pair> ours;
        for (const auto& e : raw.edges) ours.insert(ordered(e[0], e[1]));
        const std::set<Pair> theirs = cgalEdges(raw.points, r);
        // Two empty sets would agree, so a fair number of edges is required first.
        EXPECT_GT(ours.size(), 50u);
        std::size_t excepted = 0;
        for (const Pair& p : ours)
            if (!theirs.count(p)) {
                if (nearTheBand(raw.points, p, r)) ++excepted;
                else ADD_FAILURE() << "ours only: " << p.first << "-" << p.second;
            }
        // The opposite direction is needed too, since the loop above cannot notice an edge we
        // failed to find.
        for (const Pair& p : theirs)
            if (!ours.count(p)) {
                if (nearTheBand(raw.points, p, r)) ++excepted;
                else ADD_FAILURE() << "CGAL only: " << p.first << "-" << p.second;
            }
        // Limits the exceptions to under a twentieth of our edges, so that the band cannot hide a
        // general disagreement: with 200 edges, at most 9 may be excepted.
        EXPECT_LT(excepted, ours.size() / 20) << "only a few pairs lie in the band";
    }
}

}  // namespace
}  // namespace zelt
