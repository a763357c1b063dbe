// The Edge Finder's geometry: the plane fit and the occupancy grid, the outline tracers and the clean-up of
// chains, checked by cases and against scikit-image's marching squares and shapely's simplification and validity.
#include "vr/edge_grid.h"
#include "vr/edge_outline.h"
#include "vr/edge_simplify.h"

#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <sstream>

namespace zelt {
namespace {

// Nine significant digits are enough to carry a float through text and back unchanged, so the
// Python tools work on the same single-precision values as the code under test.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Draws points from the square of side 2 * outer and keeps those whose distance from the centre
// lies between inner and outer. With radii 1 and 2 the ring covers 3 pi / 16 of the square, about
// 59%, so 3000 points take some 5100 draws. The band needs a real width, or the loop would hardly
// ever find a point to keep.
std::vector<glm::vec2> ring(int count, float inner, float outer, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-outer, outer);
    std::vector<glm::vec2> out;
    while (int(out.size()) < count) {
        const glm::vec2 p(u(random), u(random));
        const float r = glm::length(p);
        if (r >= inner && r <= outer) out.push_back(p);
    }
    return out;
}

// The first point is the origin and j runs fastest, so 20 by 20 points at 0.1 span 0 to 1.9 on
// both axes.
std::vector<glm::vec2> gridPoints(int nx, int ny, float spacing)
{
    std::vector<glm::vec2> out;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) out.emplace_back(i * spacing, j * spacing);
    return out;
}

// A chain counts as closed when its last point repeats its first. The smallest closed outline is a
// triangle, three points and the repeat, hence at least 4; a shorter chain that returns to its
// start is only a line walked back.
int closedChains(const std::vector<PlaneChain>& chains)
{
    int closed = 0;
    for (const PlaneChain& c : chains) closed += c.size() >= 4 && glm::length(c.front() - c.back()) < 1e-6f;
    return closed;
}

