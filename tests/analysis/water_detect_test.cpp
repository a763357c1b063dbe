// Water detection on point rasters made here: the water's growth through empty space and the surround test, a
// river followed down its fall, a low bar crossed or not, the water under a canopy, islands filled, specks
// dropped, other scans' water taken by its size, the grid's size cap, the shore's confidence classes, and every
// refusal.
#include "analysis/water_colours.h"
#include "analysis/water_detect.h"
#include "analysis/water_shore.h"
#include "water_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

using test::kLandColour;
using test::kWaterColour;
using test::WaterRaster;

constexpr double kLevel = 10;
constexpr double kShore = kLevel + 0.5;  // ground just above the water: a sure shore
constexpr double kHigh = kLevel + 6;     // high over the water: a canopy's edge, or land the trees rule goes under

water::Params paramsAt(double cell)
{
    water::Params p;
    p.cell = float(cell);
    p.keepGrids = true;
    return p;
}

struct Detection {
    bool ok = false;
    water::Result result;
    std::string error;
};

Detection detectOn(const WaterRaster& raster, const std::vector<OctPoint>& sample, const water::Params& p, bool classes = false)
{
    Detection run;
    run.ok = water::detect(sample, raster.points.data(), raster.points.size(), p, &run.result, &run.error,
                           classes ? raster.classes.data() : nullptr);
    return run;
}

// A pool of water cells inside a ring of sure shore (ground 0.5 m up) inside high land, over 60 x 60 cells.
WaterRaster poolSite(double cell, int c0, int r0, int c1, int r1)
{
    WaterRaster raster(cell);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c) {
            const bool inPool = c >= c0 && c < c1 && r >= r0 && r < r1;
            const bool shore = c >= c0 - 1 && c <= c1 && r >= r0 - 1 && r <= r1;
            if (inPool) raster.fill(c, r, c + 1, r + 1, kLevel, kWaterColour);
            else raster.fill(c, r, c + 1, r + 1, shore ? kShore : kHigh, kLandColour);
        }
    return raster;
}

TEST(WaterDetect, APoolIsFoundToItsShoreWithASureRingAndTheSummary)
{
    const WaterRaster raster = poolSite(0.5, 20, 20, 40, 36);
    const Detection run = detectOn(raster, raster.sampleAt(30, 28, kLevel), paramsAt(0.5));
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(test::waterCells(run.result), 20u * 16u);
    EXPECT_TRUE(test::isWater(run.result, 20, 20) && test::isWater(run.result, 39, 35));
    EXPECT_FALSE(test::isWater(run.result, 19, 20) || test::isWater(run.result, 40, 35));
    EXPECT_NEAR(run.result.area, 320 * 0.25, 1e-9);
    ASSERT_EQ(run.result.lines.size(), 1u);
    const water::ShoreLine& line = run.result.lines[0];
    EXPECT_TRUE(line.closed);
    EXPECT_FALSE(line.island);
    EXPECT_EQ(line.confidence.size(), line.points.size());
    for (float c : line.confidence) EXPECT_EQ(water::confidenceClass(c), 2) << c;
    for (const auto& v : line.points) EXPECT_NEAR(v[2], kLevel, 1e-6);
    EXPECT_EQ(run.result.summary, "1 shore line, 0 islands");
    EXPECT_EQ(run.result.samplePoints, 10u);
    EXPECT_NEAR(run.result.heightTol, 0.1, 1e-12) << "a flat sample gives the least tolerance";
}

TEST(WaterDetect, EmptySpaceIsWaterWhenNarrowOrSurroundedAndNeverBeyondTheScansEdge)
{
    // A pool whose middle holds no point (a scanner sees little on water), 12 m across at a 0.5 m cell; open,
    // the hole runs on east out of the scan.
    struct Case {
        float emptyReach, surroundReach;
        bool open;
        bool middleIsWater, edgeIsWater;
    };
    for (const Case& c : {Case{60, 0, true, true, true}, Case{5, 0, true, false, false},
                          Case{5, 400, true, true, false}, Case{5, 0, false, true, false}}) {
        WaterRaster raster(0.5);
        for (int r = 0; r < 60; ++r)
            for (int col = 0; col < 60; ++col) {
                const bool hole = col >= 18 && r >= 18 && r < 42 && (c.open || col < 42);
                const bool pool = col >= 14 && col < 46 && r >= 14 && r < 46;
                if (hole) continue;
                raster.fill(col, r, col + 1, r + 1, pool ? kLevel : kShore, pool ? kWaterColour : kLandColour);
            }
        water::Params p = paramsAt(0.5);
        p.emptyReach = c.emptyReach;
        p.surroundReach = c.surroundReach;
        const Detection run = detectOn(raster, raster.sampleAt(15, 30, kLevel), p);
        ASSERT_TRUE(run.ok) << run.error;
        const std::string what = "reach " + std::to_string(c.emptyReach) + ", surround " +
                                 std::to_string(c.surroundReach) + (c.open ? ", open" : ", closed");
        EXPECT_EQ(test::isWater(run.result, 30, 30), c.middleIsWater) << what;
        if (c.open) { EXPECT_EQ(test::isWater(run.result, 59, 30), c.edgeIsWater) << what; }
        EXPECT_TRUE(test::isWater(run.result, 15, 30));
    }
}

