// The roof stage of a block on blocks made here from class-6 roof points (10 points per m2, with noise): houses
// split where the roof steps, their footprints cut out of the block outline, roof lines, roof models; checked
// with shapely against the truth.
#include "analysis/buildings/grid_occupancy.h"
#include "analysis/buildings/mesh_building.h"
#include "analysis/buildings/roof_stage.h"
#include "analysis/buildings/trace_blocks.h"
#include "mesh_judge.h"
#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

namespace zelt::buildings {
namespace {

// Houses given as rectangles with a height function become noisy points in roofPoints; blocksOf
// marks those points in a grid and traces building blocks; runStage hands each block and the
// points near it to analyseBlockRoof and gathers the results in one StageRun. The tests read
// footprints, roof lines, models and counters from that run, and the terrace is checked from
// several sides. The last test leaves this path and calls analyseBlockRoof on a block built by
// hand, to control the exact number of points. Seeds are fixed, so two runs over the same houses
// see the same points.
struct House {
    double x0, y0, x1, y1;
    // Takes x and y measured from (x0, y0), so one height function serves a house wherever it
    // stands in the row.
    std::function<double(double, double)> z;  // local to the house's lower left corner
};

// Off the grid's cell lines, so walls fall inside cells as they do in a survey.
constexpr double kOx = 37.3, kOy = 12.1;

// Points are spread evenly over each rectangle, with normal noise of 0.03 m on the height only.
// One generator runs through the houses in order, so adding or reordering a house changes the
// points of those after it.
std::vector<PointXYZ> roofPoints(const std::vector<House>& houses, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 0.03);
    std::vector<PointXYZ> points;
    for (const House& h : houses) {
        std::uniform_real_distribution<double> ux(h.x0, h.x1), uy(h.y0, h.y1);
        // Ten points per square metre, rounded down: an 8 x 10 m house gets 800.
        const auto n = std::size_t(10 * (h.x1 - h.x0) * (h.y1 - h.y0));
        for (std::size_t k = 0; k < n; ++k) {
            const double x = ux(rng), y = uy(rng);
            // The height is taken at house coordinates, while the stored point is shifted by kOx
            // and kOy; truthWkt must apply the same shift.
            points.push_back({float(kOx + x), float(kOy + y), float(h.z(x - h.x0, y - h.y0) + noise(rng))});
        }
    }
    return points;
}

// The counters of the tracing stay in a local BuildingStats, so StageRun::stats holds what the
// roof stage counted and nothing from here.
std::vector<BuildingBlock> blocksOf(const std::vector<PointXYZ>& points, const BuildingParams& params)
{
    OccupancyGrid grid;
    for (const PointXYZ& p : points)
        grid.set(std::int32_t(std::floor(p[0] / params.bldCell)), std::int32_t(std::floor(p[1] / params.bldCell)));
    cleanOccupancy(grid, params);
    BuildingStats stats;
    return traceBlocks(grid, 0, 0, params, stats);
}

// Filled across the blocks of a run: footprint indexes in the models and courtyard owners refer to
// this footprints list, not to a list per block.
struct StageRun {
    std::vector<Footprint> footprints;
    std::vector<RoofLine> lines;
    std::vector<RoofModel> models;
    BuildingStats stats;
};

StageRun runStage(const std::vector<House>& houses, const BuildingParams& params, unsigned seed = 7)
{
    const std::vector<PointXYZ> points = roofPoints(houses, seed);
    StageRun run;
    for (const BuildingBlock& block : blocksOf(points, params)) {
        // Points up to 0.5 m outside the block's box are passed too, so a point between two close
        // blocks can reach both.
        std::vector<PointXYZ> near;
        for (const PointXYZ& p : points)
            if (p[0] >= block.minX - 0.5 && p[0] < block.maxX + 0.5 && p[1] >= block.minY - 0.5 && p[1] < block.maxY + 0.5)
                near.push_back(p);
        analyseBlockRoof(block, near, params, run.stats, run.footprints, run.lines, &run.models);
    }
    return run;
}

double flat6(double, double) { return 6; }
double flat7(double, double) { return 7; }
double flat62(double, double) { return 6.2; }
// Eaves at 8 m along y = 0 and y = 10, ridge at 8 + 0.4 * 5 = 10 m along y = 5.
double gableZ(double, double y) { return 8 + 0.4 * std::min(y, 10 - y); }

// Neighbours differ by 1 m at x = 8 and 0.8 m at x = 16; at x = 24 the gable stands 1.8 m above
// the 6.2 m roof at its eaves and 3.8 m at its ridge.
std::vector<House> terrace()
{
    return {{0, 0, 8, 10, flat6}, {8, 0, 16, 10, flat7}, {16, 0, 24, 10, flat62}, {24, 0, 34, 10, gableZ}};
}

// The ring must have at least one point: the first is written again at the end, as WKT wants
// polygons closed.
std::string wkt(const Ring& ring)
{
    std::ostringstream s;
    // 17 significant digits bring a double back unchanged, so walls that are identical here are
    // still identical in shapely; fewer could open slivers and spoil the overlap and shared wall
    // lengths.
    s.precision(17);
    s << "POLYGON((";
    for (const Point2& p : ring) s << p[0] << " " << p[1] << ", ";
    s << ring[0][0] << " " << ring[0][1] << "))";
    return s.str();
}

std::string truthWkt(const House& h)
{
    return wkt({{kOx + h.x0, kOy + h.y0}, {kOx + h.x1, kOy + h.y0}, {kOx + h.x1, kOy + h.y1}, {kOx + h.x0, kOy + h.y1}});
}

TEST(RoofStage, ATerraceComesApartIntoHousesThatShareTheirWalls)
{
    ZELT_REQUIRE_PYTHON("shapely");
    BuildingParams params;
    const StageRun run = runStage(terrace(), params);
    std::vector<Ring> buildings;
    for (const Footprint& f : run.footprints)
        if (!f.courtyard) buildings.push_back(f.points);
    ASSERT_EQ(buildings.size(), 4u);
    EXPECT_EQ(run.stats.blocksSplit, 1u);
    EXPECT_EQ(run.stats.footprints, 4u);

    // Each house's footprint against its truth (matched by its centre), overlaps, the union against the block's
    // own outline, and the walls shared by neighbours.
    std::ostringstream script;
    script << "from shapely import wkt\nfrom shapely.ops import unary_union\n"
           << "got = [";
    for (const Ring& r : buildings) script << "wkt.loads('" << wkt(r) << "'),";
    script << "]\ntruth = [";
    for (const House& h : terrace()) script << "wkt.loads('" << truthWkt(h) << "'),";
    BuildingParams unsplit = params;
    unsplit.bldRoofSplit = false;
    // The same houses and the default seed give the same points, so this single footprint is the
    // uncut outline of the very block that was split.
    const StageRun whole = runStage(terrace(), unsplit);
    ASSERT_EQ(whole.footprints.size(), 1u);
    // The Python code pairs a truth house with the footprint that covers most of it, so the order
    // of the footprints does not matter.
    script << "]\nblock = wkt.loads('" << wkt(whole.footprints[0].points) << "')\n"
           << "overlap = max(got[i].intersection(got[j]).area for i in range(len(got)) for j in range(i + 1, len(got)))\n"
           << "union = unary_union(got)\n"
           << "print('overlap', overlap)\n"
           << "print('union', union.symmetric_difference(block).area / block.area)\n"
           << "for t in truth:\n"
           << "    g = max(got, key=lambda p: p.intersection(t).area)\n"
           << "    print('iou', g.intersection(t).area / g.union(t).area)\n"
           << "for i in range(len(truth) - 1):\n"
           << "    a = max(got, key=lambda p: p.intersection(truth[i]).area)\n"
           << "    b = max(got, key=lambda p: p.intersection(truth[i + 1]).area)\n"
           << "    print('wall', a.boundary.intersection(b.boundary).length)\n";
    std::string out;
    ASSERT_TRUE(zelt::test::runTool({zelt::test::kPython, "-c", script.str()}, out)) << out;
    std::istringstream in(out);
    std::string name;
    double value = 0;
    int ious = 0, walls = 0;
    // Reading stops at the first pair that does not parse, so the counts after the loop are needed
    // to show that the iou and wall lines were really there.
    while (in >> name >> value) {
        if (name == "overlap") {
            EXPECT_LT(value, 1e-6) << out;
        }
        if (name == "union") {
            EXPECT_LT(value, 0.01) << out;
        }
        if (name == "iou") {
            // A roof cell across a step takes the higher roof's height, so a dividing wall lands on a roof-cell
            // edge up to one cell (0.5 m) into the lower house: 8 m wide houses come out at 0.94 to 0.97.
            EXPECT_GE(value, 0.93) << out;
            // A house 8 m wide that loses a full 0.5 m cell on one side scores 7.5 / 8 = 0.9375,
            // just above the bound.
            ++ious;
        }
        if (name == "wall") {
            EXPECT_GT(value, 9.5) << out;  // the 10 m dividing wall, identical on both sides
            ++walls;
        }
    }
    EXPECT_EQ(ious, 4) << out;
    EXPECT_EQ(walls, 3) << out;
    RecordProperty("terrace", out);
}

TEST(RoofStage, AGableGivesOneRidgeAndStepsLieAtTheHigherFace)
{
    BuildingParams params;
    const StageRun run = runStage(terrace(), params);
    // The gable's ridge: at y = 5 and z = 10, trimmed to the 2 to 98 % extent of the boundary along it.
    std::vector<const RoofLine*> ridges;
    // The height filter keeps lines with both ends near 10 m; the steps at 7 m drop out.
    for (const RoofLine& line : run.lines)
        if (line.points.size() == 2 && std::abs(line.points[0][2] - 10) < 0.5 && std::abs(line.points[1][2] - 10) < 0.5)
            ridges.push_back(&line);
    ASSERT_EQ(ridges.size(), 1u);
    EXPECT_EQ(run.stats.ridges, 1u);
    EXPECT_EQ(run.stats.valleys, 0u);
    double xs[2];
    for (int k = 0; k < 2; ++k) {
        const auto& p = ridges[0]->points[std::size_t(k)];
        EXPECT_NEAR(p[1], kOy + 5, 0.1);
        EXPECT_NEAR(p[2], 10, 0.1);
        xs[k] = p[0];
    }
    // The direction of a ridge line is not assumed, so its ends are sorted before they are
    // compared with the gable's extent from 24 to 34.
    const double from = std::min(xs[0], xs[1]) - kOx, to = std::max(xs[0], xs[1]) - kOx;
    EXPECT_GT(from, 24);
    // The line must stop short of the gable walls, but by less than a tenth of the 10 m length,
    // which is 1 m.
    EXPECT_LT(from, 24 + 0.1 * 10);
    EXPECT_LT(to, 34);
    EXPECT_GT(to, 34 - 0.1 * 10);

    // Steps between the houses: polylines along the dividing walls at the height of the higher roof.
    EXPECT_GE(run.stats.steps, 3u);
    const struct {
        double x;
        std::function<double(double)> z;  // the higher roof's height at y
    } walls[] = {{8, [](double) { return 7.0; }}, {16, [](double) { return 7.0; }}, {24, [](double y) { return gableZ(0, y); }}};
    for (const auto& w : walls) {
        bool found = false;
        for (const RoofLine& line : run.lines) {
            // A line belongs to a wall only if it has two points or more and they are all within
            // 0.6 m of it in x. Several lines may match one wall, and then each has to lie at the
            // higher roof.
            bool along = line.points.size() >= 2;
            for (const auto& p : line.points) along = along && std::abs(p[0] - (kOx + w.x)) < 0.6;
            if (!along) continue;
            found = true;
            for (const auto& p : line.points) EXPECT_NEAR(p[2], w.z(p[1] - kOy), 0.1) << w.x;
        }
        EXPECT_TRUE(found) << "no step line along x = " << w.x;
    }

    // The gable's model: two faces whose normals are within 1 degree of the truth.
    const double truthN = 1 / std::sqrt(1 + 0.4 * 0.4);
    std::size_t gableModels = 0;
    for (const RoofModel& m : run.models) {
        if (m.faces.size() != 2) continue;
        ++gableModels;
        for (const RoofFace& f : m.faces) {
            const double n = 1 / std::sqrt(f.a * f.a + f.b * f.b + 1);
            // The angle comes from the dot product of two unit normals. Taking |b| lets both sides
            // of the gable be compared with one truth, and a slope along x still counts through n.
            // With b = 0.42 and a = 0 the angle is about 0.98 degrees, just inside. The min keeps
            // rounding above 1 from making acos return NaN.
            EXPECT_LT(std::acos(std::min(1.0, n * truthN * (1 + 0.4 * std::abs(f.b)))) * 180 / M_PI, 1.0)
                << f.a << " " << f.b;
        }
    }
    EXPECT_EQ(gableModels, 1u);
    EXPECT_EQ(run.models.size(), 4u);
    for (const RoofModel& m : run.models) {
        // Checked before the cast below, where a negative index would turn into a huge one.
        ASSERT_GE(m.footprint, 0);
        ASSERT_LT(std::size_t(m.footprint), run.footprints.size());
        EXPECT_FALSE(run.footprints[std::size_t(m.footprint)].courtyard);
    }
}

TEST(RoofStage, EveryModelOfTheTerraceMeshesClosedAndOutward)
{
    ZELT_REQUIRE_MESH_JUDGE();
    BuildingParams params;
    const StageRun run = runStage(terrace(), params);
    ASSERT_EQ(run.models.size(), 4u);
    for (const RoofModel& m : run.models) {
        BuildingMesh mesh;
        ASSERT_TRUE(buildingToMesh(m, 0, mesh));
        const test::MeshVerdict v = test::judgeMesh(mesh);
        EXPECT_TRUE(v.closed && v.outward && !v.selfIntersecting) << v.text;
        // The lowest house, 80 m2 at 6 m, holds 480 m3; the bound of 420 leaves room for a
        // dividing wall that falls inside the house.
        EXPECT_GT(v.volume, 6 * 70) << v.text;
    }
}

TEST(RoofStage, CourtyardsAndModelsNameTheirBuildingsInTheRunsList)
{
    BuildingParams params;
    params.bldRoofLines = false;
    // A plain block, then a block round a courtyard of 6 x 4 m.
    std::vector<House> houses{{0, 0, 10, 10, flat6}};
    // Four abutting parts of equal height, so no step divides them: 16 x 12 m outside, open from x
    // = 25 to 31 and y = 4 to 8, which is 24 m2.
    for (const House& h : std::vector<House>{{20, 0, 36, 4, flat7}, {20, 8, 36, 12, flat7}, {20, 4, 25, 8, flat7}, {31, 4, 36, 8, flat7}})
        houses.push_back(h);
    const StageRun run = runStage(houses, params);
    std::size_t buildings = 0, courtyards = 0;
    for (std::size_t k = 0; k < run.footprints.size(); ++k) {
        const Footprint& f = run.footprints[k];
        if (f.courtyard) {
            ++courtyards;
            ASSERT_GE(f.owner, 0);
            EXPECT_FALSE(run.footprints[std::size_t(f.owner)].courtyard);
            EXPECT_NEAR(f.area, 24, 2);
        } else {
            ++buildings;
            // With two blocks in the run, an index counted from the start of its own block would
            // fail here for the second building.
            EXPECT_EQ(f.owner, std::int32_t(k));
        }
    }
    EXPECT_EQ(buildings, 2u);
    EXPECT_EQ(courtyards, 1u);
    ASSERT_EQ(run.models.size(), 2u);
    for (const RoofModel& m : run.models) EXPECT_FALSE(run.footprints[std::size_t(m.footprint)].courtyard);
    // Relies on the plain block being handled first, so that the ringed one has the second model.
    const RoofModel& ringed = run.models[1];
    ASSERT_EQ(ringed.faces.size(), 1u);
    EXPECT_EQ(ringed.faces[0].holes.size(), 1u);
}

TEST(RoofStage, WithoutSplittingTheBlockStaysOneHouseWithAllItsFaces)
{
    BuildingParams params;
    params.bldRoofSplit = false;
    params.bldRoofLines = false;
    const StageRun run = runStage(terrace(), params);
    ASSERT_EQ(run.footprints.size(), 1u);
    EXPECT_EQ(run.stats.blocksSplit, 0u);
    EXPECT_TRUE(run.lines.empty());
    // Three flat roofs and the two sides of the gable make five.
    EXPECT_GE(run.stats.roofFaces, 5u);
    ASSERT_EQ(run.models.size(), 1u);
    EXPECT_GE(run.models[0].faces.size(), 4u);
    EXPECT_FALSE(run.models[0].flat);
}

TEST(RoofStage, ADormerBelowTheSmallestFaceJoinsTheFaceRoundIt)
{
    BuildingParams params;
    const std::vector<House> withDormer{{0, 0, 12, 10, [](double x, double y) {
                                             const double roof = 8 + 0.4 * std::min(y, 10 - y);
                                             // The dormer is 1.5 x 1.5 m, or 2.25 m2, and stands 1
                                             // m above the roof round it; only the two sides of
                                             // the gable may remain as faces.
                                             return x > 4 && x < 5.5 && y > 1.5 && y < 3 ? roof + 1 : roof;
                                         }}};
    const StageRun run = runStage(withDormer, params);
    ASSERT_EQ(run.footprints.size(), 1u);
    EXPECT_EQ(run.stats.roofFaces, 2u);
    ASSERT_EQ(run.models.size(), 1u);
    EXPECT_EQ(run.models[0].faces.size(), 2u);
}

TEST(RoofStage, FewerThanFiftyPointsGiveAFlatRoofAtTheirMedian)
{
    BuildingParams params;
    params.bldMinArea = 1;
    BuildingBlock block;
    block.outer = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    block.maxX = block.maxY = 3;
    block.area = 9;
    std::vector<PointXYZ> points;
    // A 6 x 6 pattern 0.5 m apart; from k = 36 on the places repeat with new heights. Heights rise
    // by 0.01 with k, so the median can be read off the index.
    for (int k = 0; k < 50; ++k) points.push_back({float(0.25 + 0.5 * (k % 6)), float(0.25 + 0.5 * ((k / 6) % 6)), float(5 + 0.01 * k)});
    // Both sides of the limit: 49 points give the flat roof, 50 are analysed.
    for (const auto& [count, analysed] : std::vector<std::pair<std::size_t, bool>>{{49, false}, {50, true}}) {
        // Fresh lists and counters for each count, as analyseBlockRoof adds to what it is given.
        std::vector<Footprint> footprints;
        std::vector<RoofLine> lines;
        std::vector<RoofModel> models;
        BuildingStats stats;
        const std::vector<PointXYZ> some(points.begin(), points.begin() + std::ptrdiff_t(count));
        analyseBlockRoof(block, some, params, stats, footprints, lines, &models);
        ASSERT_EQ(footprints.size(), 1u) << count;
        ASSERT_EQ(models.size(), 1u) << count;
        EXPECT_EQ(stats.roofFaces > 0, analysed) << count;
        EXPECT_EQ(models[0].flat, !analysed) << count;
        if (!analysed) {
            EXPECT_EQ(stats.flatRoofs, 1u);
            // Index 24 has 24 heights on either side, giving 5.24; the tolerance covers the
            // rounding of the heights to float.
            EXPECT_NEAR(models[0].faces[0].c, 5 + 0.01 * 24, 1e-6);  // the upper median of 49 heights
        }
    }
    // Without a single point: a footprint, no model.
    std::vector<Footprint> footprints;
    std::vector<RoofLine> lines;
    std::vector<RoofModel> models;
    BuildingStats stats;
    analyseBlockRoof(block, {}, params, stats, footprints, lines, &models);
    EXPECT_EQ(footprints.size(), 1u);
    EXPECT_TRUE(models.empty());
}

}  // namespace
}  // namespace zelt::buildings
