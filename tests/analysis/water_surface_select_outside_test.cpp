// The water surface and the selection of the points on the water against shapely (python3): the surface's
// triangles together cover the limits with the island as a hole, and the points selected are those shapely
// finds inside the same polygon within the height band.
#include "analysis/water_select.h"
#include "analysis/water_surface.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace zelt {
namespace {

using water::LimitSegment;
using Ring = std::vector<std::array<double, 2>>;

// Appends one segment per corner, the last running back to the first: 60 corners give 60 segments.
// The ring must not repeat its first corner at the end, since that would add a segment of no
// length, and the distance check in the selection test divides by the squared length.
void addRing(std::vector<LimitSegment>& out, const Ring& c, double z)
{
    for (std::size_t k = 0; k < c.size(); ++k)
        out.push_back({{{c[k][0], c[k][1], z}, {c[(k + 1) % c.size()][0], c[(k + 1) % c.size()][1], z}}});
}

std::string ringText(const Ring& r)
{
    std::ostringstream out;
    // 17 significant digits bring a double back unchanged. The stream's default of six would write
    // 5800017 as 5.80002e+06, three metres off.
    out << std::setprecision(17);
    for (const auto& p : r) out << ' ' << p[0] << ' ' << p[1];
    return out.str();
}

// An egg-shaped lake round (cx, cy) and a five-sided island in it.
void lakeAndIsland(double cx, double cy, Ring& lake, Ring& island)
{
    for (int k = 0; k < 60; ++k) {
        const double a = 2 * M_PI * k / 60;
        // The factor stretches the east end to cx + 28.75 and pulls the west end in to cx - 21.25;
        // y stays within 17 of cy. Corners are appended, so the lake must arrive empty, while the
        // island is replaced.
        lake.push_back({cx + 25 * std::cos(a) * (1 + 0.15 * std::cos(a)), cy + 17 * std::sin(a)});
    }
    island = {{cx + 3, cy - 2}, {cx + 8, cy - 3}, {cx + 10, cy + 2}, {cx + 6, cy + 6}, {cx + 2, cy + 3}};
}

// Runs the script over the file with python3; false (with the test skipped) when shapely is missing.
bool runShapely(const char* script, const std::filesystem::path& file, std::string& output)
{
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", "-c", script, file.string()};
    run.timeoutMs = 120000;
    platform::ChildResult outcome;
    std::string why;
    // EXPECT, because ASSERT returns without a value and cannot stand in a function returning
    // bool. GTEST_SKIP likewise would leave only this helper, so the caller does the skipping.
    EXPECT_TRUE(platform::runProcess(run, outcome, why)) << why;
    if (!outcome.succeeded() && outcome.errors.find("No module named 'shapely'") != std::string::npos) return false;
    EXPECT_TRUE(outcome.succeeded()) << outcome.output << outcome.errors;
    output = outcome.output;
    return true;
}

TEST(WaterSurfaceAgainstShapely, TheTrianglesCoverTheLimitsWithTheIslandAsAHole)
{
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    Ring lake, island;
    // Coordinates of map size: at 5800000 a float moves in steps of 0.5 m, so positions kept in
    // single precision would show in the areas.
    lakeAndIsland(500000, 5800000, lake, island);
    std::vector<LimitSegment> limits;
    addRing(limits, lake, 10.2);
    addRing(limits, island, 10.2);
    water::WaterMesh mesh;
    std::string error;
    ASSERT_TRUE(water::meshWaterSurface(limits, 0.5, 3000000, mesh, &error)) << error;
    test::TempDir dir;
    const auto file = dir / "surface.txt";
    {
        std::ofstream out(file);
        out << std::setprecision(17);
        out << "lake" << ringText(lake) << "\nisland" << ringText(island) << '\n';
        // The triangles are a flat list, three point indexes each, and the points a flat list of
        // x, y, z; hence 3 * index for x and one more for y.
        for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
            out << "t";
            for (int k = 0; k < 3; ++k)
                out << ' ' << mesh.points[3 * mesh.triangles[t + k]] << ' ' << mesh.points[3 * mesh.triangles[t + k] + 1];
            out << '\n';
        }
    }
    const char* script = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
rings, triangles = {}, []
for line in open(sys.argv[1]):
    words = line.split()
    xy = [float(v) for v in words[1:]]
    pts = list(zip(xy[0::2], xy[1::2]))
    if words[0] == 't':
        triangles.append(Polygon(pts))
    else:
        rings[words[0]] = pts
truth = Polygon(rings['lake'], [rings['island']])
union = unary_union(triangles)
print(truth.area, union.area, union.symmetric_difference(truth).area)
)";
    std::string output;
    if (!runShapely(script, file, output)) GTEST_SKIP() << "python3-shapely is not installed";
    double truth = 0, covered = 0, apart = 1e9;
    ASSERT_EQ(std::sscanf(output.c_str(), "%lf %lf %lf", &truth, &covered, &apart), 3) << output;
    EXPECT_NEAR(covered, truth, truth * 0.005);
    // Equal areas alone would pass a surface of the right size in the wrong place. The limit is
    // about 6.4 m2 of some 1286 m2, so filling in the 47 m2 island fails too.
    EXPECT_LE(apart, truth * 0.005) << "the triangles lie on the water, not beside it";
    EXPECT_NEAR(mesh.area, truth, truth * 0.005);
}