TEST(WaterDetect, AChannelLeavingTheScanDoesNotRunOnRoundItsEdge)
{
    // A channel with no returns crosses the whole scan west to east between banks of low ground (not high
    // enough to stop empty cells beside them). The grid's margin beyond the scan's edge is as empty as the
    // channel: taken as covered, the water ran out of both mouths and round the scan along it.
    WaterRaster raster(0.5);
    for (int r = 0; r < 60; ++r)
        if (r < 36 || r >= 48) raster.fill(0, r, 60, r + 1, kShore, kLandColour);
    const Detection run = detectOn(raster, raster.sampleAt(30, 41, kLevel), paramsAt(0.5));
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(test::waterCells(run.result), 60u * 12u) << test::waterMap(run.result);
    for (int r = -1; r <= 60; ++r)
        EXPECT_FALSE(test::isWater(run.result, -1, r) || test::isWater(run.result, 60, r)) << "row " << r;
    EXPECT_TRUE(test::isWater(run.result, 0, 36) && test::isWater(run.result, 59, 47));
}

TEST(WaterDetect, ARiverIsFollowedDownItsFallAndNoFurtherThanTheLevelChange)
{
    // A channel 8 cells wide along x, its water falling 1.6 m over 80 m, between high banks.
    struct Case {
        float maxChange;
        int lastWaterColumn;  // the channel's water reaches at least this far ...
        int firstDryColumn;   // ... and no further than this (-1: to the end)
    };
    for (const Case& c : {Case{2, 95, -1}, Case{0.5f, 30, 70}}) {
        WaterRaster raster(1.0);
        for (int r = 0; r < 30; ++r)
            for (int col = 0; col < 100; ++col) {
                const bool channel = r >= 11 && r < 19 && col >= 2 && col < 98;
                const double surface = kLevel - 0.02 * col;
                raster.fill(col, r, col + 1, r + 1, channel ? surface : kShore, channel ? kWaterColour : kLandColour);
            }
        water::Params p = paramsAt(1.0);
        p.maxChange = c.maxChange;
        const Detection run = detectOn(raster, raster.sampleAt(5, 15, kLevel - 0.1), p);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_TRUE(test::isWater(run.result, c.lastWaterColumn, 15)) << c.maxChange;
        if (c.firstDryColumn >= 0) { EXPECT_FALSE(test::isWater(run.result, c.firstDryColumn, 15)) << c.maxChange; }
        EXPECT_LT(run.result.levelMin, kLevel - 0.1 - 0.15) << "the level falls with the water";
        EXPECT_GE(run.result.levelMin, kLevel - 0.1 - c.maxChange - run.result.heightTol - 1e-6);
    }
}

TEST(WaterDetect, ALowBarIsCrossedWhenNarrowEnoughAndTheFarPoolBigEnough)
{
    // Cell 0.5 m and the defaults: budget 30, a low step costs 3, so 8 cells of bar are crossed and 11 are not.
    struct Case {
        int bar;
        int farRows;  // the far pool is 20 cells wide
        bool farIsWater;
    };
    for (const Case& c : {Case{8, 10, true}, Case{11, 10, false}, Case{8, 3, false}}) {
        WaterRaster raster(0.5);
        const int farStart = 30 + c.bar, farEnd = farStart + c.farRows;
        for (int r = 0; r < 80; ++r)
            for (int col = 0; col < 60; ++col) {  // 20 cells of land to the scan's edge: out of the budget
                const bool inside = col >= 20 && col < 40;
                const bool near = inside && r >= 20 && r < 30;
                const bool far = inside && r >= farStart && r < farEnd;
                if (near || far) raster.fill(col, r, col + 1, r + 1, kLevel, kWaterColour);
                else raster.fill(col, r, col + 1, r + 1, kShore, kLandColour);  // the bar is low ground too
            }
        const Detection run = detectOn(raster, raster.sampleAt(30, 25, kLevel), paramsAt(0.5));
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(test::isWater(run.result, 30, farStart + 1), c.farIsWater) << "bar " << c.bar << ", far " << c.farRows;
        EXPECT_EQ(test::isWater(run.result, 30, 31), c.farIsWater) << "the strip crossed becomes water";
    }
}

