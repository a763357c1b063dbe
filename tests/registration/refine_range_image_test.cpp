#include "registration/refine_range_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <new>
#include <stdexcept>

#include "registration/reg_threads.h"

namespace zelt::sr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A scanner at the origin of a 10 x 8 x 3 m box room (floor at -1.5 m), one ray a grid cell: columns around
// the full turn, rows from -60 to +60 degrees of elevation.
ScanIn boxScan(std::uint32_t cols, std::uint32_t rows)
{
    ScanIn scan;
    scan.hasStation = true;
    scan.gridCols = cols;
    scan.gridRows = rows;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < cols; ++c) {
            const double az = -kPi + (c + 0.5) * 2 * kPi / cols;
            const double el = (-60 + (r + 0.5) * 120.0 / rows) * kPi / 180;
            const double d[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
            const double half[3] = {5, 4, 1.5};
            double t = 1e30;
            for (int k = 0; k < 3; ++k)
                if (std::abs(d[k]) > 1e-12) t = std::min(t, half[k] / std::abs(d[k]));
            scan.points.insert(scan.points.end(), {float(t * d[0]), float(t * d[1]), float(t * d[2])});
            scan.gridCells.push_back(c + r * cols);
        }
    return scan;
}

TEST(RefineV3Records, ScanOutDefaultsToNothingMeasuredAndTheIdentity)
{
    const ScanOut out;
    EXPECT_EQ(out.correction, glm::dmat4(1.0));
    EXPECT_EQ(out.keptPoints, 0u);
    EXPECT_FALSE(out.scanGrid);
    EXPECT_TRUE(out.note.empty());
    const Params p;
    EXPECT_EQ(p.planarityMax, 0.05);
    EXPECT_EQ(p.referencePointCap, 40000000u);
}

TEST(RefineRangeImage, GridScanOfARoomHasCleanWallNormalsAndABoundedLookupImage)
{
    const ScanIn scan = boxScan(720, 240);  // 0.5 degree cells
    ScanImage image;
    ScanOut out;
    const auto centroid = buildRangeImage(scan, Params{}, 3, image, out);
    EXPECT_TRUE(image.fromGrid);
    EXPECT_TRUE(out.scanGrid);
    EXPECT_EQ(out.keptPoints, 720u * 240u);
    EXPECT_EQ(out.imageCols, 720u);
    EXPECT_EQ(out.imageRows, 240u);
    EXPECT_NEAR(out.imageStepDeg, 0.5, 0.02);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[1].cols, 360);
    EXPECT_EQ(image.levels[2].rows, 60);
    EXPECT_NEAR(image.levels[2].step, 4 * image.step, 1e-15);
    EXPECT_TRUE(image.usable);
    EXPECT_GT(out.cleanNormals, 720u * 240u * 8 / 10);
    EXPECT_LT(std::abs(centroid[0]), 0.2);
    // Clean normals on the wall x = +5, away from its edges (where the image window reaches round the corner),
    // face the scanner: (-1, 0, 0), weighed by the cosine of the incidence.
    std::size_t onWall = 0;
    for (std::size_t i = 0; i < image.ranges.size(); ++i) {
        if (image.normalWeights[i] <= 0 || std::abs(image.points[3 * i] - 5) > 1e-3 ||
            std::abs(image.points[3 * i + 1]) > 3.5 || std::abs(image.points[3 * i + 2]) > 1.2)
            continue;
        EXPECT_NEAR(image.normals[3 * i], -1, 1e-3);
        EXPECT_NEAR(image.normalWeights[i], (5.0 / std::sqrt(std::pow(image.points[3 * i], 2) + std::pow(image.points[3 * i + 1], 2) + std::pow(image.points[3 * i + 2], 2))), 1e-3);
        ++onWall;
    }
    EXPECT_GT(onWall, 1000u);
    // The lookup image has at most 4 cells a kept point (the grid step alone would give 720 x 360).
    EXPECT_LE(double(image.directionCols) * image.directionRows, 4.0 * double(out.keptPoints));
    EXPECT_GE(image.directionStep, image.step);
    std::size_t held = 0;
    for (const std::int32_t u : image.directionCells) held += u >= 0;
    EXPECT_GT(held, image.directionCells.size() / 4);
}

TEST(RefineRangeImage, GrazingWallsGetNoWeight)
{
    // In a corridor 1 m wide and 40 m long the side walls are seen ever more obliquely along it; where the cosine
    // is under 0.2 a point gets no weight, whether its image neighbours still gave it a normal or not.
    ScanIn scan = boxScan(720, 240);
    for (std::size_t i = 0; i < scan.points.size(); i += 3) scan.points[i + 1] *= 0.125f;  // y walls at +-0.5 m
    for (std::size_t i = 0; i < scan.points.size(); i += 3) scan.points[i] *= 4;           // x walls at +-20 m
    ScanImage image;
    ScanOut out;
    buildRangeImage(scan, Params{}, 1, image, out);
    std::size_t grazing = 0, weighted = 0;
    for (std::size_t i = 0; i < image.ranges.size(); ++i) {
        const float* p = &image.points[3 * i];
        if (std::abs(std::abs(p[1]) - 0.5f) > 1e-3 || std::abs(p[2]) > 1) continue;
        const double cosine = 0.5 / image.ranges[i];
        if (cosine < 0.17 || cosine >= 0.195) continue;
        ++grazing;
        weighted += image.normalWeights[i] > 0;
    }
    EXPECT_GT(grazing, 100u);
    EXPECT_EQ(weighted, 0u);
}