TEST(VrEdgeGeometry, PreciseFitAndTheGridsBounds)
{
    const glm::vec3 normal = glm::normalize(glm::vec3(0.1f, -0.2f, 1.0f));
    const auto [u, v] = planeBasis(normal);
    EXPECT_NEAR(glm::dot(u, normal), 0, 1e-6);
    // The cross product equals the normal itself and not its opposite, so this also fixes the
    // handedness of the basis: u, v and normal form a right-handed set.
    EXPECT_NEAR(glm::length(glm::cross(u, v) - normal), 0, 1e-6);
    std::vector<glm::vec3> points;
    // The samples lie exactly on the plane apart from float rounding, 1.9 long and 1.8 wide, and
    // well away from the origin, so the fit has to subtract the centroid to come out right.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j) points.push_back(glm::vec3(5, 6, 7) + float(i) * 0.1f * u + float(j) * 0.2f * v);
    glm::vec3 centroid, fitted;
    ASSERT_TRUE(fitPlanePrecise(points, centroid, fitted));
    // A plane has two opposite normals and the fit may return either, so only the size of the dot
    // product is compared.
    EXPECT_NEAR(std::abs(glm::dot(fitted, normal)), 1.0, 1e-6);
    // Two points, like the four on one line below, leave the plane free to turn about that line,
    // so the fit must report failure instead of returning an arbitrary normal.
    EXPECT_FALSE(fitPlanePrecise({{0, 0, 0}, {1, 1, 1}}, centroid, fitted));
    EXPECT_FALSE(fitPlanePrecise({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, centroid, fitted)) << "collinear";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    OccupancyGrid grid;
    EXPECT_FALSE(buildOccupancyGrid({}, 0.1f, grid));
    EXPECT_FALSE(buildOccupancyGrid({{nan, 0}, {0, nan}}, 0.1f, grid)) << "deleted points are no points";
    // The 1000 wide extent would need 100,000 cells at 0.01. The cell grows to 1000 / 2000 = 0.5
    // instead, and the few cells above 2000 allowed below leave room for the last point and a
    // margin.
    ASSERT_TRUE(buildOccupancyGrid({{0, 0}, {nan, nan}, {1000, 3}}, 0.01f, grid));
    EXPECT_FLOAT_EQ(grid.cell, 0.5f) << "never more than about 2,000 cells a side";
    EXPECT_LE(grid.width, 2003);
    // The smallest coordinates land in column 1, row 1, not in 0, 0: an empty border is kept
    // around the points.
    EXPECT_TRUE(grid.occupied(1, 1));
    // Two real points mark two cells; the NaN point between them in the list marks none.
    EXPECT_EQ(std::count(grid.cells.begin(), grid.cells.end(), 1), 2);
}

TEST(VrEdgeGeometry, AlphaShapeCases)
{
    EXPECT_TRUE(alphaShapeEdges(gridPoints(20, 20, 0.1f), 0.05f).empty()) << "a shape size below the spacing";
    // The sides are 0.2 and twice about 0.316, all longer than 0.15.
    const AlphaShapeRaw pair = alphaShapeRawEdges({{0, 0}, {0.2f, 0}, {0.1f, 0.3f}}, 0.15f);
    EXPECT_TRUE(pair.edges.empty()) << "points farther apart than the shape size share no edge";
    // The first two points lie about 0.0014 apart and merge. The three left have sides of 0.1 and
    // about 0.094, below 0.2, so they form one triangle with three edges.
    const AlphaShapeRaw thinned = alphaShapeRawEdges({{0, 0}, {0.001f, 0.001f}, {0.1f, 0}, {0.05f, 0.08f}}, 0.2f);
    EXPECT_EQ(thinned.points.size(), 3u) << "points in one thinning square count as one";
    EXPECT_EQ(thinned.edges.size(), 3u);
    const AlphaShapeRaw far = alphaShapeRawEdges({{0, 0}, {0.1f, 0}, {0.05f, 0.08f}, {500, 500}, {500.1f, 500}}, 0.2f);
    EXPECT_EQ(far.edges.size(), 4u) << "a triangle and a pair 700 m apart: the squares are hashed, not tabled";

    std::vector<glm::vec2> annulus;  // circles 5 cm apart, points 5 cm apart on each
    // 21 circles with radii 1 to 2, from 125 points on the innermost to 251 on the outermost. The
    // shape size of 0.4 used below is far above the 0.05 spacing, so the band has no gaps, and far
    // below the hole's diameter of 2, so the hole stays open.
    for (int k = 0; k <= 20; ++k) {
        const float r = 1.0f + 0.05f * float(k);
        const int n = int(2 * M_PI * r / 0.05f);
        for (int i = 0; i < n; ++i)
            annulus.push_back(r * glm::vec2(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n)));
    }
    EXPECT_EQ(closedChains(chainSegments(alphaShapeEdges(annulus, 0.4f))), 2) << "the outline and the hole";
    OccupancyGrid grid;
    ASSERT_TRUE(buildOccupancyGrid(annulus, 0.1f, grid));
    std::vector<glm::vec2> boundary, hull;
    // Collects the centres of occupied cells that have an empty neighbour left, right, below or
    // above. This gives both rims of the annulus, so the hull has to pick the outer one by itself.
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c)
            if (grid.occupied(c, r) && (!grid.occupied(c - 1, r) || !grid.occupied(c + 1, r) ||
                                        !grid.occupied(c, r - 1) || !grid.occupied(c, r + 1)))
                boundary.emplace_back((c + 0.5f) * grid.cell + grid.originU, (r + 0.5f) * grid.cell + grid.originV);
    ASSERT_TRUE(concaveHullKnn(boundary, 9, hull));
    // The rims lie at about 1 and 2, so 1.5 is halfway: a hull that jumps across to the inner rim
    // fails here.
    for (const glm::vec2& p : hull) EXPECT_GT(glm::length(p), 1.5f) << "the hull follows only the outer rim";
    // Nine neighbours are asked for where only two others exist, and the hull must still be made.
    // Its size of 3 also shows that a hull does not repeat its first point, unlike a closed chain.
    ASSERT_TRUE(concaveHullKnn({{0, 0}, {1, 0}, {0, 1}}, 9, hull));
    EXPECT_EQ(hull.size(), 3u);
    EXPECT_FALSE(concaveHullKnn({{0, 0}, {1, 0}, {1, 1e-7f}}, 9, hull)) << "two points left after the duplicates";
}

