// The room plan on rooms generated in the test: a 5 x 4 x 2.6 m room turned 17 degrees, sampled every 1 cm with
// a little noise, with a door and a window in its walls; its floor, ceiling, main direction, walls, outline
// area, openings and summary, and the failures of rooms the engine cannot plan.
#include "analysis/rooms/room_plan.h"
#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

namespace zelt::roomplan {
namespace {

constexpr double kTurn = 17.0 * M_PI / 180.0;

struct Point {
    float x, y, z;
    std::int32_t normal;  // on the plane's up axis, -128 for none
};

// A rectangular room in its own frame (u along its length, v across), turned by kTurn into the plane's frame.
struct RoomScene {
    double halfU = 2.5, halfV = 2.0, floor = 0.005, ceiling = 2.605;
    double step = 0.01;
    double wallStep = 0;   // the walls' spacing up the wall, when not step
    bool normals = false;  // the points carry normals: up and down on floor and ceiling, level on the walls
    // Openings in the wall at v = +halfV: u from, u to, z from, z to.
    struct Hole {
        double u0, u1, z0, z1;
    };
    std::vector<Hole> holes;
    // More points, in the room's own frame (u, v, z above the floor), made after the room.
    std::function<void(RoomScene&, std::mt19937&)> extra;
    std::vector<Point> points;

    void put(double u, double v, double z, std::mt19937& rng, std::int32_t normal = 0)
    {
        std::uniform_real_distribution<double> noise(-0.002, 0.002);
        u += noise(rng), v += noise(rng), z += noise(rng);
        points.push_back({float(u * std::cos(kTurn) - v * std::sin(kTurn)), float(u * std::sin(kTurn) + v * std::cos(kTurn)), float(z),
                          normals ? normal : -128});
    }
    bool inHole(double u, double z) const
    {
        for (const Hole& h : holes)
            if (u > h.u0 && u < h.u1 && z > h.z0 && z < h.z1) return true;
        return false;
    }
    void make()
    {
        std::mt19937 rng(7);
        for (double u = -halfU; u <= halfU; u += step)
            for (double v = -halfV; v <= halfV; v += step) put(u, v, floor, rng, 127), put(u, v, ceiling, rng, -127);
        for (double z = floor; z <= ceiling; z += wallStep > 0 ? wallStep : step) {
            for (double u = -halfU; u <= halfU; u += step) {
                put(u, -halfV, z, rng);
                if (!inHole(u, z - floor)) put(u, halfV, z, rng);
            }
            for (double v = -halfV; v <= halfV; v += step) put(-halfU, v, z, rng), put(halfU, v, z, rng);
        }
        if (extra) extra(*this, rng);
    }
    PointFeed feed() const
    {
        return [this](const PointVisitor& visit) {
            for (const Point& p : points) visit(p.x, p.y, p.z, p.normal);
        };
    }
    // The truth corner nearest to a point of the plane's frame, and its distance.
    double cornerDistance(double x, double y) const
    {
        double best = 1e9;
        for (double su : {-1.0, 1.0})
            for (double sv : {-1.0, 1.0}) {
                const double u = su * halfU, v = sv * halfV;
                best = std::min(best, std::hypot(u * std::cos(kTurn) - v * std::sin(kTurn) - x,
                                                 u * std::sin(kTurn) + v * std::cos(kTurn) - y));
            }
        return best;
    }
};

TEST(RoomPlan, ATurnedRoomWithADoorAndAWindow)
{
    RoomScene room;
    room.holes = {{-1.6, -0.7, -1, 2.05}, {0.5, 1.7, 0.9, 2.1}};  // a 0.9 x 2.05 m door, a 1.2 m window on a 0.9 m sill
    room.make();
    Result r;
    std::string error;
    ASSERT_TRUE(compute(room.feed(), Params{}, r, &error)) << error;
    EXPECT_NEAR(r.floorHeight, room.floor, 0.01);
    EXPECT_NEAR(r.ceilingHeight, room.ceiling, 0.01);
    EXPECT_TRUE(r.ceilingMeasured);
    EXPECT_NEAR(r.dominantDirection, 17.0, 0.3);
    testing::Test::RecordProperty("dominant_direction", std::to_string(r.dominantDirection));
    ASSERT_EQ(r.outline.size(), 4u) << r.summary;
    for (const RoomSegment& s : r.outline) EXPECT_LT(room.cornerDistance(s.x0, s.y0), 0.02) << s.x0 << ", " << s.y0;
    EXPECT_NEAR(r.outlineArea, 20.0, 0.1);
    EXPECT_EQ(r.wallCount, 4);
    EXPECT_FALSE(r.reachedWindowEdge);

    ASSERT_EQ(r.openings.size(), 2u) << r.summary;
    const RoomOpening* door = nullptr;
    const RoomOpening* window = nullptr;
    for (const RoomOpening& o : r.openings) (o.kind == 1 ? window : door) = &o;
    ASSERT_TRUE(door && window) << r.summary;
    EXPECT_EQ(door->kind, 0);
    EXPECT_NEAR(door->end - door->start, 0.9, 0.06);
    EXPECT_NEAR(door->top, 2.05, 0.05);
    EXPECT_NEAR(window->end - window->start, 1.2, 0.06);
    EXPECT_NEAR(window->bottom, 0.9, 0.05);
    EXPECT_NEAR(window->top, 2.1, 0.05);
    EXPECT_EQ(r.doorLines.size(), 3u);
    EXPECT_EQ(r.windowLines.size(), 4u);
    EXPECT_EQ(r.wallLines.size(), 6u) << "the wall with the openings in three pieces";
    char expected[200];
    std::snprintf(expected, sizeof expected, "4 walls, 1 door, 1 window; floor %+.2f m, ceiling %.2f m; %.1f m2",
                  r.floorHeight, r.ceilingHeight, r.outlineArea);
    EXPECT_EQ(r.summary, expected);

    // A second run, in a project in feet: the same lines, and the summary names feet.
    Result again;
    Params inFeet;
    inFeet.lengths = {LengthUnit::usSurveyFoot};
    ASSERT_TRUE(compute(room.feed(), inFeet, again, &error));
    std::snprintf(expected, sizeof expected, "4 walls, 1 door, 1 window; floor %+.2f ft, ceiling %.2f ft; %.1f ft2",
                  r.floorHeight, r.ceilingHeight, r.outlineArea);
    EXPECT_EQ(again.summary, expected);
    ASSERT_EQ(again.wallLines.size(), r.wallLines.size());
    for (std::size_t i = 0; i < r.wallLines.size(); ++i) {
        EXPECT_EQ(again.wallLines[i].x0, r.wallLines[i].x0) << "two runs give the same lines";
        EXPECT_EQ(again.wallLines[i].y1, r.wallLines[i].y1);
    }

    // The outline as shapely sees it: a valid polygon, its area within 0.5 % of the room's and close on the truth.
    ZELT_REQUIRE_PYTHON("shapely");
    std::ostringstream corners;
    corners.precision(10);
    for (const RoomSegment& s : r.outline) corners << s.x0 << ' ' << s.y0 << ' ';
    const std::string script =
        "import sys, math\n"
        "from shapely.geometry import Polygon, box\n"
        "from shapely import affinity\n"
        "v = [float(t) for t in sys.argv[1].split()]\n"
        "plan = Polygon(list(zip(v[0::2], v[1::2])))\n"
        "truth = affinity.rotate(box(-2.5, -2, 2.5, 2), 17, origin=(0, 0))\n"
        "print(int(plan.is_valid), plan.area, plan.intersection(truth).area / plan.union(truth).area)\n";
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, "-c", script, corners.str()}, out)) << out;
    std::istringstream answer(out);
    int valid = 0;
    double area = 0, iou = 0;
    ASSERT_TRUE(answer >> valid >> area >> iou) << out;
    EXPECT_EQ(valid, 1) << out;
    EXPECT_NEAR(area, 20.0, 0.1) << out;
    EXPECT_GT(iou, 0.99) << out;
}

