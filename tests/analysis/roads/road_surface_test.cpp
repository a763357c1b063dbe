// The road points' area from the ROADS lines round the ROADS_INPUT lines, its holes where the edges leave an
// opening, and the points on its ground.
#include "analysis/roads/road_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zelt::roads {
namespace {

TEST(RoadSurface, TheAreaTheEdgesCloseRoundTheCentreLine)
{
    struct Case {
        const char* why;
        std::vector<Segment> edges;
        bool holes;
    };
    const Segment low{0, -4, 0, 100, -4, 0};
    const std::vector<Case> cases = {
        {"two whole edges", {low, {0, 4, 0, 100, 4, 0}}, false},
        {"a 4 m opening leaks", {low, {0, 4, 0, 48, 4, 0}, {52, 4, 0, 100, 4, 0}}, true},
        {"a 1.5 m opening is joined", {low, {0, 4, 0, 49.25, 4, 0}, {50.75, 4, 0, 100, 4, 0}}, false},
    };
    for (const Case& c : cases) {
        RoadArea area;
        std::vector<std::array<double, 2>> holes;
        std::string error;
        ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, c.edges, 18, 2, 1, area, &holes, &error)) << c.why << ": " << error;
        EXPECT_EQ(!holes.empty(), c.holes) << c.why;
        // 31 rows of cells strictly between the edges, the two rows the edges run in, over 100 m (and the caps).
        if (!c.holes) {
            EXPECT_NEAR(double(area.count) * 0.0625, 100 * 33 * 0.25, 5) << c.why;
        }
    }
    RoadArea area;
    std::string error;
    EXPECT_FALSE(roadAreaFromLines({}, {low}, 18, 2, 1, area, nullptr, &error));
    EXPECT_EQ(error, "no centre lines");
    EXPECT_FALSE(roadAreaFromLines({{0, -4, 0, 100, -4, 0}}, {low}, 18, 2, 1, area, nullptr, &error));
    EXPECT_EQ(error, "the centre lines lie on the edge lines");
}

// A centre line drawn along a median: the median's closed outline lies inside the road's area, so its ground is
// not road even though the centre line crosses it. A ring reaching out over an edge line is not surrounded by
// road and stays part of it.
TEST(RoadSurface, AnIslandTheCentreLineCrossesStaysOutOfTheArea)
{
    const auto inArea = [](const RoadArea& a, double x, double y) {
        return byteCellAt(a.cells, std::int32_t(std::floor(x / a.cell)), std::int32_t(std::floor(y / a.cell))) != 0;
    };
    const auto ring = [](double x0, double y0, double x1, double y1) {
        return std::vector<Segment>{{x0, y0, 0, x1, y0, 0}, {x1, y0, 0, x1, y1, 0}, {x1, y1, 0, x0, y1, 0}, {x0, y1, 0, x0, y0, 0}};
    };
    struct Case {
        const char* why;
        std::vector<Segment> island;
        bool middleIn;
    };
    const std::vector<Case> cases = {
        {"a median inside the road", ring(40, -1.3, 60, 1.3), false},
        {"a short island at the middle", ring(47, -1.5, 53, 1.5), false},
        {"a ring out over the upper edge", ring(40, -1.3, 60, 12), true},
    };
    for (const Case& c : cases) {
        std::vector<Segment> edges{{0, -8, 0, 100, -8, 0}, {0, 8, 0, 100, 8, 0}};
        edges.insert(edges.end(), c.island.begin(), c.island.end());
        RoadArea area;
        std::vector<std::array<double, 2>> holes;
        std::string error;
        ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, edges, 18, 2, 1, area, &holes, &error)) << c.why << ": " << error;
        EXPECT_EQ(inArea(area, 50.1, 0.1), c.middleIn) << c.why;
        EXPECT_TRUE(inArea(area, 50.1, -5)) << c.why << ": the carriageway beside it";
        EXPECT_TRUE(inArea(area, 5.1, 0.1)) << c.why << ": the road before it";
        EXPECT_TRUE(holes.empty()) << c.why;
    }
}