TEST(WaterDetect, ABarJustAboveTheWaterIsLandWhileFloatingPlantsAreWater)
{
    // A pool with two patches of 20 x 12 cells (60 m2, above minIsland) 5 cm over the water, inside its
    // tolerance: a sand bar of ground points and a raft of floating plants of a vegetation class. With the
    // classes the bar is dry ground and stays an island; without them the two cannot be told apart.
    constexpr double kJustAbove = kLevel + 0.05;
    WaterRaster raster(0.5);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c) {
            const bool pool = c >= 4 && c < 56 && r >= 4 && r < 56;
            const bool bar = c >= 10 && c < 30 && r >= 10 && r < 22, plants = c >= 10 && c < 30 && r >= 36 && r < 48;
            if (bar) raster.fill(c, r, c + 1, r + 1, kJustAbove, kLandColour, 2);
            else if (plants) raster.fill(c, r, c + 1, r + 1, kJustAbove, test::Colour{40, 120, 30}, 5);
            else raster.fill(c, r, c + 1, r + 1, pool ? kLevel : kHigh, pool ? kWaterColour : kLandColour);
        }
    water::Params p = paramsAt(0.5);
    p.vegClasses.set(3), p.vegClasses.set(4), p.vegClasses.set(5);
    for (const bool classes : {true, false}) {
        const Detection run = detectOn(raster, raster.sampleAt(45, 30, kLevel), p, classes);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(test::isWater(run.result, 20, 16), !classes) << (classes ? "with" : "without") << " classes\n"
                                                              << test::waterMap(run.result);
        EXPECT_TRUE(test::isWater(run.result, 20, 42)) << "the plants lie on the water";
        EXPECT_EQ(run.result.islands, classes ? 1u : 0u);
    }
}

TEST(WaterDetect, TheWaterGoesUnderACanopyHalfWayToTheGroundSeenBeyond)
{
    // Water at x < 20 m; crowns 6 m up over x 20..26 m, ground seen beyond (or crowns on to the scan's edge).
    for (const bool groundBeyond : {true, false}) {
        WaterRaster raster(0.5);
        for (int r = 0; r < 40; ++r)
            for (int col = 0; col < 90; ++col) {
                const double x = col * 0.5;
                const bool water = col >= 4 && x < 20 && r >= 4 && r < 36;
                const bool crown = x >= 20 && (x < 26 || !groundBeyond);
                if (water) raster.fill(col, r, col + 1, r + 1, kLevel, kWaterColour);
                else raster.fill(col, r, col + 1, r + 1, crown ? kHigh : kShore, kLandColour);
            }
        water::Params p = paramsAt(0.5);
        p.bridge = 0, p.under = 0;  // the crowns are not crossed to the scan's edge beyond them
        const Detection run = detectOn(raster, raster.sampleAt(10, 20, kLevel), p);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_GT(run.result.underTreesCells, 0u);
        EXPECT_TRUE(test::isWater(run.result, 44, 20)) << "2 m in under the crowns";
        if (groundBeyond) {
            EXPECT_FALSE(test::isWater(run.result, 48, 20)) << "nearer the ground seen than the water";
        } else {
            EXPECT_TRUE(test::isWater(run.result, 54, 20)) << "7 m in: within the 8 m of trees";
            EXPECT_FALSE(test::isWater(run.result, 58, 20)) << "9 m in: beyond it\n" << test::waterMap(run.result);
        }
    }
}