// Openings in the wall at v = +2 m, each scene giving the kinds it should find and the gaps vetoed.
TEST(RoomPlan, DoorsWindowsAndWhatIsNotOne)
{
    struct Case {
        const char* why;
        std::vector<RoomScene::Hole> holes;
        std::function<void(RoomScene&, std::mt19937&)> extra;
        std::vector<int> kinds;
        int vetoed;
    };
    // A door leaf behind the wall face, filling the door hole.
    auto leafAt = [](double depth) {
        return [depth](RoomScene& r, std::mt19937& rng) {
            for (double z = r.floor; z < r.floor + 2.05; z += r.step)
                for (double u = -1.6; u < -0.7; u += r.step) r.put(u, r.halfV + depth, z, rng);
        };
    };
    // A sofa (its front, top and ends) 0.1 m in front of the wall, across the gap.
    auto sofa = [](RoomScene& r, std::mt19937& rng) {
        const double v0 = r.halfV - 0.9, v1 = r.halfV - 0.1;
        for (double u = -1.8; u <= -0.5; u += r.step) {
            for (double z = r.floor + 0.05; z <= r.floor + 0.8; z += r.step) r.put(u, v0, z, rng);
            for (double v = v0; v <= v1; v += r.step) r.put(u, v, r.floor + 0.8, rng);
        }
    };
    const std::vector<Case> cases = {
        {"a door with a lintel and a window", {{-1.6, -0.7, -1, 2.05}, {0.5, 1.7, 0.9, 2.1}}, nullptr, {0, 1}, 0},
        {"a door up to the ceiling", {{-1.6, -0.7, -1, 9}}, nullptr, {2}, 0},
        {"a closed door set back 5 cm", {{-1.6, -0.7, -1, 2.05}}, leafAt(0.05), {3}, 0},
        {"a closed door set back 20 cm, behind the wall plane's tolerance", {{-1.6, -0.7, -1, 2.05}}, leafAt(0.2), {3}, 0},
        {"a sofa in front of a gap", {{-1.6, -0.7, -1, 2.05}}, sofa, {}, 1},
        {"a floor-level gap too wide for a door", {{-1.9, 0.8, -1, 2.05}}, nullptr, {}, 0},
    };
    for (const Case& c : cases) {
        RoomScene room;
        room.step = 0.015;
        room.holes = c.holes;
        room.extra = c.extra;
        room.make();
        Result r;
        std::string error;
        ASSERT_TRUE(compute(room.feed(), Params{}, r, &error)) << c.why << ": " << error;
        EXPECT_EQ(r.outline.size(), 4u) << c.why << ": " << r.summary;
        std::vector<int> kinds;
        for (const RoomOpening& o : r.openings) kinds.push_back(o.kind);
        std::sort(kinds.begin(), kinds.end());  // the outline may run either way round
        EXPECT_EQ(kinds, c.kinds) << c.why << ": " << r.summary;
        EXPECT_EQ(r.vetoedGaps, c.vetoed) << c.why << ": " << r.summary;
    }
}