// Whether a loose edge end meets the cap across a free end, and whether a centre line ending near another one
// is a junction or a free end with a cap; a closed loop has no free end at all.
TEST(RoadSurface, CapsAcrossFreeEndsAndWhatTheyJoin)
{
    const auto inArea = [](const RoadArea& a, double x, double y) {
        return byteCellAt(a.cells, std::int32_t(std::floor(x / a.cell)), std::int32_t(std::floor(y / a.cell))) != 0;
    };
    struct Case {
        const char* why;
        std::vector<Segment> centre, edges;
        bool holes;
        std::array<double, 2> probe;  // a place off the centre lines whose cell is in the area or not
        bool probeIn;
    };
    const std::vector<Case> cases = {
        // The lower edge starts 3 m from the cap across the start at x = 0: its loose end is joined to the cap.
        {"a loose end 3 m from a cap", {{0, 0, 0, 100, 0, 0}}, {{3, -4, 0, 100, -4, 0}, {0, 4, 0, 100, 4, 0}}, false, {50, -3}, true},
        // 6 m from it: the gap stays open and the area runs out through it to the search width.
        {"a loose end 6 m from a cap", {{0, 0, 0, 100, 0, 0}}, {{6, -4, 0, 100, -4, 0}, {0, 4, 0, 100, 4, 0}}, true, {50, -10}, true},
        // Two centre lines in one line with a 0.8 m gap: a junction, no caps there, the gap is road.
        {"a centre line ending 0.8 m from another", {{0, 0, 0, 50, 0, 0}, {50.8, 0, 0, 100, 0, 0}},
         {{0, -4, 0, 100, -4, 0}, {0, 4, 0, 100, 4, 0}}, false, {50.4, 2}, true},
        // 1.2 m: both ends are free, each gets a cap, and nothing seeds the strip between the two caps.
        {"a centre line ending 1.2 m from another", {{0, 0, 0, 50, 0, 0}, {51.2, 0, 0, 100, 0, 0}},
         {{0, -4, 0, 100, -4, 0}, {0, 4, 0, 100, 4, 0}}, false, {50.6, 2}, false},
        // A closed square of centre lines between an outer and an inner square of edges: no cap cuts the ring.
        {"a loop", {{0, 0, 0, 40, 0, 0}, {40, 0, 0, 40, 40, 0}, {40, 40, 0, 0, 40, 0}, {0, 40, 0, 0, 0, 0}},
         {{-4, -4, 0, 44, -4, 0}, {44, -4, 0, 44, 44, 0}, {44, 44, 0, -4, 44, 0}, {-4, 44, 0, -4, -4, 0},
          {4, 4, 0, 36, 4, 0}, {36, 4, 0, 36, 36, 0}, {36, 36, 0, 4, 36, 0}, {4, 36, 0, 4, 4, 0}},
         false, {0.4, 0.4}, true},
    };
    for (const Case& c : cases) {
        RoadArea area;
        std::vector<std::array<double, 2>> holes;
        std::string error;
        ASSERT_TRUE(roadAreaFromLines(c.centre, c.edges, 18, 2, 1, area, &holes, &error)) << c.why << ": " << error;
        EXPECT_EQ(!holes.empty(), c.holes) << c.why;
        EXPECT_EQ(inArea(area, c.probe[0], c.probe[1]), c.probeIn) << c.why;
    }
    RoadArea ring;
    ASSERT_TRUE(roadAreaFromLines(cases.back().centre, cases.back().edges, 18, 2, 1, ring, nullptr, nullptr));
    EXPECT_NEAR(double(ring.count) * 0.0625, 48 * 48 - 32 * 32, 60) << "the whole ring, its edges' cells included";
}