TEST(VrEdgeGeometry, ChainsStartAtOpenEndsAndClosedOnesRepeatTheirFirstPoint)
{
    // The segments point in mixed directions, so joining must match shared ends whichever way each
    // one is written. The first chain begins at (2, 0), an end used by one segment, although (1,
    // 0) is listed first.
    const std::vector<PlaneSegment> segments = {
        {{1, 0}, {2, 0}}, {{1, 0}, {0, 0}},  // an open chain whose first listed segment is in its middle
        {{5, 5}, {6, 5}}, {{6, 6}, {6, 5}}, {{6, 6}, {5, 5}}};
    const std::vector<PlaneChain> chains = chainSegments(segments);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0], (PlaneChain{{2, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(chains[1], (PlaneChain{{5, 5}, {6, 5}, {6, 6}, {5, 5}}));
}

// One chain, written in axis-aligned form, with the result wanted from snapping and the angle by
// which the whole case is turned before the call.
struct SnapCase {
    const char* name;
    PlaneChain chain;
    PlaneChain expected;  // before turning; empty: unchanged
    float turnDegrees;
};

// Turns a point about the origin, counterclockwise for positive degrees; calling it again with the
// negated angle undoes the turn.
glm::vec2 turned(const glm::vec2& p, float degrees)
{
    const float a = glm::radians(degrees);
    return {std::cos(a) * p.x - std::sin(a) * p.y, std::sin(a) * p.x + std::cos(a) * p.y};
}

TEST(VrEdgeGeometry, RightAngleSnapCases)
{
    // A snapped wall settles at the mean of its ends: in the first case the right wall runs from x
    // = 4 to 4.01 and ends at 4.005. The chamfer is only 0.07 long, so its neighbours x = 4 and y
    // = 3 are extended to meet at (4, 3). The diagonal that stays is 2.83 long. In the open chain
    // the two nearly level segments merge at y = 1.02 while the end points (0, 0) and (3, 2) do
    // not move. Closed results start at the second corner of the input.
    const std::vector<SnapCase> cases = {
        {"walls 3 degrees off become an exact rectangle",
         {{0, 0}, {4, 0.02f}, {4.01f, 3}, {0.02f, 2.99f}, {0, 0}},
         {{4.005f, 0.01f}, {4.005f, 2.995f}, {0.01f, 2.995f}, {0.01f, 0.01f}, {4.005f, 0.01f}}, 3},
        {"a short chamfer between two walls becomes a sharp corner",
         {{0, 0}, {4, 0}, {4, 2.95f}, {3.95f, 3}, {0, 3}, {0, 0}},
         {{4, 0}, {4, 3}, {0, 3}, {0, 0}, {4, 0}}, -10},
        {"a long diagonal wall stays",
         {{0, 0}, {4, 0}, {4, 1}, {2, 3}, {0, 3}, {0, 0}},
         {{4, 0}, {4, 1}, {2, 3}, {0, 3}, {0, 0}, {4, 0}}, 0},
        {"an open chain keeps its first and last run",
         {{0, 0}, {1, 1}, {2, 1.04f}, {3, 1}, {3, 2}},
         {{0, 0}, {1, 1.02f}, {3, 1.02f}, {3, 2}}, 0},
        {"one segment is left alone", {{0, 0}, {1, 0.1f}}, {}, 0},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneChain chain;
        // Turning the input shows that the right angles are taken from the chain's own main
        // direction and not from the coordinate axes.
        for (const glm::vec2& p : c.chain) chain.push_back(turned(p, c.turnDegrees));
        snapRightAngles(chain, 15, 0.1f);
        const PlaneChain& expected = c.expected.empty() ? c.chain : c.expected;
        ASSERT_EQ(chain.size(), expected.size());
        // Each result is turned back before comparing, so the expected points can stay
        // axis-aligned; the tolerance leaves room for float error from both rotations.
        for (std::size_t i = 0; i < chain.size(); ++i)
            EXPECT_LT(glm::length(turned(chain[i], -c.turnDegrees) - expected[i]), 2e-4f) << i;
    }
}

std::set<std::array<long, 4>> halfCellSegments(const std::vector<PlaneSegment>& segments, const OccupancyGrid& g)
{
    std::set<std::array<long, 4>> out;
    for (const PlaneSegment& s : segments) {
        const auto half = [&](const glm::vec2& p) {
            return std::array<long, 2>{std::lround(2 * (p.x - g.originU) / g.cell + 1),
                                       std::lround(2 * (p.y - g.originV) / g.cell + 1)};
        };
        std::array<long, 2> a = half(s.a), b = half(s.b);
        // The two tracers may walk a segment in opposite directions, so the smaller end is put
        // first.
        if (b < a) std::swap(a, b);
        out.insert({a[0], a[1], b[0], b[1]});
    }
    return out;
}

TEST(VrEdgeGeometry, MarchingSquaresEqualsScikitImagesContours)
{
    ZELT_REQUIRE_PYTHON("numpy, skimage.measure");
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    std::vector<glm::vec2> scattered;
    for (int i = 0; i < 300; ++i) scattered.emplace_back(u(random), u(random));
    // Scattered points leave ragged clusters and cells touching only at corners, the regular grid
    // has gaps between its points, and the ring has a hole.
    const std::vector<std::vector<glm::vec2>> sets = {scattered, gridPoints(12, 7, 0.2f), ring(3000, 1.0f, 2.0f, 3)};
    for (std::size_t k = 0; k < sets.size(); ++k) {
        SCOPED_TRACE(k);
        OccupancyGrid grid;
        ASSERT_TRUE(buildOccupancyGrid(sets[k], 0.1f, grid));
        std::string input = std::to_string(grid.height) + " " + std::to_string(grid.width) + "\n";
        for (int r = 0; r < grid.height; ++r) {
            for (int c = 0; c < grid.width; ++c) input += grid.occupied(c, r) ? '1' : '0';
            input += '\n';
        }
        std::string out;
        // The script pads the grid with zeros so that contours close at the border, and the level
        // 0.5 puts each crossing midway between a 0 and a 1. skimage returns row before column, so
        // the script swaps them to match x before y here.
        ASSERT_TRUE(test::runTool({test::kPython, "-c", R"(
import sys, numpy as np
from skimage import measure
rows = sys.stdin.read().split()
h, w = int(rows[0]), int(rows[1])
g = np.array([[int(ch) for ch in row] for row in rows[2:2 + h]], dtype=float)
seen = set()
for contour in measure.find_contours(np.pad(g, 1), 0.5):
    for a, b in zip(contour[:-1], contour[1:]):
        ka, kb = (round(a[1] * 2), round(a[0] * 2)), (round(b[1] * 2), round(b[0] * 2))
        if ka != kb: seen.add(tuple(sorted([ka, kb])))
for a, b in sorted(seen): print(a[0], a[1], b[0], b[1])
)"}, out, 120000, input)) << out;
        std::set<std::array<long, 4>> reference;
        std::istringstream lines(out);
        for (std::array<long, 4> s; lines >> s[0] >> s[1] >> s[2] >> s[3];) reference.insert(s);
        const auto ours = halfCellSegments(gridContourSegments(grid), grid);
        // Two empty sets would be equal, so an empty result has to fail separately.
        EXPECT_FALSE(ours.empty());
        EXPECT_TRUE(ours == reference) << ours.size() << " segments against " << reference.size();
    }
}

TEST(VrEdgeGeometry, DouglasPeuckerEqualsShapelysSimplifyAndHullsAreValidPolygons)
{
    ZELT_REQUIRE_PYTHON("shapely");
    std::mt19937 random(7);
    std::normal_distribution<float> step(0.0f, 0.3f);
    std::vector<std::pair<float, PlaneChain>> chains;
    for (int k = 0; k < 30; ++k) {
        PlaneChain chain{{0, 0}};
        // The chains grow from 6 points to 209. Each step moves at least 0.2 in x, so a chain
        // never crosses itself.
        for (int i = 0; i < 5 + 7 * k; ++i)
            chain.push_back(chain.back() + glm::vec2(0.2f + std::abs(step(random)), step(random)));
        // Tolerances cycle from 0.02 to 0.2 every ten chains, so each is tried at three different
        // lengths.
        chains.push_back({0.02f * float(k % 10 + 1), chain});
    }
    std::string input;
    for (const auto& [tolerance, chain] : chains) {
        input += number(tolerance);
        for (const glm::vec2& p : chain) input += " " + number(p.x) + " " + number(p.y);
        input += "\n";
    }
    std::string out;
    // On each line the first value is the tolerance and x and y alternate after it. With
    // preserve_topology=False shapely runs plain Douglas-Peucker, the same method as the code
    // under test.
    ASSERT_TRUE(test::runTool({test::kPython, "-c", R"(
import sys
from shapely.geometry import LineString
for line in sys.stdin.read().strip().split('\n'):
    v = [float(x) for x in line.split()]
    s = LineString(list(zip(v[1::2], v[2::2]))).simplify(v[0], preserve_topology=False)
    print(' '.join('%.9g %.9g' % c for c in s.coords))
)"}, out, 120000, input)) << out;
    std::istringstream lines(out);
    // The script prints one line per chain in input order, so chains and answers are read in step.
    for (const auto& [tolerance, chain] : chains) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream values(line);
        PlaneChain reference;
        for (float x, y; values >> x >> y;) reference.emplace_back(x, y);
        const PlaneChain ours = simplifyDouglasPeucker(chain, tolerance);
        ASSERT_EQ(ours.size(), reference.size()) << "tolerance " << tolerance;
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_LT(glm::length(ours[i] - reference[i]), 1e-6f);
    }

    std::mt19937 scatter(9);
    std::uniform_real_distribution<float> u(0.0f, 5.0f);
    std::vector<std::vector<glm::vec2>> sets;
    for (int k = 0; k < 5; ++k) {
        std::vector<glm::vec2> points;
        for (int i = 0; i < 40 + 60 * k; ++i) points.emplace_back(u(scatter), u(scatter));
        sets.push_back(points);
    }
    sets.push_back(gridPoints(15, 9, 0.1f));
    sets.push_back(ring(600, 1.0f, 2.0f, 4));
    std::string polygons;
    std::size_t made = 0;
    for (const std::vector<glm::vec2>& points : sets) {
        std::vector<glm::vec2> hull;
        // A refused hull sends no polygon to Python; the count below allows that for at most one
        // of the seven sets.
        if (!concaveHullKnn(points, 9, hull)) continue;
        ++made;
        for (const glm::vec2& p : hull) polygons += number(p.x) + " " + number(p.y) + " ";
        polygons += "\n";
    }
    EXPECT_GE(made, sets.size() - 1);
    // Polygon closes the ring itself, so the hull is sent without repeating its first point.
    // Spaces in the verdict become underscores so that each one reads back as a single word.
    ASSERT_TRUE(test::runTool({test::kPython, "-c", R"(
import sys
from shapely.geometry import Polygon
from shapely.validation import explain_validity
for line in sys.stdin.read().strip().split('\n'):
    v = [float(x) for x in line.split()]
    p = Polygon(list(zip(v[0::2], v[1::2])))
    print(explain_validity(p).replace(' ', '_'))
)"}, out, 120000, polygons)) << out;
    std::istringstream verdicts(out);
    for (std::string verdict; verdicts >> verdict;) EXPECT_EQ(verdict, "Valid_Geometry");
}

}  // namespace
}  // namespace zelt
