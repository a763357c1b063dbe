// Random terraces through the roof stage: houses of random widths, heights and roofs in a row; the footprints cut
// out of the block are one per house, never overlap and together fill it, and every model meshes soundly.
#include "analysis/buildings/grid_occupancy.h"
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_stage.h"
#include "analysis/buildings/trace_blocks.h"
#include "mesh_judge.h"
#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace zelt::buildings {
namespace {

// Random rows of houses go from points through grid and blocks to the roof stage, and the models
// are meshed on the spot. The footprints are only written as WKT into one growing Python script,
// which runs once after the last round and prints one row of numbers per round for the final loop
// to judge. A single generator feeds everything, so an extra draw anywhere changes the rounds that
// follow.
std::string wkt(const Ring& ring)
{
    std::ostringstream s;
    s.precision(17);
    s << "POLYGON((";
    for (const Point2& p : ring) s << p[0] << " " << p[1] << ", ";
    s << ring[0][0] << " " << ring[0][1] << "))";
    return s.str();
}

TEST(RoofStageRandom, CutTerracesFillTheirBlockWithoutOverlap)
{
    ZELT_REQUIRE_PYTHON("shapely");
    // Without the judge the test still runs; only the mesh verdicts are left out.
    const bool judge = std::filesystem::exists(test::meshJudge());
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 0.03);
    std::ostringstream script;
    script << "from shapely import wkt\nfrom shapely.ops import unary_union\nbad = 0\n";
    for (int round = 0; round < 40; ++round) {
        // Two to six houses, as u stays below 1.
        const int houses = 2 + int(u(rng) * 5);
        const double depth = 8 + u(rng) * 6;
        std::vector<PointXYZ> points;
        double x = 0;
        for (int h = 0; h < houses; ++h) {
            // Every other house stands at least 1.2 m higher, so that each wall between two houses is a step;
            // the higher ones have gables half the time.
            const double w = 5 + u(rng) * 7, base = 5 + (h % 2) * 1.5 + u(rng) * 0.3;
            // The second draw happens only for odd h, so the kind of house decides how many
            // numbers are used up.
            const bool gable = h % 2 == 1 && u(rng) < 0.5;
            const double slope = 0.2 + u(rng) * 0.5;
            for (int k = 0; k < int(10 * w * depth); ++k) {
                const double px = x + u(rng) * w, py = u(rng) * depth;
                // The ridge runs along the row, so at a dividing wall the gable is at its base
                // height or above and the step does not vanish.
                const double z = gable ? base + slope * std::min(py, depth - py) : base;
                points.push_back({float(px + 3.1), float(py + 7.7), float(z + noise(rng))});
            }
            x += w;
        }
        BuildingParams params;
        OccupancyGrid grid;
        for (const PointXYZ& p : points)
            grid.set(std::int32_t(std::floor(p[0] / params.bldCell)), std::int32_t(std::floor(p[1] / params.bldCell)));
        cleanOccupancy(grid, params);
        BuildingStats stats;
        const std::vector<BuildingBlock> blocks = traceBlocks(grid, 0, 0, params, stats);
        // The houses touch, so they must trace as one block; that is why the full point list can
        // be passed on without picking the points near it.
        ASSERT_EQ(blocks.size(), 1u) << round;
        std::vector<Footprint> footprints, whole;
        std::vector<RoofLine> lines;
        std::vector<RoofModel> models;
        analyseBlockRoof(blocks[0], points, params, stats, footprints, lines, &models);
        // The uncut outline of the same block, against which the union of the cut footprints is
        // measured.
        outlineBlock(blocks[0], params, stats, whole);
        for (const RoofModel& m : models) {
            BuildingMesh mesh;
            ASSERT_TRUE(buildingToMesh(m, 0, mesh)) << round;
            // Rounds 0, 4, 8 and so on: 10 of the 40 are judged, while the meshing itself must
            // succeed in all of them.
            if (judge && round % 4 == 0) {
                const test::MeshVerdict v = test::judgeMesh(mesh);
                EXPECT_TRUE(v.closed && v.outward && !v.selfIntersecting) << round << " " << v.text;
            }
        }
        script << "got = [";
        for (const Footprint& f : footprints)
            if (!f.courtyard) script << "wkt.loads('" << wkt(f.points) << "'),";
        // got and block are assigned anew for each round, and the row printed at the end carries
        // the round number and the true number of houses.
        script << "]\nblock = wkt.loads('" << wkt(whole[0].points) << "')\n"
               << "over = sum(got[i].intersection(got[j]).area for i in range(len(got)) for j in range(i + 1, len(got)))\n"
               << "off = unary_union(got).symmetric_difference(block).area / block.area\n"
               << "print(" << round << ", len(got), " << houses << ", over, off)\n";
    }
    std::string out;
    ASSERT_TRUE(zelt::test::runTool({zelt::test::kPython, "-c", script.str()}, out)) << out;
    std::istringstream in(out);
    int round = 0, got = 0, houses = 0;
    double over = 0, off = 0;
    int exact = 0;
    while (in >> round >> got >> houses >> over >> off) {
        // over is the summed overlap in square metres, off the share of the block's area by which
        // the union misses or exceeds it. Both must hold even in a round with the wrong number of
        // houses.
        EXPECT_LT(over, 0.01) << round << " " << got << "/" << houses;
        EXPECT_LT(off, 0.02) << round << " " << got << "/" << houses;
        exact += got == houses;
    }
    // Up to four of the 40 rounds may give another number of footprints than houses. Rows missing
    // from the output count against this too.
    EXPECT_GE(exact, 36) << out;
}

}  // namespace
}  // namespace zelt::buildings