// A 4 m opening in one edge: the area runs out through it along the road to the search width, and the holes
// list keeps one point per 20 m square of the places where it does.
TEST(RoadSurface, AnOpeningLeaksWithOneHolePerTwentyMetreSquare)
{
    RoadArea area;
    std::vector<std::array<double, 2>> holes;
    std::string error;
    ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, {{0, -4, 0, 100, -4, 0}, {0, 4, 0, 48, 4, 0}, {52, 4, 0, 100, 4, 0}},
                                  18, 2, 1, area, &holes, &error))
        << error;
    ASSERT_GT(holes.size(), 1u) << "the leak runs along the road past several squares";
    std::set<std::pair<long, long>> squares;
    for (const auto& h : holes) {
        EXPECT_GT(h[1], 4) << "on the open side, beyond the edge";
        EXPECT_TRUE(squares.insert({long(std::floor(h[0] / 20)), long(std::floor(h[1] / 20))}).second)
            << "a second hole in the square of " << h[0] << ", " << h[1];
    }
}

TEST(RoadSurface, OnlyPointsOnTheRoadsGroundAreFlagged)
{
    RoadArea area;
    std::string error;
    ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, {{0, -4, 0, 100, -4, 0}, {0, 4, 0, 100, 4, 0}}, 18, 2, 1, area,
                                  nullptr, &error))
        << error;
    std::vector<OctPoint> points;
    for (float x = 0.1f; x < 100; x += 0.2f)
        for (float y = -3.9f; y < 4; y += 0.2f) points.push_back({x, y, 5.0f});
    const std::size_t ground = points.size();
    points.push_back({50.05f, 0.05f, 5.3f});   // 0.3 m above: a car's bumper
    points.push_back({50.05f, 0.05f, 5.2f});   // 0.2 m above: still road
    points.push_back({50.05f, 0.05f, 4.4f});   // 0.6 m below
    points.push_back({50.05f, 9.05f, 0.0f});   // outside the area, however low
    std::vector<std::uint8_t> flags;
    roadSurfaceMask(area, points.data(), points.size(), 0.25f, 0.5f, flags);
    std::size_t onGround = 0;
    for (std::size_t i = 0; i < ground; ++i) onGround += flags[i];
    EXPECT_EQ(onGround, ground);
    EXPECT_EQ(flags[ground], 0);
    EXPECT_EQ(flags[ground + 1], 1);
    EXPECT_EQ(flags[ground + 2], 0);
    EXPECT_EQ(flags[ground + 3], 0);
}

// The edge lines run along the kerbs: a point under one, where that row stands a kerb's rise above the
// carriageway just inside, is on the kerb's top, even within the band the wider surface allows. At the
// carriageway's level, on a cross fall too, it is road, and so is one high point in a level row (noise).
TEST(RoadSurface, AKerbTopUnderTheEdgeLineIsNotRoad)
{
    struct Case {
        const char* why;
        float crossFall;  // rise per metre across the road
        float row;        // the edge row above the ground there
        float probe;      // one point of that row
        bool road;
    };
    const std::vector<Case> cases = {
        {"a kerb top 0.15 m up", 0, 0.15f, 0.15f, false},
        {"a kerb top on a 2 % cross fall", 0.02f, 0.15f, 0.15f, false},
        {"the carriageway's level", 0, 0, 0, true},
        {"a little above it", 0, 0, 0.06f, true},
        {"one high point in a level row", 0, 0, 0.15f, true},
        {"the carriageway's level on a 2 % cross fall", 0.02f, 0, 0, true},
    };
    RoadArea area;
    std::string error;
    ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, {{0, -4, 0, 100, -4, 0}, {0, 4.125, 0, 100, 4.125, 0}}, 18, 2, 1,
                                  area, nullptr, &error))
        << error;
    const float edgeY = 4.05f;  // in the cells the upper edge line runs in, on the road's side of it
    for (const Case& c : cases) {
        std::vector<OctPoint> points;
        for (float x = 0.1f; x < 100; x += 0.2f)
            for (float y = -3.9f; y < 4; y += 0.2f) points.push_back({x, y, 5.0f + c.crossFall * y});
        const std::size_t ground = points.size();
        for (float x = 0.1f; x < 100; x += 0.2f) points.push_back({x, edgeY, 5.0f + c.crossFall * edgeY + c.row});
        points.push_back({50.05f, edgeY, 5.0f + c.crossFall * edgeY + c.probe});
        std::vector<std::uint8_t> flags;
        roadSurfaceMask(area, points.data(), points.size(), 0.25f, 0.5f, flags);
        std::size_t onGround = 0;
        for (std::size_t i = 0; i < ground; ++i) onGround += flags[i];
        EXPECT_EQ(onGround, ground) << c.why << ": the low side's edge row is at the carriageway's level";
        EXPECT_EQ(flags.back(), c.road ? 1 : 0) << c.why;
    }
}

