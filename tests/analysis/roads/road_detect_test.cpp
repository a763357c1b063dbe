// Road detection end to end on streets generated in the test: a straight 7 m road between kerbs with a centre
// line ending freely, a tree trunk's hole, and the run's failures and cancel.
#include "analysis/roads/road_area.h"
#include "analysis/roads/road_detect.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace zelt::roads {
namespace {

std::vector<OctPoint> ground(const std::function<double(double, double)>& height, double x0 = -15, double x1 = 115)
{
    std::vector<OctPoint> points;
    for (double x = x0; x <= x1; x += 0.2)
        for (double y = -15; y <= 15; y += 0.2) {
            const double z = height(x, y);
            if (!std::isnan(z)) points.push_back({float(x), float(y), float(z)});
        }
    return points;
}

double kerbs(double, double y) { return std::abs(y) <= 3.5 ? 10.0 : 10.15; }

// The centre line on the road's middle, and as a user sketches it, in two pieces a little off the middle (so
// that the edges run partly along the cells' edges at the kerb's foot, with the kerb's cells beyond them): the
// edges lie at the road's height either way.
TEST(RoadDetect, AStraightRoadGivesTwoOpenLinesAlongItsKerbs)
{
    const std::vector<OctPoint> points = ground(kerbs);
    const std::vector<std::vector<Segment>> centres = {{{0, 0, 0, 100, 0, 0}}, {{0, 0.3, 0, 50, -0.2, 0}, {50, -0.2, 0, 100, 0.2, 0}}};
    for (const std::vector<Segment>& centre : centres) {
        const std::size_t off = centre.size() - 1;
        Result r;
        std::string error;
        Progress progress;
        ASSERT_TRUE(detect(centre, Params{}, nullptr, r, &progress, &error, points.data(), points.size())) << error;
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.roads, 1u);
        EXPECT_EQ(r.junctions, 0u);
        EXPECT_EQ(r.openEnds, 2u);
        ASSERT_EQ(r.lines.size(), 2u);
        for (const Polyline& line : r.lines) {
            double minX = 1e9, maxX = -1e9;
            for (const Point3& q : line) {
                // On the middle, within 0.15 m of the kerb; sketched, the outline steps along the cells' edges up
                // to a cell inside the kerb, and a little more where it bends in at the ends.
                const double within = off == 0 ? 0.15 : q.x > 5 && q.x < 95 ? 0.3 : 0.4;
                EXPECT_NEAR(std::abs(q.y), 3.5, within) << off << ": " << q.x << ", " << q.y << ": beside the kerb";
                EXPECT_NEAR(q.z, 10.0, 0.01) << off << ": " << q.x << ", " << q.y << ": on the road, not on the kerb";
                minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
            }
            EXPECT_NEAR(minX, 1.0, 0.6) << "the line stops short of the centre line's free start";
            EXPECT_NEAR(maxX, 99.0, 0.6);
        }
        EXPECT_NEAR(r.edgeLength, 2 * 98.0, 2.0);
        EXPECT_NEAR(r.areaM2, 100 * 6.85, 30) << "the stations from 0.5 m to 99.5 m, 7 m across less a little at the kerbs";
    }
}

TEST(RoadDetect, FailuresAndACancelDrawNothing)
{
    const std::vector<OctPoint> points = ground(kerbs);
    Result r;
    std::string error;
    struct Case {
        const char* why;
        std::vector<Segment> lines;
        std::vector<OctPoint> points;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"no lines", {}, points, "no centre lines"},
        {"a line of length 0", {{5, 5, 0, 5, 5, 0}}, points, "no centre lines"},
        {"1.5 m", {{0, 0, 0, 1.5, 0, 0}}, points, "the centre lines are too short"},
        {"over no points", {{500, 500, 0, 600, 500, 0}}, points, "the cloud has no points along the centre lines"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(detect(c.lines, Params{}, nullptr, r, nullptr, &error, c.points.data(), c.points.size())) << c.why;
        EXPECT_EQ(error, c.text) << c.why;
    }
    auto failing = [](const double*, const double*, std::vector<OctPoint>*, std::string* e) { return *e = "the disk is gone", false; };
    EXPECT_FALSE(detect({{0, 0, 0, 100, 0, 0}}, Params{}, failing, r, nullptr, &error, nullptr, 0));
    EXPECT_EQ(error, "reading the points: the disk is gone");
    Progress cancelled;
    cancelled.cancel = true;
    EXPECT_TRUE(detect({{0, 0, 0, 100, 0, 0}}, Params{}, nullptr, r, &cancelled, &error, points.data(), points.size()));
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.lines.empty());
}