// A room whose plan is a polygon of walls (the room's own frame, turned like the others), floor and ceiling
// inside, generated round the plane's origin at (ou, ov).
RoomScene polygonRoom(const std::vector<std::array<double, 2>>& corners, double ou, double ov)
{
    RoomScene room;
    room.points.clear();
    std::mt19937 rng(5);
    auto inside = [&](double u, double v) {
        bool in = false;
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
            if ((corners[i][1] > v) != (corners[j][1] > v) &&
                u < (corners[j][0] - corners[i][0]) * (v - corners[i][1]) / (corners[j][1] - corners[i][1]) + corners[i][0])
                in = !in;
        return in;
    };
    double u0 = 1e9, u1 = -1e9, v0 = 1e9, v1 = -1e9;
    for (const auto& c : corners) u0 = std::min(u0, c[0]), u1 = std::max(u1, c[0]), v0 = std::min(v0, c[1]), v1 = std::max(v1, c[1]);
    for (double u = u0; u <= u1; u += room.step)
        for (double v = v0; v <= v1; v += room.step)
            if (inside(u, v)) room.put(u - ou, v - ov, room.floor, rng), room.put(u - ou, v - ov, room.ceiling, rng);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % corners.size()];
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        for (double t = 0; t <= len; t += room.step)
            for (double z = room.floor; z <= room.ceiling; z += room.step)
                room.put(a[0] + (b[0] - a[0]) * t / len - ou, a[1] + (b[1] - a[1]) * t / len - ov, z, rng);
    }
    return room;
}

// An L-shaped room.
TEST(RoomPlan, AnLShapedRoomHasSixWalls)
{
    // The plane's origin in the wide part of the L: the room is generated round (-1.25, -1).
    RoomScene room = polygonRoom({{-2.5, -2}, {2.5, -2}, {2.5, 0}, {0, 0}, {0, 2}, {-2.5, 2}}, -1.25, -1);
    Result r;
    std::string error;
    ASSERT_TRUE(compute(room.feed(), Params{}, r, &error)) << error;
    EXPECT_EQ(r.outline.size(), 6u) << r.summary;
    EXPECT_NEAR(r.outlineArea, 15.0, 0.075) << r.summary;
    for (bool onWall : r.outlineOnWall) EXPECT_TRUE(onWall) << r.summary;
    EXPECT_EQ(r.summary.rfind("6 walls, 0 doors, 0 windows; ", 0), 0u) << r.summary;
}

