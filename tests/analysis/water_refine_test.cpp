// Shore refinement: the Hermite runs across flagged stretches and when they are left alone, the crown lines
// across a bay of canopy and when they are refused, the check that a curve never cuts water off, and the passes
// inside a detection (a canopy's edge interpolated purple between sure shore).
#include "analysis/water_detect.h"
#include "analysis/water_refine.h"
#include "water_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

using P3 = std::array<double, 3>;

water::ShoreLine openLine(std::vector<P3> points, float confidence = 1.0f)
{
    water::ShoreLine l;
    l.closed = false;
    l.points = std::move(points);
    l.confidence.assign(l.points.size() - 1, confidence);
    return l;
}

std::size_t purple(const water::ShoreLine& l)
{
    return std::size_t(std::count(l.confidence.begin(), l.confidence.end(), -1.0f));
}

TEST(WaterRefine, HermiteRunsAcrossFlaggedStretchesAndWhenTheyAreLeftAlone)
{
    struct Case {
        const char* what;
        std::vector<P3> points;
        std::vector<std::uint8_t> flags;
        bool closed;
        double maxLength;
        bool refuse;
        std::uint64_t runs;
        std::size_t pieces;
    };
    const std::vector<P3> long300{{-10, 0, 1}, {0, 0, 1}, {150, -5, 1}, {300, 0, 3}, {310, 0, 3}};
    const std::vector<P3> short03{{-1, 0, 1}, {0, 0, 1}, {0.15, -0.1, 1}, {0.3, 0, 1}, {1.3, 0, 1}};
    const std::vector<P3> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const Case cases[] = {
        {"a 300 m chord at 0.5 m: 400 pieces, not 600", long300, {0, 1, 1, 0}, false, 1000, false, 1, 400},
        {"a 0.3 m chord: 2 pieces", short03, {0, 1, 1, 0}, false, 10, false, 1, 2},
        {"longer than the limit", long300, {0, 1, 1, 0}, false, 250, false, 0, 0},
        {"touching the start of an open line", long300, {1, 1, 0, 0}, false, 1000, false, 0, 0},
        {"touching the end of an open line", long300, {0, 0, 1, 1}, false, 1000, false, 0, 0},
        {"every segment of a ring", square, {1, 1, 1, 1}, true, 1000, false, 0, 0},
        {"refused by the check", long300, {0, 1, 1, 0}, false, 1000, true, 0, 0},
        {"two runs of a ring, one across its start: 20 pieces each", square, {1, 0, 1, 0}, true, 1000, false, 2, 40},
    };
    for (const Case& c : cases) {
        water::ShoreLine line = openLine(c.points, 0.3f);
        line.closed = c.closed;
        if (c.closed) line.confidence.push_back(0.3f);
        const water::ShoreLine before = line;
        const water::CurveCheck check = [&](const std::vector<P3>&, const std::vector<P3>&) { return !c.refuse; };
        EXPECT_EQ(line.interpolateRuns(c.flags, c.maxLength, 0.5, check), c.runs) << c.what;
        EXPECT_EQ(purple(line), c.pieces) << c.what;
        EXPECT_EQ(line.confidence.size(), line.closed ? line.points.size() : line.points.size() - 1) << c.what;
        if (c.runs == 0) {
            EXPECT_EQ(line.points, before.points) << c.what;
            EXPECT_EQ(line.confidence, before.confidence) << c.what;
        }
    }
    // The curve leaves and reaches the shore beside it along its direction: on a straight shore it is straight,
    // its levels run from one end's to the other's, and it ends on the far end exactly.
    water::ShoreLine line = openLine(long300);
    ASSERT_EQ(line.interpolateRuns({0, 1, 1, 0}, 1000, 0.5, {}), 1u);
    ASSERT_EQ(line.points.size(), 2u + 400u + 1u);
    for (const P3& p : line.points) EXPECT_NEAR(p[1], 0, 1e-9);
    EXPECT_NEAR(line.points[201][2], 2, 1e-9) << "half way between 1 and 3 m";
    EXPECT_EQ(line.points[401], (P3{300, 0, 3}));
}

// A 40 x 40 grid of 1 m cells: water south of y = 20 except a bay the canopy hangs over (the cells inside the
// triangle (25, 20), (20, 20 - depth), (15, 20)), land north of it.
struct BayGrid {
    water::Params p;
    water::Result r;
    water::WaterRun run{p, r};
    BayGrid(double depth, double landGround, double chordDepth)
    {
        p.chordDepth = float(chordDepth);
        run.columns = run.rows = 40;
        run.cell = 1;
        run.cells = 1600;
        run.level0 = 10, run.tol = 0.1;
        for (auto* layer : {&run.kind, &run.vegStand, &run.outside, &run.cover, &run.water, &run.underTrees})
            layer->assign(run.cells, 0);
        run.ground.assign(run.cells, 10);
        run.level.assign(run.cells, water::WaterRun::nan());
        for (int row = 0; row < 40; ++row)
            for (int c = 0; c < 40; ++c) {
                const std::size_t i = run.index(c, row);
                const double x = c + 0.5, y = row + 0.5;
                const bool bay = y < 20 && y > 20 - depth * (1 - std::fabs(x - 20) / 5);
                if (y < 20 && !bay) {
                    run.water[i] = 1, run.kind[i] = 1, run.level[i] = 10;
                } else {
                    run.kind[i] = 2;
                    run.ground[i] = float(bay ? 16 : landGround);
                }
                if (row == 0 || c == 0 || row == 39 || c == 39) run.outside[i] = 1;
            }
    }
    // The traced shore: west along y = 20 with the bay's edge in it (the water on its left, to the south).
    water::ShoreLine shore(double depth) const
    {
        water::ShoreLine l = openLine({{35, 20, 10}, {25, 20, 10}, {20, 20 - depth, 10}, {15, 20, 10}, {5, 20, 10}}, 0.3f);
        return l;
    }
};