TEST(RoadDetect, AnIslandBetweenTwoCarriagewaysKeepsItsOwnOutline)
{
    // A 40 x 4 m island of raised ground (2 m up, so the road ends there) between two carriageways of one wide
    // road, each with its own centre line.
    const std::vector<OctPoint> points = ground([](double x, double y) -> double {
        if (x > 40 && x < 80 && y > -2 && y < 2) return 12.0;
        return std::abs(y) <= 6 ? 10.0 : 10.15;
    });
    Params params;
    Result r;
    std::string error;
    ASSERT_TRUE(detect({{0, 4, 0, 100, 4, 0}, {0, -4, 0, 100, -4, 0}}, params, nullptr, r, nullptr, &error, points.data(),
                       points.size()))
        << error;
    EXPECT_EQ(r.roads, 2u);
    bool closed = false;
    for (const Polyline& line : r.lines) {
        const bool isClosed = line.front().x == line.back().x && line.front().y == line.back().y;
        if (!isClosed) continue;
        closed = true;
        double minX = 1e9, maxX = -1e9;
        for (const Point3& q : line) minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        // The edges turn in over the smoothing's window, so the outline sits inside the island's ends.
        EXPECT_GE(minX, 40 - 1.0);
        EXPECT_LE(maxX, 80 + 1.0);
        EXPECT_GT(maxX - minX, 28.0);
    }
    EXPECT_TRUE(closed) << "the island keeps its own closed outline";
}

// A median 2.6 m wide and 0.15 m high between two carriageways, with a palm's crown over it (no ground seen
// under it, the crown reaching 1.5 m over each carriageway) and a stretch of its kerb without any return: the
// median stays one island, its outline keeps to the kerbs under the crown and the carriageways stay road.
TEST(RoadDetect, AMedianUnderACrownStaysOneIslandAlongItsKerbs)
{
    const std::vector<OctPoint> points = ground([](double x, double y) -> double {
        if (std::abs(x - 50) < 2 && std::abs(y) < 2.8) return 18.0;
        if (std::abs(x - 35) < 1 && std::abs(y) > 0.8 && std::abs(y) < 1.3) return NAN;
        if (x > 20 && x < 80 && std::abs(y) < 1.3) return 10.15;
        return std::abs(y) <= 8.1 ? 10.0 : 10.15;
    });
    Result r;
    std::string error;
    ASSERT_TRUE(detect({{0, 4.7, 0, 100, 4.7, 0}, {0, -4.7, 0, 100, -4.7, 0}}, Params{}, nullptr, r, nullptr, &error,
                       points.data(), points.size()))
        << error;
    EXPECT_EQ(r.raisedKept, 1u) << "one island, not notched apart under the crown";
    int islands = 0;
    for (const Polyline& line : r.lines) {
        if (!(line.front().x == line.back().x && line.front().y == line.back().y)) continue;
        ++islands;
        double minX = 1e9, maxX = -1e9, widest = 0;
        for (const Point3& q : line) {
            minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
            if (std::abs(q.x - 50) < 4) widest = std::max(widest, std::abs(q.y));
        }
        EXPECT_LT(minX, 30.0);
        EXPECT_GT(maxX, 70.0);
        EXPECT_LT(widest, 1.8) << "under the crown the outline keeps to the kerb";
        EXPECT_GT(widest, 0.8) << "and does not cut into the median's middle";
    }
    EXPECT_EQ(islands, 1);
}

