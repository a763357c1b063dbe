// Water detection through a whole cloud read piece by piece, over a reader made here from a point raster: a
// river followed over five pieces to its outline, a pond near
// the sample read as one piece, the piece limit, a cancel during a read, the measured cell, the side shrunk
// over a dense cloud, an over-full piece read thinned, and the refusals.
#include "analysis/water_whole.h"
#include "water_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelt {
namespace {

using test::kLandColour;
using test::kWaterColour;
using test::WaterRaster;

constexpr double kLevel = 10;
constexpr double kShore = kLevel + 0.5;
constexpr double kShift[3] = {600000, 5200000, 100};

// A reader over the raster's points: every read and count scans them all.
struct RasterReader {
    const WaterRaster& raster;
    int reads = 0;
    std::uint64_t largestRead = 0;
    std::function<void(int)> onRead{};  // called with the read's number, before it returns

    static bool inside(const OctPoint& p, const double* lo, const double* hi)
    {
        return p.x >= lo[0] && p.x <= hi[0] && p.y >= lo[1] && p.y <= hi[1];
    }
    water::WholeIO io()
    {
        water::WholeIO io;
        io.countPoints = [this](const double* lo, const double* hi) {
            std::uint64_t n = 0;
            for (const OctPoint& p : raster.points) n += inside(p, lo, hi) ? 1 : 0;
            return n;
        };
        io.readPoints = [this](const double* lo, const double* hi, std::vector<OctPoint>* out,
                               std::vector<std::uint8_t>* classes, std::string*) {
            out->clear();
            if (classes) classes->clear();
            for (std::size_t i = 0; i < raster.points.size(); ++i)
                if (inside(raster.points[i], lo, hi)) {
                    out->push_back(raster.points[i]);
                    if (classes) classes->push_back(raster.classes[i]);
                }
            largestRead = std::max<std::uint64_t>(largestRead, out->size());
            ++reads;
            if (onRead) onRead(reads);
            return true;
        };
        double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
        for (const OctPoint& p : raster.points) {
            lo[0] = std::min<double>(lo[0], p.x), lo[1] = std::min<double>(lo[1], p.y);
            hi[0] = std::max<double>(hi[0], p.x), hi[1] = std::max<double>(hi[1], p.y);
        }
        for (int a = 0; a < 2; ++a) io.boundsMin[a] = lo[a], io.boundsMax[a] = hi[a];
        for (int a = 0; a < 3; ++a) io.shift[a] = kShift[a];
        return io;
    }
};

// Land 0.5 m over the water, columns 0..cols-1 and rows 0..rows-1 of 1 m cells, with water where `wet` says.
template <class Wet>
WaterRaster site(int cols, int rows, Wet wet)
{
    WaterRaster raster(1.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const bool w = wet(c, r);
            raster.fill(c, r, c + 1, r + 1, w ? kLevel : kShore, w ? kWaterColour : kLandColour);
        }
    return raster;
}

// A river 10 m wide running east from x 20 to x 250 through a site of 280 x 60 m.
WaterRaster riverSite()
{
    return site(280, 60, [](int c, int r) { return c >= 20 && c < 250 && r >= 25 && r < 35; });
}

// With 4444 cells at most, a piece's grid holds 60 m at 1 m cells: the side is 60 m.
water::Params paramsAt(double cell, std::uint64_t maxCells = 4444)
{
    water::Params p;
    p.cell = float(cell);
    p.maxCells = maxCells;
    return p;
}
constexpr std::uint64_t kMany = 1000000;

struct WholeRun {
    bool ok = false;
    std::vector<WaterSegment> segments;
    water::WholeRunStats stats;
    std::string error;
};

WholeRun runWhole(RasterReader& reader, const std::vector<OctPoint>& sample, const water::Params& p,
                  std::uint64_t perPiece, int maxPieces = 400, water::WholeProgress* progress = nullptr)
{
    WholeRun run;
    const water::WholeIO io = reader.io();
    run.ok = water::detectWaterWhole(sample, p, perPiece, maxPieces, io, run.segments, progress, run.stats, &run.error);
    return run;
}

double distanceToSegment(double px, double py, const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - a[0]) * dx + (py - a[1]) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
}