TEST(RefineRangeImage, GridsThatDoNotFitAreBinnedFromDirections)
{
    struct Case {
        const char* name;
        std::uint32_t cols, rows;
        bool sparse, grid;
    } cases[] = {{"2 x N", 2, 1000, false, true},
                 {"N x 2", 1000, 2, false, true},
                 {"1 x N", 1, 2000, false, false},
                 {"grid of 17 cells a point", 720, 240, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanIn scan = boxScan(c.cols, c.rows);
        if (c.sparse) {
            // Only every 17th point handed in, with its cell in the full grid.
            ScanIn thin = scan;
            thin.points.clear();
            thin.gridCells.clear();
            for (std::size_t i = 0; i < scan.gridCells.size(); i += 17) {
                thin.points.insert(thin.points.end(), scan.points.begin() + std::ptrdiff_t(3 * i),
                                   scan.points.begin() + std::ptrdiff_t(3 * i + 3));
                thin.gridCells.push_back(scan.gridCells[i]);
            }
            scan = thin;
        }
        ScanImage image;
        ScanOut out;
        buildRangeImage(scan, Params{}, 2, image, out);
        EXPECT_EQ(out.scanGrid, c.grid);
        EXPECT_EQ(out.note, c.sparse ? "grid too sparse: binned from directions" : "");
        if (!c.grid) {
            EXPECT_TRUE(image.directionCells.empty());
        }
    }
}

TEST(RefineRangeImage, NearDropNearestPointPerCellAndTooFewPoints)
{
    // 1200 points on a sphere of 2 m, then two more in one direction at 3 m and 2.5 m, and a point at the drop.
    ScanIn scan;
    scan.hasStation = true;
    for (int i = 0; i < 1200; ++i) {
        const double az = -kPi + (i % 60 + 0.5) * 2 * kPi / 60, el = (-40 + (i / 60) * 4.0) * kPi / 180;
        scan.points.insert(scan.points.end(), {float(2 * std::cos(el) * std::cos(az)), float(2 * std::cos(el) * std::sin(az)),
                                               float(2 * std::sin(el))});
    }
    scan.points.insert(scan.points.end(), {0, 0, -3.0f, 0, 0, -2.5f, 0, 0, -2.5f});
    scan.points.insert(scan.points.end(), {0, 1.0f, 0, 0, 0.999f, 0, NAN, 0, 0});
    Params params;
    params.nearDrop = 1.0;
    ScanImage image;
    ScanOut out;
    buildRangeImage(scan, params, 1, image, out);
    EXPECT_EQ(out.keptPoints, 1204u);  // the point at the drop kept, the one a millimetre nearer and NaN dropped
    const ImageLevel& level = image.levels[0];
    const auto [c, r] = directionCell({0, 0, -1}, level.step, level.cols, level.rows);
    EXPECT_EQ(level.cells[std::size_t(c) + std::size_t(r) * std::size_t(level.cols)], 1201);  // the first of the nearest
    EXPECT_FALSE(out.scanGrid);
    EXPECT_GE(out.imageStepDeg, 0.02);
    EXPECT_LE(out.imageStepDeg, 1.0);

    scan.points.resize(3 * 999);
    out = ScanOut{};
    buildRangeImage(scan, params, 1, image, out);
    EXPECT_EQ(out.keptPoints, 999u);
    EXPECT_TRUE(image.points.empty());
    EXPECT_FALSE(image.usable);
    EXPECT_EQ(out.imageCols, 0u);
}

TEST(RefineRangeImage, AutomaticStepAndDirectionCells)
{
    // Dense in one degree squared: the floor of 0.02 degrees; 100 points over the whole sphere: each marks its own
    // degree cell, so the step stays near (under) one degree.
    std::vector<float> dense, sparse;
    for (int i = 0; i < 100000; ++i)
        dense.insert(dense.end(), {10, float(0.1 * (i % 300) / 300), float(0.1 * (i / 300) / 333.0)});
    for (int i = 0; i < 100; ++i) {
        const double az = i * 2.4, z = -1 + 2 * (i + 0.5) / 100;
        sparse.insert(sparse.end(), {float(std::sqrt(1 - z * z) * std::cos(az)), float(std::sqrt(1 - z * z) * std::sin(az)), float(z)});
    }
    EXPECT_NEAR(automaticStep(dense, {0, 0, 0}), 0.02 * kPi / 180, 1e-12);
    EXPECT_LE(automaticStep(sparse, {0, 0, 0}), kPi / 180);
    EXPECT_GT(automaticStep(sparse, {0, 0, 0}), 0.7 * kPi / 180);
    // Azimuth -pi is column 0, just below +pi the last; straight up the last row, straight down row 0.
    const double step = 2 * kPi / 36;
    EXPECT_EQ(directionCell({-1, -1e-9, 0}, step, 36, 18).first, 0);
    EXPECT_EQ(directionCell({-1, 1e-9, 0}, step, 36, 18).first, 35);
    EXPECT_EQ(directionCell({0, 0, 5}, step, 36, 18).second, 17);
    EXPECT_EQ(directionCell({0, 0, -5}, step, 36, 18).second, 0);
}

TEST(RefineRangeImage, ParallelForChunksVisitsEveryItemOnceAndRethrowsAFailedPiece)
{
    pinHardwareThreads(8);
    std::vector<std::atomic<int>> seen(10007);
    parallelForChunks(seen.size(), 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
    });
    for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
    failLoopPieceAt(2);
    std::atomic<int> items{0};
    EXPECT_THROW(parallelForChunks(seen.size(), 16, [&](std::size_t b, std::size_t e) { items += int(e - b); }),
                 std::bad_alloc);
    failLoopPieceAt(-1);
    pinHardwareThreads(-1);
    EXPECT_EQ(items.load(), int(seen.size()) - 16);  // every other piece was done before the error came back
}

}  // namespace
}  // namespace zelt::sr