// Islands between two carriageways, from edges given directly: a kerb line 0.5 m wide and 80 m long is nowhere
// thick enough and is filled; a median 4 m wide is kept, 80 m long or only 10 m (40 m2). The bands meet beyond
// the island's ends, so the strip is enclosed.
TEST(RoadArea, ThinIslandsAreFilledAndThickOnesKept)
{
    struct Case {
        double gap, from, to;
        bool filled;
    };
    for (const Case& c : std::vector<Case>{{0.5, 10, 90, true}, {4.0, 10, 90, false}, {4.0, 45, 55, false}}) {
        CentreNetwork net;
        Result r;
        std::string error;
        ASSERT_TRUE(buildCentreNetwork({{0, 4, 0, 100, 4, 0}, {0, -4, 0, 100, -4, 0}}, Params{}, net, r, error)) << error;
        std::vector<ChainEdges> edges(2);
        for (std::size_t k = 0; k < 2; ++k)
            for (const Station& st : net.stations[k]) {
                const double inner = st.x < c.from || st.x > c.to ? 8.0 : 4.0 - c.gap / 2;
                // The first chain runs along y = 4 (its right side faces the other), the second along y = -4.
                (k == 0 ? edges[k].right : edges[k].left).push_back(inner);
                (k == 0 ? edges[k].left : edges[k].right).push_back(3.0);
            }
        HeightGrid grid;
        grid.originX = grid.originY = -64;
        ByteTileGrid area;
        ASSERT_TRUE(buildRoadArea(net, edges, grid, Params{}, area, r, nullptr));
        EXPECT_EQ(r.islandsFilled, c.filled ? 1u : 0u) << c.gap << " x " << c.to - c.from;
        EXPECT_EQ(byteCellAt(area, grid.cellX((c.from + c.to) / 2), grid.cellY(0)), c.filled ? 1 : 0) << c.gap << " x " << c.to - c.from;
    }
}

// The ground as the grid holds it, cell by cell: height(x, y) at each cell's centre, NaN for none.
void setGround(HeightGrid& grid, double x0, double x1, double y0, double y1, const std::function<double(double, double)>& height)
{
    for (std::int32_t cy = grid.cellY(y0); cy <= grid.cellY(y1); ++cy)
        for (std::int32_t cx = grid.cellX(x0); cx <= grid.cellX(x1); ++cx) {
            auto& tile = grid.tiles[tileKey(floorDiv(cx, kTile), floorDiv(cy, kTile))];
            if (!tile) tile = std::make_unique<HeightTile>(), tile->ground.assign(kTileCells, NAN);
            tile->ground[std::size_t(indexInTile(cx, cy))] =
                float(height(grid.originX + (cx + 0.5) * grid.cellSize, grid.originY + (cy + 0.5) * grid.cellSize));
        }
}

// A median 60 m long, 2.5 m wide and 0.15 m high on a road climbing 0.4 m per 100 m, its carriageways falling
// 2.5 % towards its kerbs: the sparse survey's gap fill leaves the row of cells on the kerb's face more than halfway up. The
// median is cut out, face and all, and the road reaches the kerb's foot.
TEST(RoadArea, AMedianOnAGradeIsCutOutToTheFootOfItsKerb)
{
    CentreNetwork net;
    Result r;
    std::string error;
    ASSERT_TRUE(buildCentreNetwork({{0, 0, 0, 100, 0, 0}}, Params{}, net, r, error)) << error;
    std::vector<ChainEdges> edges(1);
    edges[0].left.assign(net.stations[0].size(), 8.0);
    edges[0].right.assign(net.stations[0].size(), 8.0);
    HeightGrid grid;
    grid.originX = grid.originY = -64;
    const auto inMedian = [](double x, double y) { return x > 20 && x < 80 && std::abs(y) < 1.25; };
    setGround(grid, -2, 102, -10, 10, [&](double x, double y) {
        const double road = 10 + 0.004 * x + 0.025 * std::max(0.0, std::abs(y) - 1.25);
        if (inMedian(x, y)) return road + 0.15;
        const bool face = inMedian(x, 0) ? std::abs(y) < 1.5 : std::abs(y) < 1.25 && std::abs(x - 50) < 30.25;
        return face ? road + 0.09 : road;
    });
    ByteTileGrid area;
    ASSERT_TRUE(buildRoadArea(net, edges, grid, Params{}, area, r, nullptr));
    EXPECT_EQ(r.raisedKept, 1u) << "the median stands 0.15 m over the road beside it";
    for (double x : {25.0, 50.0, 75.0}) {
        for (double y : {-1.375, 0.0, 1.375})
            EXPECT_EQ(byteCellAt(area, grid.cellX(x), grid.cellY(y)), 0) << x << ", " << y << ": the median and its kerb's face";
        for (double y : {-1.625, 1.625})
            EXPECT_EQ(byteCellAt(area, grid.cellX(x), grid.cellY(y)), 1) << x << ", " << y << ": the road at the kerb's foot";
    }
}