TEST(WaterDetect, SmallIslandsAreFilledAndSpecksDropped)
{
    struct Case {
        int island;  // cells a side, at 1 m
        bool filled;
    };
    for (const Case& c : {Case{6, true}, Case{8, false}}) {  // 36 m2 and 64 m2 against 50 m2
        WaterRaster raster(1.0);
        for (int r = 0; r < 50; ++r)
            for (int col = 0; col < 50; ++col) {
                const bool pool = col >= 5 && col < 45 && r >= 5 && r < 45;
                const bool island = col >= 20 && col < 20 + c.island && r >= 20 && r < 20 + c.island;
                if (pool && !island) raster.fill(col, r, col + 1, r + 1, kLevel, kWaterColour);
                else raster.fill(col, r, col + 1, r + 1, kLevel + 1.5, kLandColour);
            }
        const Detection run = detectOn(raster, raster.sampleAt(10, 10, kLevel), paramsAt(1.0));
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(test::isWater(run.result, 21, 21), c.filled) << c.island;
        EXPECT_EQ(run.result.islands, c.filled ? 0u : 1u);
        if (!c.filled) {
            ASSERT_EQ(run.result.lines.size(), 2u);
            EXPECT_TRUE(run.result.lines[1].island);
            EXPECT_EQ(run.result.summary, "1 shore line, 1 island");
        }
    }
    for (const double cell : {0.5, 2.0}) {  // 3 cells of water are a speck at any cell
        WaterRaster raster(cell);
        for (int r = 0; r < 40; ++r)
            for (int col = 0; col < 40; ++col) {
                const bool speck = r == 20 && col >= 19 && col < 22;
                raster.fill(col, r, col + 1, r + 1, speck ? kLevel : kShore, speck ? kWaterColour : kLandColour);
            }
        const Detection run = detectOn(raster, raster.sampleAt(20, 20, kLevel), paramsAt(cell));
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, "the water found has no edge to draw") << cell << "\n" << test::waterMap(run.result);
    }
}

TEST(WaterDetect, OtherScansWaterIsTakenOnlyFromItsSmallestSize)
{
    // A patch 0.3 m higher in the same hue next to the water: 100 m2 and at least 20 cells are needed.
    struct Case {
        double cell;
        int patchCells;
        bool taken;
    };
    for (const Case& c : {Case{2, 25, true}, Case{2, 24, false}, Case{3, 19, false}, Case{3, 20, true}}) {
        WaterRaster raster(c.cell);
        for (int r = 0; r < 30; ++r)
            for (int col = 0; col < 40; ++col) {
                const bool pool = col >= 3 && col < 15 && r >= 3 && r < 15;
                const int k = (r - 3) * 10 + (col - 15);  // the patch: cells right of the pool, row by row
                const bool patch = col >= 15 && col < 25 && r >= 3 && k < c.patchCells;
                if (pool) raster.fill(col, r, col + 1, r + 1, kLevel, kWaterColour);
                else if (patch) raster.fill(col, r, col + 1, r + 1, kLevel + 0.3, kWaterColour);
                else raster.fill(col, r, col + 1, r + 1, kShore, kLandColour);
            }
        const Detection run = detectOn(raster, raster.sampleAt(8, 8, kLevel), paramsAt(c.cell));
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(run.result.otherDayPatches, c.taken ? 1u : 0u) << c.cell << " m, " << c.patchCells << " cells";
        EXPECT_EQ(test::isWater(run.result, 16, 3), c.taken);
    }
}

TEST(WaterDetect, TheShoreKeepsAVertexWhereItsConfidenceClassChanges)
{
    // The pool's west half meets ground just above the water (sure), its east half crowns 6 m up (a canopy's
    // edge); trees off, so the water stops at the crowns.
    WaterRaster raster(0.5);
    for (int r = 0; r < 60; ++r)
        for (int col = 0; col < 60; ++col) {
            const bool pool = col >= 15 && col < 45 && r >= 15 && r < 45;
            const bool ring = col >= 14 && col <= 45 && r >= 14 && r <= 45;
            if (pool) raster.fill(col, r, col + 1, r + 1, kLevel, kWaterColour);
            else raster.fill(col, r, col + 1, r + 1, ring && col < 30 ? kShore : kHigh, kLandColour);
        }
    water::Params p = paramsAt(0.5);
    p.trees = 0;
    p.bridge = 0, p.under = 0;
    const Detection run = detectOn(raster, raster.sampleAt(30, 30, kLevel), p);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(run.result.lines.size(), 1u);
    // Between the two classes only a short blend (the smoothing's reach) is left, each side its own segments.
    double sure = 0, canopy = 0, blend = 0;
    const water::ShoreLine& line = run.result.lines[0];
    for (std::size_t k = 0; k < line.points.size(); ++k) {
        const auto& a = line.points[k];
        const auto& b = line.points[(k + 1) % line.points.size()];
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        const int cls = water::confidenceClass(line.confidence[k]);
        (cls == 2 ? sure : cls == 0 ? canopy : blend) += length;
    }
    EXPECT_LT(blend, 4.0) << "two changes of class, each within a few cells";
    EXPECT_GT(sure, 20.0);
    EXPECT_GT(canopy, 20.0);
}