TEST(WaterRefine, ACrownLineCrossesABayOfCanopyOnlyWhenItsRulesHold)
{
    struct Case {
        const char* what;
        double depth, landGround, chordDepth;
        std::uint64_t chords;
    };
    const Case cases[] = {
        {"a 3 m bay under a crown, canopy over the bank too", 3, 16, 10, 1},
        {"a bay 0.9 m deep is never straightened", 0.9, 16, 10, 0},
        {"deeper than Straight across crowns", 3, 16, 2, 0},
        {"the line would cross ground seen at the water's level", 3, 10.3, 10, 0},
        {"never with Straight across crowns at 0", 3, 16, 0, 0},
    };
    for (const Case& c : cases) {
        BayGrid g(c.depth, c.landGround, c.chordDepth);
        water::ShoreLine line = g.shore(c.depth);
        std::vector<std::uint8_t> veg(line.confidence.size(), 0);
        water::straightenCrowns(g.run, line, veg);
        EXPECT_EQ(g.r.crownChords, c.chords) << c.what;
        EXPECT_EQ(purple(line), std::size_t(c.chords)) << c.what;
        EXPECT_EQ(veg.size(), line.confidence.size()) << c.what;
        if (c.chords == 0) {
            EXPECT_EQ(line.points.size(), 5u) << c.what;
            EXPECT_EQ(g.r.crownCells, 0u) << c.what;
            continue;
        }
        // The bay's cells became water under trees at the line's level; the line runs straight across.
        EXPECT_GT(g.r.crownCells, 5u) << c.what;
        const std::size_t bayCell = g.run.index(20, 18);
        EXPECT_TRUE(g.run.water[bayCell]);
        EXPECT_TRUE(g.run.underTrees[bayCell]);
        EXPECT_EQ(g.run.level[bayCell], 10.0f);
        for (const P3& q : line.points) EXPECT_EQ(q[1], 20) << c.what;
    }
}

TEST(WaterRefine, AVertexMoreThanHalfACellOnTheLandSideKeepsACrownLineShortOfIt)
{
    // The bay as before, then the shore steps 0.8 m onto the land at (10, 20.8): no crown line may pass that
    // vertex, the farthest one left ends on it.
    BayGrid g(3, 16, 10);
    water::ShoreLine line = openLine({{35, 20, 10}, {25, 20, 10}, {20, 17, 10}, {15, 20, 10}, {10, 20.8, 10}, {5, 20, 10}}, 0.3f);
    std::vector<std::uint8_t> veg(line.confidence.size(), 0);
    water::straightenCrowns(g.run, line, veg);
    EXPECT_EQ(g.r.crownChords, 1u);
    EXPECT_EQ(line.points, (std::vector<P3>{{35, 20, 10}, {10, 20.8, 10}, {5, 20, 10}}));
    EXPECT_EQ(line.confidence, (std::vector<float>{-1.0f, 0.3f}));
}

TEST(WaterRefine, ARingWithACrownLineStartsAtItsFirstSureSegmentAndOneWithoutKeepsItsStart)
{
    for (double depth : {3.0, 0.9}) {
        BayGrid g(depth, 16, 10);
        // Counter-clockwise round the water from (5, 5), the bay in its north side; only (35, 20) -> (25, 20) sure.
        water::ShoreLine ring;
        ring.points = {{5, 5, 10}, {35, 5, 10}, {35, 20, 10}, {25, 20, 10}, {20, 20 - depth, 10}, {15, 20, 10}, {5, 20, 10}};
        ring.confidence = {0.3f, 0.3f, 1.0f, 0.3f, 0.3f, 0.3f, 0.3f};
        const water::ShoreLine before = ring;
        std::vector<std::uint8_t> veg(7, 0);
        water::straightenCrowns(g.run, ring, veg);
        if (depth < 1) {
            EXPECT_EQ(ring.points, before.points) << "no crown line: the order and the start kept";
            EXPECT_EQ(ring.confidence, before.confidence);
            continue;
        }
        const std::vector<P3> expected{{35, 20, 10}, {5, 20, 10}, {5, 5, 10}, {35, 5, 10}};
        EXPECT_EQ(ring.points, expected) << "from the sure segment's first vertex, the crown line first";
        EXPECT_EQ(ring.confidence, (std::vector<float>{-1.0f, 0.3f, 0.3f, 0.3f}));
        EXPECT_EQ(veg.size(), 4u);
    }
}