// A T junction: the inner corners where the side road meets the main road are rounded to about 3 m.
TEST(RoadDetect, TheInnerCornersOfATAreRounded)
{
    const std::vector<OctPoint> points = ground([](double x, double y) -> double {
        return std::abs(y) <= 3.5 || (y >= 0 && std::abs(x - 50) <= 3.5) ? 10.0 : 10.15;
    });
    Result r;
    std::string error;
    ASSERT_TRUE(detect({{0, 0, 0, 50, 0, 0}, {50, 0, 0, 100, 0, 0}, {50, 0, 0, 50, 14, 0}}, Params{}, nullptr, r, nullptr,
                       &error, points.data(), points.size()))
        << error;
    EXPECT_EQ(r.junctions, 1u);
    EXPECT_EQ(r.openEnds, 3u);
    // The sharp inner corner would be where the edges meet, about 3.3 m out from both centre lines; a rounding of
    // radius 3 m passes (sqrt 2 - 1) * 3 = 1.24 m from it.
    for (double side : {-1.0, 1.0}) {
        const double cx = 50 + side * 3.3, cy = 3.3;
        double nearest = 1e9;
        for (const Polyline& line : r.lines)
            for (std::size_t i = 1; i < line.size(); ++i)
                nearest = std::min(nearest, pointSegmentDistance(cx, cy, line[i - 1], line[i]));
        EXPECT_GT(nearest, 0.7) << "side " << side << ": the corner is rounded, not sharp";
        EXPECT_LT(nearest, 1.9) << "side " << side << ": and by about 3 m";
    }
}

// A roundabout: a ring road round a centre 5 m across (filled as a small island first), raised by 0.3 m (cut out again) or 1.5 m (too high).
TEST(RoadDetect, ARoundaboutsRaisedCentreIsCutOutOnlyWhenItIsLow)
{
    for (const auto& [rise, kept] : std::vector<std::pair<double, std::uint64_t>>{{0.3, 1}, {1.5, 0}}) {
        std::vector<OctPoint> points;
        for (double x = -25; x <= 25; x += 0.2)
            for (double y = -25; y <= 25; y += 0.2) {
                const double r = std::hypot(x, y);
                const double z = r < 2.5 ? 10 + rise : r <= 13 ? 10.0 : 10.15;
                points.push_back({float(x), float(y), float(z)});
            }
        std::vector<Segment> ring;
        for (int k = 0; k < 48; ++k) {
            const double a0 = 2 * M_PI * k / 48, a1 = 2 * M_PI * (k + 1) / 48;
            ring.push_back({8 * std::cos(a0), 8 * std::sin(a0), 0, 8 * std::cos(a1), 8 * std::sin(a1), 0});
        }
        Result r;
        std::string error;
        ASSERT_TRUE(detect(ring, Params{}, nullptr, r, nullptr, &error, points.data(), points.size())) << error;
        EXPECT_EQ(r.openEnds, 0u) << "a ring has no free end";
        EXPECT_EQ(r.raisedKept, kept) << "a centre " << rise << " m up";
        for (const Polyline& line : r.lines)
            EXPECT_TRUE(line.front().x == line.back().x && line.front().y == line.back().y) << "closed outlines only";
    }
}