TEST(WaterWhole, ARiverIsFollowedOverFivePiecesAndItsShoreJoinedAlongItsOutline)
{
    const WaterRaster raster = riverSite();
    RasterReader reader{raster};
    const WholeRun run = runWhole(reader, raster.sampleAt(30, 30, kLevel), paramsAt(1.0), kMany);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_NEAR(run.stats.side, 60, 1e-9) << "the grid's limit";
    EXPECT_EQ(run.stats.piecesRead, 5u) << "x from 0 to 264 m in steps of 51 m; the sixth piece holds no water 2 cells in";
    EXPECT_EQ(run.stats.piecesDry, 0u);
    EXPECT_FALSE(run.stats.stopped);
    EXPECT_FALSE(run.stats.cancelled);
    EXPECT_NEAR(run.stats.level, kLevel, 0.01);
    EXPECT_EQ(run.stats.cell, 1.0);

    // Every end within a cell of the river's outline, in world coordinates, at the water's level; the shore
    // runs from the river's west end to its east end.
    ASSERT_FALSE(run.segments.empty());
    const std::array<double, 3> corners[4] = {{20, 25, 0}, {250, 25, 0}, {250, 35, 0}, {20, 35, 0}};
    double west = 1e30, east = -1e30;
    for (const WaterSegment& s : run.segments)
        for (const auto& end : {s.a, s.b}) {
            const double x = end[0] - kShift[0], y = end[1] - kShift[1];
            west = std::min(west, x), east = std::max(east, x);
            double nearest = 1e30;
            for (int k = 0; k < 4; ++k) nearest = std::min(nearest, distanceToSegment(x, y, corners[k], corners[(k + 1) % 4]));
            EXPECT_LE(nearest, 1.0) << "within a cell of the river's outline, at " << x << ", " << y;
            EXPECT_NEAR(end[2], kShift[2] + kLevel, 0.05);
        }
    EXPECT_NEAR(west, 20, 1.5);
    EXPECT_NEAR(east, 250, 1.5);
}

TEST(WaterWhole, APondNearTheSampleIsReadAsOnePiece)
{
    // Within 0.35 of the 60 m side of the sample in x and in y: no water cell lies inside a neighbour.
    const WaterRaster raster = site(200, 200, [](int c, int r) { return std::hypot(c + 0.5 - 100, r + 0.5 - 100) < 12; });
    RasterReader reader{raster};
    const WholeRun run = runWhole(reader, raster.sampleAt(100, 100, kLevel), paramsAt(1.0), kMany);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.stats.piecesRead, 1u);
    EXPECT_FALSE(run.stats.stopped);
}

TEST(WaterWhole, ThePieceLimitStopsTheRunAndACancelDuringAReadLeavesThatPieceUnsearched)
{
    const WaterRaster raster = riverSite();
    {
        RasterReader reader{raster};
        const WholeRun run = runWhole(reader, raster.sampleAt(30, 30, kLevel), paramsAt(1.0), kMany, 2);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_TRUE(run.stats.stopped);
        EXPECT_EQ(run.stats.piecesRead, 2u);
    }
    // The cancel comes while the third piece is read: two searched, the run cancelled with what it found. The
    // step text names the piece's side in the unit it was given.
    for (const auto& [unit, reading] : {std::pair{LengthUnit::unstated, "Reading piece 3 (60 m square, about "},
                                        std::pair{LengthUnit::foot, "Reading piece 3 (60 ft square, about "}}) {
        RasterReader reader{raster};
        water::WholeProgress progress;
        progress.lengths = {unit};
        reader.onRead = [&](int read) {
            if (read == 3) progress.cancel.store(true);
        };
        const WholeRun run = runWhole(reader, raster.sampleAt(30, 30, kLevel), paramsAt(1.0), kMany, 400, &progress);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.stats.cancelled);
        EXPECT_EQ(run.stats.piecesRead, 3u);
        EXPECT_EQ(progress.piecesDone.load(), 2) << "the third piece was read, never searched";
        EXPECT_GT(progress.pointsRead.load(), 0u);
        EXPECT_EQ(progress.currentText().rfind(reading, 0), 0u) << progress.currentText();
    }
    {
        // Cancelled in the first read: no piece found water, and there is no error to tell.
        RasterReader reader{raster};
        water::WholeProgress progress;
        reader.onRead = [&](int) { progress.cancel.store(true); };
        const WholeRun run = runWhole(reader, raster.sampleAt(30, 30, kLevel), paramsAt(1.0), kMany, 400, &progress);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.stats.cancelled);
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.segments.empty());
    }
}