TEST(WaterRefine, ACurveMayCutOffHalfASquareMetreOfWaterPerMetreAtMost)
{
    BayGrid g(0, 10.5, 10);  // water south of y = 20
    const std::vector<P3> stretch{{20, 20, 10}, {10, 20, 10}};
    struct Case {
        const char* what;
        double dip;  // how far the curve's middle dips into the water
        bool keeps;
    };
    const Case cases[] = {{"along the shore", 0, true}, {"bulging onto the land", -3, true},
                          {"0.6 m into the water over 10 m", 0.6, true}, {"2 m into the water", 2, false}};
    for (const Case& c : cases) {
        std::vector<P3> curve;
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0;
            curve.push_back({20 - 10 * t, 20 - c.dip * std::sin(M_PI * t), 10});
        }
        EXPECT_EQ(water::curveKeepsWater(g.run, stretch, curve), c.keeps) << c.what;
    }
}

TEST(WaterRefine, ACanopysEdgeBetweenSureShoreIsInterpolatedPurpleInADetection)
{
    // A pool in a ring of ground just above the water (sure), but for 5 m of its south side where crowns stand
    // 6 m up (a canopy's edge, low confidence); trees off, so the water stops at the crowns.
    test::WaterRaster raster(0.5);
    for (int r = 0; r < 60; ++r)
        for (int col = 0; col < 60; ++col) {
            const bool pool = col >= 15 && col < 45 && r >= 15 && r < 45;
            const bool ring = col >= 14 && col <= 45 && r >= 14 && r <= 45;
            const bool crowns = r == 14 && col >= 25 && col < 35;
            if (pool) raster.fill(col, r, col + 1, r + 1, 10, test::kWaterColour);
            else raster.fill(col, r, col + 1, r + 1, ring && !crowns ? 10.5 : 16, test::kLandColour);
        }
    for (bool interp : {false, true}) {
        water::Params p;
        p.cell = 0.5f, p.trees = 0, p.bridge = 0, p.under = 0, p.keepGrids = true;
        p.interp = interp, p.interpLen = 100;
        water::Result result;
        std::string error;
        ASSERT_TRUE(water::detect(raster.sampleAt(30, 30, 10), raster.points.data(), raster.points.size(), p, &result,
                                  &error, nullptr))
            << error;
        ASSERT_EQ(result.lines.size(), 1u);
        const water::ShoreLine& line = result.lines[0];
        EXPECT_EQ(result.lowConfRuns, interp ? 1u : 0u);
        EXPECT_EQ(purple(line) > 0, interp);
        std::size_t low = 0;
        for (float c : line.confidence) low += c >= 0 && c < 0.45f ? 1 : 0;
        EXPECT_EQ(low == 0, interp) << "the canopy's edge is redrawn, all of it";
        EXPECT_EQ(line.confidence.size(), line.points.size());
    }
}

TEST(WaterRefine, AShoreAlongStandingVegetationIsDrawnStraightUnderItWithTheClasses)
{
    // The pool's ring is ground just above the water but for 5 m of its south side, where reeds (class 3) stand
    // from 10.6 to 12 m: standing vegetation, its shore not seen.
    test::WaterRaster raster(0.5);
    for (int r = 0; r < 60; ++r)
        for (int col = 0; col < 60; ++col) {
            const bool pool = col >= 15 && col < 45 && r >= 15 && r < 45;
            const bool ring = col >= 14 && col <= 45 && r >= 14 && r <= 45;
            const bool reeds = r == 14 && col >= 25 && col < 35;
            if (pool) raster.fill(col, r, col + 1, r + 1, 10, test::kWaterColour);
            else if (reeds) {
                raster.fill(col, r, col + 1, r + 1, 10.6, test::kLandColour, 3);
                raster.fill(col, r, col + 1, r + 1, 12, test::kLandColour, 3);
            } else raster.fill(col, r, col + 1, r + 1, ring ? 10.5 : 16, test::kLandColour);
        }
    struct Case {
        const char* what;
        bool classes;
        float vegStraight;
        std::uint64_t runs;
    };
    for (const Case& c : {Case{"with the classes", true, 30, 1}, Case{"never at 0", true, 0, 0},
                          Case{"a cloud without classes", false, 30, 0}}) {
        water::Params p;
        p.cell = 0.5f, p.trees = 0, p.bridge = 0, p.under = 0, p.chordDepth = 0;
        p.vegClasses.set(3);
        p.vegStraight = c.vegStraight;
        water::Result result;
        std::string error;
        ASSERT_TRUE(water::detect(raster.sampleAt(30, 30, 10), raster.points.data(), raster.points.size(), p, &result,
                                  &error, c.classes ? raster.classes.data() : nullptr))
            << error;
        ASSERT_EQ(result.lines.size(), 1u) << c.what;
        EXPECT_EQ(result.vegRuns, c.runs) << c.what;
        EXPECT_EQ(purple(result.lines[0]) > 0, c.runs > 0) << c.what;
    }
}

}  // namespace
}  // namespace zelt
