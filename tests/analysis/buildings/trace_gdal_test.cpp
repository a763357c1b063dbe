// Stages 0 and 1 against GDAL: the town's class-6 points marked and cleaned, traced into blocks by us and
// polygonised by GDAL from the same cells; the footprints (outlines less courtyards) agree, and the two run
// times are reported side by side.
#include "analysis/buildings/trace_blocks.h"

#include "support/outside_tools.h"
#include "support/town_cloud.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace zelt::buildings {
namespace {

// The block count and the overlap decide the result; the times are printed and recorded but held
// to no limit, as they change with the machine and its load.
TEST(TraceBlocksAgainstGdal, FootprintsAgreeWithPolygonizeOfTheSameCells)
{
    ZELT_REQUIRE_PYTHON("numpy, shapely, osgeo.gdal, osgeo.ogr");
    BuildingParams p;
    OccupancyGrid grid;
    // Floor, not a plain cast, keeps the cells on both sides of zero apart: with a 0.5 m cell, x =
    // -0.2 gives floor(-0.4) = -1, while a cast would give 0 and merge two cells.
    for (const test::TownPoint& t : test::townCloud(test::townBuildings(-30, -20)))
        if (t.cls == 6) grid.set(std::int32_t(std::floor(t.x / p.bldCell)), std::int32_t(std::floor(t.y / p.bldCell)));
    // Cleaning comes before both the clock and the export, so it does not count as tracing time
    // and GDAL gets the cleaned cells too.
    cleanOccupancy(grid, p);
    const auto start = std::chrono::steady_clock::now();
    BuildingStats stats;
    const std::vector<BuildingBlock> blocks = traceBlocks(grid, 0, 0, p, stats);
    const double ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(blocks.size(), 3u);

    // The cells as "x y" lines, then our polygons as WKT, one per line.
    std::ostringstream input;
    input.precision(17);
    const auto& keys = grid.keys();
    // A tile holds 64 rows of 64 bits, bit c standing for column c, and its key counts whole
    // tiles: key -1 with bit 63 set is cell -1 * 64 + 63 = -1.
    for (std::size_t t = 0; t < grid.tiles().size(); ++t)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (grid.tiles()[t][std::size_t(r)] >> c & 1) input << keys[t][0] * 64 + c << ' ' << keys[t][1] * 64 + r << '\n';
    input << "END\n";
    // WKT wants closed rings, so the first point is written again at the end; the ring must not be
    // empty.
    const auto ring = [&input](const Ring& points) {
        input << '(';
        for (const Point2& q : points) input << q[0] << ' ' << q[1] << ',';
        input << points[0][0] << ' ' << points[0][1] << ')';
    };
    for (const BuildingBlock& b : blocks) {
        input << "POLYGON(";
        ring(b.outer);
        // Rings after the first are holes in WKT, which takes the courtyards out of our area.
        for (const Ring& c : b.courtyards) input << ',', ring(c);
        input << ")\n";
    }
    // The raster keeps one empty cell on every side: cells 3 to 5 give x0 = 2 and w = 5. Its row
    // step is positive, so row 0 has the lowest y and nothing needs flipping. The band serves as
    // its own mask, which keeps the zero cells from becoming polygons. The time taken covers
    // building the raster and the layer, not the WKT export.
    const std::string script = R"(
import sys, time, numpy as np
from osgeo import gdal, ogr
from shapely import wkt
from shapely.ops import unary_union
lines = sys.stdin.read().split('\n')
end = lines.index('END')
cells = np.array([[int(v) for v in l.split()] for l in lines[:end]])
ours = unary_union([wkt.loads(l) for l in lines[end + 1:] if l.strip()])
x0, y0 = cells[:, 0].min() - 1, cells[:, 1].min() - 1
w, h = cells[:, 0].max() - x0 + 2, cells[:, 1].max() - y0 + 2
a = np.zeros((h, w), np.uint8)
a[cells[:, 1] - y0, cells[:, 0] - x0] = 1
cell = float(sys.argv[1])
t = time.perf_counter()
src = gdal.GetDriverByName('MEM').Create('', int(w), int(h), 1, gdal.GDT_Byte)
src.SetGeoTransform((x0 * cell, cell, 0, y0 * cell, 0, cell))
src.GetRasterBand(1).WriteArray(a)
store = ogr.GetDriverByName('Memory').CreateDataSource('m')  # kept: the layer lives in it
layer = store.CreateLayer('p')
layer.CreateField(ogr.FieldDefn('v', ogr.OFTInteger))
gdal.Polygonize(src.GetRasterBand(1), src.GetRasterBand(1), layer, 0)
seconds = time.perf_counter() - t
theirs = unary_union([wkt.loads(f.GetGeometryRef().ExportToWkt()) for f in layer])
print(ours.intersection(theirs).area / ours.union(theirs).area, seconds, ours.area, theirs.area)
)";
    std::string answer;
    ASSERT_TRUE(test::runTool({test::kPython, "-c", script, std::to_string(p.bldCell)}, answer, 120000, input.str())) << answer;
    double iou = 0, gdalSeconds = 0, ourArea = 0, theirArea = 0;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%lf %lf %lf %lf", &iou, &gdalSeconds, &ourArea, &theirArea), 4) << answer;
    EXPECT_GE(iou, 0.98) << answer;
    std::printf("footprint IoU %.6f (%.1f m2 ours, %.1f m2 GDAL); tracing %.4f s ours, %.4f s GDAL polygonize: ratio %.2f\n",
                iou, ourArea, theirArea, ourSeconds, gdalSeconds, gdalSeconds > 0 ? ourSeconds / gdalSeconds : 0.0);
    RecordProperty("iou", std::to_string(iou));
    RecordProperty("time_ratio", std::to_string(gdalSeconds > 0 ? ourSeconds / gdalSeconds : 0.0));
}

}  // namespace
}  // namespace zelt::buildings