TEST(WaterSelectAgainstShapely, ThePointsSelectedAreThoseInsideTheLimitsWithinTheBand)
{
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    // The limits are in world coordinates and the points relative to this origin: the lake's
    // centre (1040, 2030) is (40, 30) to the points, and its level 110 is 10.
    const std::array<double, 3> origin{1000, 2000, 100};
    Ring lake, island;
    lakeAndIsland(1040, 2030, lake, island);
    std::vector<LimitSegment> lines;
    addRing(lines, lake, 110);
    addRing(lines, island, 110);
    // 20,000 points over the lake's box, relative to the cloud's origin, at heights round the water's level.
    std::vector<OctPoint> points;
    // A fixed seed gives the same points on every run. The unsigned product wraps by definition,
    // and the top 53 bits over 2^53 give a double from 0 up to but not including 1.
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    };
    // The band runs from 1.0 below the level to 0.3 above, so -1.5 and 0.5 fall outside and the
    // other four inside. No offset is nearer than 0.1 to an edge, so rounding the height to float
    // cannot change the answer; only the position can.
    const double offsets[] = {-1.5, -0.8, -0.2, 0.1, 0.2, 0.5};
    for (int i = 0; i < 20000; ++i) {
        OctPoint p;
        p.x = float(8 + 64 * next());
        p.y = float(10 + 40 * next());
        p.z = float(10 + offsets[i % 6]);
        points.push_back(p);
    }
    const float above = 0.3f, below = 1.0f;
    water::WaterSelection selection;
    std::string error;
    ASSERT_TRUE(water::selectWaterPoints(lines, {}, {}, origin, points, points.size(), above, below, selection, &error))
        << error;
    test::TempDir dir;
    const auto file = dir / "points.txt";
    {
        std::ofstream out(file);
        out << std::setprecision(17);
        out << "lake" << ringText(lake) << "\nisland" << ringText(island) << '\n';
        // Must follow the rings and precede the points: the script builds its polygon on reading
        // this line and tests each point as it comes.
        out << "band " << 110 - double(below) << ' ' << 110 + double(above) << '\n';
        for (const OctPoint& p : points)
            out << "p " << double(p.x) + origin[0] << ' ' << double(p.y) + origin[1] << ' ' << double(p.z) + origin[2] << '\n';
    }
    const char* script = R"(
import sys
from shapely.geometry import Point, Polygon
from shapely.prepared import prep
rings, inside, index, low, high = {}, [], 0, 0, 0
for line in open(sys.argv[1]):
    words = line.split()
    if words[0] == 'band':
        low, high = float(words[1]), float(words[2])
        water = prep(Polygon(rings['lake'], [rings['island']]))
    elif words[0] == 'p':
        x, y, z = (float(v) for v in words[1:])
        if low <= z <= high and water.contains(Point(x, y)):
            inside.append(index)
        index += 1
    else:
        xy = [float(v) for v in words[1:]]
        rings[words[0]] = list(zip(xy[0::2], xy[1::2]))
print(' '.join(str(i) for i in inside))
)";
    std::string output;
    if (!runShapely(script, file, output)) GTEST_SKIP() << "python3-shapely is not installed";
    std::vector<std::uint32_t> expected;
    std::istringstream in(output);
    for (std::uint32_t i; in >> i;) expected.push_back(i);
    // Keeps the comparison from passing on two empty or tiny sets.
    ASSERT_GT(expected.size(), 3000u) << "half the heights in the band, most of the box on the water";
    // The same sets, but for a point within a millimetre of a limit, which either side may count.
    std::vector<std::uint32_t> apart;
    // Needs both lists in ascending order. The script's is, since it numbers the points in file
    // order; the selection's has to be as well.
    std::set_symmetric_difference(selection.indices.begin(), selection.indices.end(), expected.begin(), expected.end(),
                                  std::back_inserter(apart));
    for (std::uint32_t i : apart) {
        const double x = double(points[i].x) + origin[0], y = double(points[i].y) + origin[1];
        double nearest = 1e30;
        for (const LimitSegment& l : lines) {
            const double dx = l[1][0] - l[0][0], dy = l[1][1] - l[0][1];
            // Position of the point's foot along the segment, held to 0..1 so that beyond an end
            // the distance is taken to that end and not to the line produced.
            const double t = std::clamp(((x - l[0][0]) * dx + (y - l[0][1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(x - l[0][0] - t * dx, y - l[0][1] - t * dy));
        }
        EXPECT_LT(nearest, 0.001) << "point " << i << " at " << x << ", " << y << " is counted differently";
    }
    EXPECT_LE(apart.size(), 3u);
}

}  // namespace
}  // namespace zelt