// A cell under an edge line straddles it: its points beyond the line are not road, those on the road's side
// are, along a line that runs through the cells' middle, along their boundary and across them at a slant. Where
// a kerb rises just beyond, the points before its foot are road though beyond the line: the edge was found at
// the last road sample's middle, short of the kerb.
TEST(RoadSurface, APointBeyondTheEdgeLineIsNotRoadThoughItsCellIsUnderIt)
{
    struct Case {
        const char* why;
        double y0, y1;  // the upper edge line from (0, y0) to (100, y1)
        bool kerb;      // a kerb 0.15 m high from 0.12 m beyond the line
    };
    const std::vector<Case> cases = {
        {"through the cells' middle", 4.125, 4.125, false},
        {"along the cells' boundary", 4.0, 4.0, false},
        {"at a slant", 4.0, 5.0, false},
        {"before a kerb", 4.125, 4.125, true},
        {"before a kerb, at a slant", 4.0, 5.0, true},
    };
    for (const Case& c : cases) {
        RoadArea area;
        std::string error;
        ASSERT_TRUE(roadAreaFromLines({{0, 0, 0, 100, 0, 0}}, {{0, -4, 0, 100, -4, 0}, {0, c.y0, 0, 100, c.y1, 0}}, 18, 2,
                                      1, area, nullptr, &error))
            << c.why << ": " << error;
        std::vector<OctPoint> points;
        for (float x = 0.1f; x < 100; x += 0.2f)
            for (float y = -3.9f; y < 4; y += 0.2f) points.push_back({x, y, 5.0f});
        if (c.kerb)
            for (float x = 0.1f; x < 100; x += 0.1f)
                for (double d = 0.12; d < 0.6; d += 0.1) points.push_back({x, float(c.y0 + (c.y1 - c.y0) * x / 100 + d), 5.15f});
        const std::size_t ground = points.size();
        for (double x = 2.05; x < 98; x += 0.5)
            for (double d : {-0.06, 0.06}) {
                const double y = c.y0 + (c.y1 - c.y0) * x / 100 + d;
                points.push_back({float(x), float(y), 5.0f});
            }
        std::vector<std::uint8_t> flags;
        roadSurfaceMask(area, points.data(), points.size(), 0.25f, 0.5f, flags);
        std::size_t inside = 0, beyond = 0, beyondInArea = 0;
        for (std::size_t i = ground; i < points.size(); i += 2) {
            inside += flags[i];
            beyond += flags[i + 1];
            const OctPoint& q = points[i + 1];
            beyondInArea += byteCellAt(area.cells, std::int32_t(std::floor(q.x / 0.25)), std::int32_t(std::floor(q.y / 0.25))) != 0;
        }
        const std::size_t probes = (points.size() - ground) / 2;
        EXPECT_EQ(inside, probes) << c.why << ": just inside the line is road";
        // (At a slant some of them lie in cells the line does not cross, outside the area.)
        ASSERT_GT(beyondInArea, probes / 2) << c.why;
        EXPECT_EQ(beyond, c.kerb ? beyondInArea : 0u) << c.why << ": just beyond the line";
    }
}

}  // namespace
}  // namespace zelt::roads