// A wall with a 10 cm jog halfway: the two parallel wall lines stay two walls, joined by a jog edge that lies
// along no wall, and the outline follows the room's true shape.
TEST(RoomPlan, ATenCentimetreJogIsAJogEdgeBetweenTwoWalls)
{
    RoomScene room = polygonRoom({{-2.5, -2}, {2.5, -2}, {2.5, 2}, {0, 2}, {0, 2.1}, {-2.5, 2.1}}, 0, 0);
    Result r;
    std::string error;
    ASSERT_TRUE(compute(room.feed(), Params{}, r, &error)) << error;
    ASSERT_EQ(r.outline.size(), 6u) << r.summary;
    EXPECT_EQ(r.summary.rfind("6 walls (5 fitted, 1 jog), 0 doors, 0 windows; ", 0), 0u) << r.summary;
    EXPECT_NEAR(r.outlineArea, 20.25, 0.005 * 20.25) << r.summary;
    // Every edge along a wall lies on one of the room's five wall lines, within 2 cm.
    for (std::size_t i = 0; i < r.outline.size(); ++i) {
        if (!r.outlineOnWall[i]) continue;
        const RoomSegment& s = r.outline[i];
        for (const auto& [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}}) {
            const double u = x * std::cos(kTurn) + y * std::sin(kTurn), v = -x * std::sin(kTurn) + y * std::cos(kTurn);
            const double off = std::min({std::abs(std::abs(u) - 2.5), std::abs(v + 2), std::abs(v - 2.0), std::abs(v - 2.1)});
            EXPECT_LT(off, 0.02) << u << ", " << v << ": " << r.summary;
        }
    }
    int jogs = 0;
    for (std::size_t i = 0; i < r.outline.size(); ++i) {
        if (r.outlineOnWall[i]) continue;
        ++jogs;
        const RoomSegment& s = r.outline[i];
        // The jog steps across from one wall line to the other near u = 0 of the room's frame (the ends of the
        // walls' stretches of the border; the inner corner is rounded a little by the closing of the floor).
        const double u0 = s.x0 * std::cos(kTurn) + s.y0 * std::sin(kTurn), u1 = s.x1 * std::cos(kTurn) + s.y1 * std::sin(kTurn);
        const double v0 = -s.x0 * std::sin(kTurn) + s.y0 * std::cos(kTurn), v1 = -s.x1 * std::sin(kTurn) + s.y1 * std::cos(kTurn);
        EXPECT_NEAR(u0, 0, 0.2) << r.summary;
        EXPECT_NEAR(u1, 0, 0.2) << r.summary;
        EXPECT_NEAR(std::abs(v1 - v0), 0.1, 0.02) << r.summary;
    }
    EXPECT_EQ(jogs, 1) << r.summary;
}

// Walls scanned only every 25 cm up: too few heights in a cell's wall band to make it a wall by itself, but
// enough when the points' normals say the surface stands upright.
TEST(RoomPlan, ASparselyScannedRoomFindsItsWallsByTheirNormals)
{
    for (const bool normals : {false, true}) {
        RoomScene room;
        room.wallStep = 0.25;
        room.normals = normals;
        room.make();
        Result r;
        std::string error;
        const bool planned = compute(room.feed(), Params{}, r, &error);
        EXPECT_EQ(r.normalsSeen, normals);
        if (!normals) {
            EXPECT_FALSE(planned) << r.summary;
            EXPECT_EQ(error, "too few wall points around the room (is the ceiling in the scan?)");
            continue;
        }
        ASSERT_TRUE(planned) << error;
        EXPECT_EQ(r.outline.size(), 4u) << r.summary;
        EXPECT_NEAR(r.outlineArea, 20.0, 0.1) << r.summary;
        for (const RoomSegment& s : r.outline) EXPECT_LT(room.cornerDistance(s.x0, s.y0), 0.02) << s.x0 << ", " << s.y0;
    }
}

TEST(RoomPlan, RoomsItCannotPlanSaySo)
{
    Result r;
    std::string error;
    EXPECT_FALSE(compute([](const PointVisitor&) {}, Params{}, r, &error));
    EXPECT_EQ(error, "no floor under the plane's origin -- is the plane on a floor?");
    EXPECT_EQ(r.pointsSeen, 0u);

    // A floor and a ceiling 1.95 m above it, with the wall band starting at 1.2 m: too low a band.
    RoomScene low;
    low.ceiling = low.floor + 1.95;
    low.make();
    Params high;
    high.bandStart = 1.2f;
    EXPECT_FALSE(compute(low.feed(), high, r, &error));
    EXPECT_EQ(error, "the ceiling is too close to the floor for a room");
    EXPECT_GT(r.pointsSeen, 0u) << "what came before the failure stays";
    EXPECT_NEAR(r.ceilingHeight, low.ceiling, 0.01);

    // A floor and a ceiling with no walls: nothing bounds the room.
    RoomScene open;
    open.make();
    std::vector<Point> slabs;
    for (const Point& p : open.points)
        if (p.z < 0.05 || p.z > 2.55) slabs.push_back(p);
    open.points = slabs;
    EXPECT_FALSE(compute(open.feed(), Params{}, r, &error));
    EXPECT_EQ(error, "too few wall points around the room (is the ceiling in the scan?)");
}

}  // namespace
}  // namespace zelt::roomplan
