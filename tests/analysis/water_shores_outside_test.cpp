// The shore and island lines of a lake against their truth polygons, measured by shapely (python3): the water
// between them covers the truth's water (intersection over union), each line lies within a cell of its circle
// (Hausdorff), the shore runs counter-clockwise and the island clockwise.
#include "analysis/water_detect.h"
#include "platform/child_process.h"
#include "support/test_paths.h"
#include "water_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zelt {
namespace {

// Cell size of the raster and also the distance each line may stray: 160 cells of 0.5 m make an 80
// m square round the centre (40, 40), so the 15 m circle ends 25 m short of its edges.
constexpr double kCell = 0.5;

TEST(WaterShoresAgainstShapely, ALakeAndItsIslandMatchTheirCircles)
{
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    test::WaterRaster raster(kCell);
    for (int r = 0; r < 160; ++r)
        for (int c = 0; c < 160; ++c) {
            const double d = std::hypot((c + 0.5) * kCell - 40, (r + 0.5) * kCell - 40);
            const bool water = d < 15 && d > 5;
            raster.fill(c, r, c + 1, r + 1, water ? 10.0 : 10.5, water ? test::kWaterColour : test::kLandColour);
        }
    water::Params p;
    p.cell = float(kCell);
    water::Result result;
    std::string error;
    ASSERT_TRUE(water::detect(raster.sampleAt(60, 80, 10.0), raster.points.data(), raster.points.size(), p, &result,
                              &error, nullptr))
        << error;
    // The script keys its rings by label, so a second shore or island would silently replace the
    // first; the count has to be exact before the file is written.
    ASSERT_EQ(result.lines.size(), 2u);
    test::TempDir dir;
    const auto file = dir / "lines.txt";
    {
        // The block closes the stream, so the whole text is on disk before python3 opens it.
        std::ofstream out(file);
        for (const water::ShoreLine& l : result.lines) {
            out << (l.island ? "island" : "shore");
            for (const auto& v : l.points) out << ' ' << v[0] << ' ' << v[1];
            out << '\n';
        }
    }
    // buffer(r, 256) puts 256 chords on each quarter circle, so the 15 m truth departs from a real
    // circle by less than 0.1 mm, nothing beside the half-metre limit.
    const char* script = R"(
import sys
from shapely.geometry import LinearRing, LineString, Point, Polygon
rings = {}
for line in open(sys.argv[1]):
    words = line.split()
    xy = [float(v) for v in words[1:]]
    rings[words[0]] = LinearRing(list(zip(xy[0::2], xy[1::2])))
outer, island = Point(40, 40).buffer(15, 256), Point(40, 40).buffer(5, 256)
truth = outer.difference(island)
found = Polygon(rings['shore'].coords, [rings['island'].coords])
iou = found.intersection(truth).area / found.union(truth).area
def hausdorff(a, b):  # both ways over the vertices, to the other line
    return max(max(b.distance(Point(c)) for c in a.coords), max(a.distance(Point(c)) for c in b.coords))
# shapely's own Hausdorff distance, taken between the rings as open lines (closed rings give their diameter in
# shapely 1.8)
def shapely_hausdorff(a, b):
    return LineString(list(a.coords)).hausdorff_distance(LineString(list(b.coords)))
print(iou, hausdorff(rings['shore'], outer.exterior), hausdorff(rings['island'], island.exterior),
      int(rings['shore'].is_ccw), int(rings['island'].is_ccw),
      shapely_hausdorff(rings['shore'], outer.exterior), shapely_hausdorff(rings['island'], island.exterior))
)";
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", "-c", script, file.string()};
    run.timeoutMs = 120000;
    platform::ChildResult outcome;
    std::string why;
    ASSERT_TRUE(platform::runProcess(run, outcome, why)) << why;
    // runProcess only tells that the child ran; a failed import shows in its exit and error text.
    // This has to come before the general assertion, or a machine without shapely would fail
    // instead of skip.
    if (!outcome.succeeded() && outcome.errors.find("No module named 'shapely'") != std::string::npos)
        GTEST_SKIP() << "python3-shapely is not installed";
    ASSERT_TRUE(outcome.succeeded()) << outcome.output << outcome.errors;
    // Each start value fails its check below, so a number that was never read cannot pass.
    double iou = 0, shoreH = 1e9, islandH = 1e9, shoreShapely = 1e9, islandShapely = 1e9;
    int shoreCcw = -1, islandCcw = -1;
    ASSERT_EQ(std::sscanf(outcome.output.c_str(), "%lf %lf %lf %d %d %lf %lf", &iou, &shoreH, &islandH, &shoreCcw,
                          &islandCcw, &shoreShapely, &islandShapely),
              7)
        << outcome.output;
    EXPECT_LE(shoreShapely, kCell);
    EXPECT_LE(islandShapely, kCell);
    // The water's true area is pi * (225 - 25), about 628 m2. Both lines moved 0.25 m into the
    // water would lose 31 m2 and bring the ratio down to 0.95, so a steady offset is caught here
    // at half a cell, before the Hausdorff limits notice it.
    EXPECT_GE(iou, 0.95);
    EXPECT_LE(shoreH, kCell);
    EXPECT_LE(islandH, kCell);
    EXPECT_EQ(shoreCcw, 1) << "the shore runs counter-clockwise";
    EXPECT_EQ(islandCcw, 0) << "the island runs clockwise";
}

}  // namespace
}  // namespace zelt