// The road area the outlines enclose, as shapely sees it: every outline a valid simple line, and their area against
// the road's truth polygon. A straight road (the open edges closed across its ends; the road goes on past the free
// ends of its centre line, where the edges stop 1 m short, so its truth is the road between the kerbs from 1 m to
// 99 m), one with a tree's 1 m2 trunk standing on it near the kerb (no hole round it, the edge not pulled in) and a
// roundabout (its rings as shell and hole).
TEST(RoadDetect, TheOutlinesEncloseTheTruthRoadAsShapelySeesIt)
{
    ZELT_REQUIRE_PYTHON("shapely");
    std::vector<OctPoint> trunk = ground(kerbs);
    for (double x = 50; x < 51; x += 0.1)
        for (double y = 2; y < 3; y += 0.1)
            for (double z = 10; z <= 13; z += 0.25) trunk.push_back({float(x), float(y), float(z)});
    std::vector<OctPoint> roundabout;
    for (double x = -25; x <= 25; x += 0.2)
        for (double y = -25; y <= 25; y += 0.2) {
            const double r = std::hypot(x, y);
            roundabout.push_back({float(x), float(y), float(r < 2.5 ? 10.3 : r <= 13 ? 10.0 : 10.15)});
        }
    std::vector<Segment> ring;
    for (int k = 0; k < 48; ++k) {
        const double a0 = 2 * M_PI * k / 48, a1 = 2 * M_PI * (k + 1) / 48;
        ring.push_back({8 * std::cos(a0), 8 * std::sin(a0), 0, 8 * std::cos(a1), 8 * std::sin(a1), 0});
    }
    struct Case {
        const char* name;
        std::vector<OctPoint> points;
        std::vector<Segment> centre;
        const char* truth;  // a shapely expression
        double minIou;
    };
    const std::vector<Case> cases = {
        {"straight", ground(kerbs), {{0, 0, 0, 100, 0, 0}}, "box(1, -3.5, 99, 3.5)", 0.95},
        {"trunk", trunk, {{0, 0, 0, 100, 0, 0}}, "box(1, -3.5, 99, 3.5)", 0.95},
        {"roundabout", roundabout, ring, "Point(0, 0).buffer(13, 256).difference(Point(0, 0).buffer(2.5, 256))", 0.95},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        Result r;
        std::string error;
        ASSERT_TRUE(detect(c.centre, Params{}, nullptr, r, nullptr, &error, c.points.data(), c.points.size())) << c.name << ": " << error;
        const auto rows = dir / (std::string(c.name) + ".txt");
        {
            std::ofstream out(rows);
            out.precision(10);
            for (const Polyline& line : r.lines) {
                for (const Point3& q : line) out << q.x << ' ' << q.y << ' ';
                out << '\n';
            }
        }
        // Open lines: the two edges of one road, joined across its ends; closed ones: the largest is the shell.
        const std::string script =
            "import sys\n"
            "from shapely.geometry import LineString, LinearRing, Point, Polygon, box\n"
            "lines = []\n"
            "for row in open(sys.argv[1]):\n"
            "    v = [float(t) for t in row.split()]\n"
            "    lines.append(list(zip(v[0::2], v[1::2])))\n"
            "valid = all(LineString(l).is_valid and LineString(l).is_simple for l in lines)\n"
            "open_lines = [l for l in lines if l[0] != l[-1]]\n"
            "rings = sorted((Polygon(l) for l in lines if l[0] == l[-1]), key=lambda p: -p.area)\n"
            "if open_lines:\n"
            "    a, b = open_lines\n"
            "    if Point(a[-1]).distance(Point(b[0])) > Point(a[-1]).distance(Point(b[-1])): b = b[::-1]\n"
            "    area = Polygon(a + b)\n"
            "else:\n"
            "    area = Polygon(rings[0].exterior.coords, [p.exterior.coords for p in rings[1:]])\n"
            "truth = " + std::string(c.truth) + "\n"
            "print(len(lines), len(open_lines), int(valid and area.is_valid), area.intersection(truth).area / area.union(truth).area)\n";
        std::string out;
        ASSERT_TRUE(test::runTool({test::kPython, "-c", script, rows.string()}, out)) << c.name << ": " << out;
        std::istringstream answer(out);
        int lines = 0, open = 0, valid = 0;
        double iou = 0;
        ASSERT_TRUE(answer >> lines >> open >> valid >> iou) << c.name << ": " << out;
        EXPECT_EQ(valid, 1) << c.name << ": every outline and the area are valid";
        EXPECT_EQ(lines, 2) << c.name << ": two edges, or a ring round a ring; no hole round the trunk";
        EXPECT_GE(iou, c.minIou) << c.name;
        testing::Test::RecordProperty(std::string("iou_") + c.name, std::to_string(iou));
        if (c.points.size() == trunk.size())
            for (const Polyline& line : r.lines)
                for (const Point3& q : line)
                    if (q.y > 0 && q.x > 49 && q.x < 52) {
                        EXPECT_GT(q.y, 3.0) << "the edge passes the trunk at the kerb: " << q.x;
                    }
    }
}

}  // namespace
}  // namespace zelt::roads

