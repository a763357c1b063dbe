// The thinned sample of a scan read through its scan grid: the step along both raster axes, the coarse cells,
// the smallest target, deleted points and a cloud whose grid does not fit its points.
#include "registration/range_image_sample.h"

#include "cloud/loaded_octree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

// A scan of rows x cols cells, one point a cell; the azimuth runs along the columns.
LoadedOctree gridScan(int rows, int cols)
{
    LoadedOctree c;
    c.gridInfo.rows = rows;
    c.gridInfo.cols = cols;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            c.points.push_back(OctPoint{float(k), float(r), 1.0f, 0, 0, 0, 0});
            c.gridCells.push_back(std::int32_t(std::uint32_t(r) | (std::uint32_t(k) << 16)));
        }
    return c;
}

TEST(RangeImageSample, TheStepFollowsTheTargetAndTheCellsAreCoarse)
{
    struct Case {
        int rows, cols;
        std::int64_t target;
        std::size_t kept;
        std::uint32_t width, height;
    };
    // 100 asked samples as 1000; 1400 points stay whole (1.5 x 1000 is more), 1600 take every second cell.
    for (const Case& c : {Case{35, 40, 100, 1400, 40, 35}, Case{40, 40, 100, 400, 20, 20}, Case{40, 40, 1000, 400, 20, 20},
                          Case{40, 40, 2000, 1600, 40, 40}, Case{300, 300, 10000, 10000, 100, 100}}) {
        const LoadedOctree scan = gridScan(c.rows, c.cols);
        sg::RangeImageSample s;
        sg::sampleRangeImage(scan, c.target, s);
        EXPECT_EQ(s.xyz.size(), 3 * c.kept) << c.rows << " x " << c.cols << " for " << c.target;
        EXPECT_EQ(s.cells.size(), c.kept);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        const int step = int(c.cols / c.width);
        for (std::size_t i = 0; i < s.cells.size(); ++i) {
            // x is the column (azimuth), y the row (elevation): the coarse cell of that point.
            const int a = int(s.xyz[3 * i]), e = int(s.xyz[3 * i + 1]);
            ASSERT_EQ(a % step, 0);
            ASSERT_EQ(e % step, 0);
            ASSERT_EQ(s.cells[i], a / step + (e / step) * int(s.width));
        }
    }
}

TEST(RangeImageSample, DeletedPointsAndAGridThatDoesNotFitAreLeftOut)
{
    LoadedOctree scan = gridScan(40, 40);
    scan.points[0].x = std::nanf("");
    sg::RangeImageSample s;
    sg::sampleRangeImage(scan, 2000, s);
    EXPECT_EQ(s.cells.size(), 1599u);
    // Azimuth along the rows: the raster turns.
    scan.gridInfo.azimuthAlongRows = true;
    scan.gridInfo.cols = 20;  // cells in columns 20..39 lie outside it
    sg::sampleRangeImage(scan, 2000, s);
    EXPECT_EQ(s.width, 40u);
    EXPECT_EQ(s.height, 20u);
    EXPECT_EQ(s.cells.size(), 799u);
    // One entry short: no grid, every n-th point (deleted ones counted) instead.
    scan.gridCells.pop_back();
    sg::sampleRangeImage(scan, 1000, s);
    EXPECT_TRUE(s.cells.empty());
    EXPECT_EQ(s.width, 0u);
    EXPECT_EQ(s.xyz.size(), 3u * 799u);  // stride 2 over 1600 records, the first one deleted
}

}  // namespace
}  // namespace zelt