TEST(WaterDetect, ConfidenceClassesAndColours)
{
    EXPECT_EQ(water::confidenceClass(0.8f), 2);
    EXPECT_EQ(water::confidenceClass(0.79f), 1);
    EXPECT_EQ(water::confidenceClass(0.45f), 1);
    EXPECT_EQ(water::confidenceClass(0.44f), 0);
    using C = std::array<std::uint8_t, 4>;
    EXPECT_EQ(water::confidenceColour(0.15f), (C{230, 55, 45, 255}));
    EXPECT_EQ(water::confidenceColour(0.0f), (C{230, 55, 45, 255}));
    EXPECT_EQ(water::confidenceColour(1.0f), (C{45, 195, 85, 255}));
    EXPECT_EQ(water::confidenceColour(-1.0f), (C{175, 90, 235, 255}));
    EXPECT_EQ(water::confidenceColour(0.575f), (C{245, 200, 40, 255}));
}

TEST(WaterDetect, ATooLargeGridGrowsItsCellAndSaysTheCellUsed)
{
    const WaterRaster raster = poolSite(0.5, 20, 20, 40, 36);
    water::Params p = paramsAt(0.5);
    p.maxCells = 2000;
    const Detection run = detectOn(raster, raster.sampleAt(30, 28, kLevel), p);
    double cell = 0.5;
    while ((30 / cell + 5) * (30 / cell + 5) > 2000) cell *= 1.25;
    EXPECT_NEAR(run.result.cell, cell, 1e-12);
    EXPECT_LE(std::uint64_t(run.result.gridCols) * std::uint64_t(run.result.gridRows), 2000u);
}

TEST(WaterDetect, EveryRefusalHasItsSentence)
{
    const WaterRaster pool = poolSite(0.5, 20, 20, 40, 36);
    WaterRaster land(0.5);  // the sample's cells hold land 0.15 m above the sample: 1.5 tolerances
    land.fill(0, 0, 40, 40, kLevel + 0.15, kLandColour);
    struct Case {
        const WaterRaster* raster;
        int samplePoints;
        bool box, statsGiven;
        const char* error;
    };
    const Case cases[] = {
        {&pool, 9, false, false, "select at least 10 points of the water first"},
        {&pool, 9, true, false, "select at least 10 points of the water inside the full-detail region first"},
        {&land, 10, false, false, "the selected points do not lie on water-like ground (their cells are land)"},
        {&land, 0, false, true, "no water reaches in here"},
    };
    for (const Case& c : cases) {
        water::Params p = paramsAt(0.5);
        if (c.box) p.hasBox = true, p.boxMinX = 0, p.boxMinY = 0, p.boxMaxX = 30, p.boxMaxY = 30;
        if (c.statsGiven) p.statsGiven = true, p.givenLevel = kLevel, p.givenTol = 0.1;
        std::vector<OctPoint> sample = c.raster->sampleAt(30, 28, kLevel, c.samplePoints);
        if (c.samplePoints == 9) {  // a tenth point outside the box, or deleted, does not count
            sample.push_back(sample[0]);
            sample.back().x = c.box ? 100.0f : std::nanf("");
        }
        const Detection run = detectOn(*c.raster, sample, p);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, c.error);
    }
}

TEST(WaterDetect, HelpersMedianSpreadKeysAndAnExplicitStackSimplification)
{
    EXPECT_EQ(water::medianOf({}), 0);
    EXPECT_EQ(water::medianOf({3, 1, 2, 4}), 3) << "the upper middle of an even count";
    EXPECT_NEAR(water::robustSpread({1, 2, 3, 4, 100}, 3), 1.4826 * 1, 1e-12);
    for (float z : {-1000.5f, -0.001f, 0.0f, 0.001f, 12.25f, 3000.0f}) EXPECT_EQ(water::keyToHeight(water::heightKey(z)), z);
    EXPECT_LT(water::heightKey(-2.0f), water::heightKey(-1.0f));
    EXPECT_LT(water::heightKey(-0.5f), water::heightKey(0.5f));
    // An L with a little noise keeps its corner and drops the rest, with the work stack's marks.
    std::vector<std::array<double, 2>> pts;
    for (int i = 0; i <= 100; ++i) pts.push_back({double(i), (i % 2) * 0.01});
    for (int i = 1; i <= 100; ++i) pts.push_back({100 + (i % 2) * 0.01, double(i)});
    std::vector<char> keep(pts.size(), 0);
    keep.front() = keep.back() = 1;
    water::douglasPeucker(pts, 0, pts.size() - 1, 0.5, keep);
    EXPECT_EQ(std::count(keep.begin(), keep.end(), 1), 3);
    EXPECT_TRUE(keep[100]);
}

}  // namespace
}  // namespace zelt