TEST(WaterWhole, TheCellIsMeasuredRoundTheSampleAndTheSideShrinksOverADenseCloud)
{
    // 1 m cells with four points each: 6400 points in the 40 m square, spacing 0.5 m, cell 1.25 m.
    const WaterRaster raster = riverSite();
    RasterReader reader{raster};
    water::WholeProgress progress;
    std::string firstText;
    reader.onRead = [&](int read) {
        if (read == 1) firstText = progress.currentText();
    };
    const WholeRun run = runWhole(reader, raster.sampleAt(30, 30, kLevel), paramsAt(0, 16777216), kMany, 1, &progress);
    EXPECT_EQ(firstText, "Measuring the point spacing round the sample...");
    EXPECT_NEAR(run.stats.cell, 2.5 * std::sqrt(1600.0 / 6400.0), 1e-6);

    // A piece may hold a million points: over the first 600 m square's density the side is the largest the grid
    // allows, cut by 15 % steps while the square round the sample holds more.
    RasterReader dense{raster};
    const WholeRun big = runWhole(dense, raster.sampleAt(30, 30, kLevel), paramsAt(1.0, 16777216), 20000, 1);
    const double density = double(raster.points.size()) / 360000.0;
    double side = std::sqrt(20000 / density);
    EXPECT_LT(big.stats.side, side) << "the square round the sample is denser than the 600 m one";
    EXPECT_GE(big.stats.side, 60 * 0.85);
    EXPECT_LE(dense.largestRead, 20000u * 3 / 2 + 4);
}

TEST(WaterWhole, AnOverFullPieceIsReadInStripsThinnedToItsShare)
{
    // A tenth of the points a piece holds: the river is still found, and no read holds more than a strip.
    const WaterRaster raster = riverSite();
    RasterReader reader{raster};
    const WholeRun run = runWhole(reader, raster.sampleAt(30, 30, kLevel), paramsAt(3.0, 16777216), 1440, 1);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_LE(reader.largestRead, 1440u * 2) << "a strip holds about the share of a piece";
    EXPECT_GT(reader.reads, 5);
}

TEST(WaterWhole, TheRefusalsHaveTheirSentences)
{
    const WaterRaster raster = riverSite();
    RasterReader reader{raster};
    water::WholeIO io = reader.io();
    water::WholeRunStats stats;
    std::vector<WaterSegment> segments;
    std::string error;
    water::WholeIO noCount = io;
    noCount.countPoints = nullptr;
    EXPECT_FALSE(water::detectWaterWhole(raster.sampleAt(30, 30, kLevel), paramsAt(1), 1000, 400, noCount, segments,
                                         nullptr, stats, &error));
    EXPECT_EQ(error, "no way to read the cloud");
    EXPECT_FALSE(water::detectWaterWhole(raster.sampleAt(30, 30, kLevel, 9), paramsAt(1), 1000, 400, io, segments,
                                         nullptr, stats, &error));
    EXPECT_EQ(error, "select at least 10 points of the water first");
    water::WholeIO failing = io;
    failing.readPoints = [](const double*, const double*, std::vector<OctPoint>*, std::vector<std::uint8_t>*,
                            std::string* e) {
        *e = "";
        return false;
    };
    EXPECT_FALSE(water::detectWaterWhole(raster.sampleAt(30, 30, kLevel), paramsAt(1), 1000, 400, failing, segments,
                                         nullptr, stats, &error));
    EXPECT_EQ(error, "the cloud could not be read");
    // The first piece decides: a sample on land finds no water, with the engine's sentence.
    EXPECT_FALSE(water::detectWaterWhole(raster.sampleAt(5, 5, kLevel), paramsAt(1), 1000, 400, io, segments, nullptr,
                                         stats, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(stats.piecesRead, 1u);
}

}  // namespace
}  // namespace zelt