namespace zelt::roads {
namespace {

// A side road drawn to end 1.2 m short of the main road's centre line (too far to join it, so its end is free):
// the outline is cut open across the side road's end, which lies inside the main road, and the main road's far
// kerb runs on unbroken past the side road.
TEST(RoadDetect, ASideRoadEndingShortOfTheMainRoadLeavesItsFarKerbWhole)
{
    const auto tee = [](double x, double y) { return std::abs(y) <= 3.5 || (std::abs(x - 50) <= 3 && y >= 0) ? 10.0 : 10.15; };
    const std::vector<OctPoint> points = ground(tee);
    Result r;
    std::string error;
    ASSERT_TRUE(detect({{0, 0, 0, 100, 0, 0}, {50, 14, 0, 50, 1.2, 0}}, Params{}, nullptr, r, nullptr, &error, points.data(),
                       points.size()))
        << error;
    // Along the far kerb, every metre from x 40 to 60 lies on a line of the outline.
    for (double x = 40; x <= 60; x += 1) {
        bool onLine = false;
        for (const Polyline& line : r.lines)
            for (std::size_t i = 1; i < line.size() && !onLine; ++i)
                onLine = pointSegmentDistance(x, -3.5, line[i - 1], line[i]) < 0.3;
        EXPECT_TRUE(onLine) << "the far kerb at x " << x;
    }
}

}  // namespace
}  // namespace zelt::roads

namespace zelt::roads {
namespace {

// A ring road 160 m across between kerbs, drawn as one closed centre line: the ground inside the ring is too wide
// for the area's padding to close while the islands are judged, and is enclosed only once the corners are
// rounded. It is ground round the road, not a hole to fill: the road's area is the ring, with an inner outline.
TEST(RoadDetect, TheGroundInsideAWideRingRoadStaysOutOfTheRoad)
{
    std::vector<OctPoint> points;
    for (double x = -90; x <= 90; x += 0.2)
        for (double y = -90; y <= 90; y += 0.2) {
            const double r = std::hypot(x, y);
            if (r > 74 && r < 86) points.push_back({float(x), float(y), std::abs(r - 80) <= 3 ? 10.0f : 10.15f});
        }
    std::vector<Segment> ring;
    for (int k = 0; k < 72; ++k) {
        const double a0 = k * 2 * M_PI / 72, a1 = (k + 1) * 2 * M_PI / 72;
        ring.push_back({80 * std::cos(a0), 80 * std::sin(a0), 0, 80 * std::cos(a1), 80 * std::sin(a1), 0});
    }
    Result r;
    std::string error;
    ASSERT_TRUE(detect(ring, Params{}, nullptr, r, nullptr, &error, points.data(), points.size())) << error;
    EXPECT_NEAR(r.areaM2, 2 * M_PI * 80 * 6, 600) << "the ring, not the disc inside it";
    std::size_t inner = 0;
    for (const Polyline& line : r.lines)
        for (const Point3& q : line) inner += std::abs(std::hypot(q.x, q.y) - 77) < 0.5;
    EXPECT_GT(inner, 20u) << "an outline along the inner kerb";
}

}  // namespace
}  // namespace zelt::roads
