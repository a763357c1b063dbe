/*
 * Checks the picture drawn from a cloud with a scan grid: its colours, its statistics, and the way
 * back from a pixel to a point and a cell. GridCloud fills a LoadedOctree by hand with points and
 * cell entries in step, and image() draws it in the chosen mode. The tests then compare single
 * pixels, the range stretch, all pixels under several orientations, and the reduced size of very
 * large rasters. The last one breaks the match between points and cells, which must be refused.
 */
#include "cloud/scans/scan_grid_raster.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cloud/loaded_octree.h"

namespace {
using zelt::sg::GridImage;

// With the scanner at the origin and points added at (range, 0, 0), a point's distance is simply
// its x.
const double kScanner[3] = {0, 0, 0};

// Row in the low 16 bits, column in the high ones: row 1, column 2 gives 131073. The shift is done
// unsigned because columns from 32768 on reach the sign bit, and readers must convert back to
// unsigned before shifting down.
std::int32_t entry(int row, int col) { return std::int32_t(std::uint32_t(row) | (std::uint32_t(col) << 16)); }

// A cloud on a rows x cols raster (azimuth along the columns, both angles increasing); points are added per cell.
struct GridCloud {
    zelt::LoadedOctree cloud;
    GridCloud(int rows, int cols)
    {
        cloud.gridInfo.rows = rows;
        cloud.gridInfo.cols = cols;
        cloud.gridInfo.azimuthIncreasing = true;
        cloud.gridInfo.elevationIncreasing = true;
    }
    void add(int row, int col, float range, std::uint8_t intensity = 0, bool deleted = false)
    {
        // A NaN x marks a point as deleted; it still takes its place in both arrays.
        zelt::OctPoint p{deleted ? std::nanf("") : range, 0, 0, 10, 20, 30, intensity};
        cloud.points.push_back(p);
        // One entry per point, at the same index: the picture is refused when the two lengths
        // differ.
        cloud.gridCells.push_back(entry(row, col));
    }
    GridImage image(int mode, int maxDimension = 16384)
    {
        GridImage img;
        EXPECT_TRUE(zelt::sg::buildGridImage(cloud, mode, kScanner, maxDimension, img));
        return img;
    }
};

std::array<int, 4> pixel(const GridImage& img, int x, int y)
{
    // Four bytes per pixel, row by row from the top. The index is widened first so that large
    // pictures do not overflow int.
    const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ScanGridImage, CoverageColoursCountShownAndHiddenPoints)
{
    GridCloud g(2, 4);
    g.add(0, 0, 5);                       // one shown point
    g.add(0, 1, 5), g.add(0, 1, 6);       // two
    g.add(1, 0, 5, 0, true);              // deleted only
    // The cap applies to the count per cell only; the total below still has them all: 1 + 2 + 1 +
    // 300 = 304, with the deleted point included.
    for (int i = 0; i < 300; ++i) g.add(1, 1, 5);  // the counter stops at 255
    const GridImage img = g.image(zelt::sg::gridCoverage);
    ASSERT_EQ(img.width, 4);
    ASSERT_EQ(img.height, 2);
    // azimuth (column) c goes to x = 3 - c, elevation (row) r to y = 1 - r.
    EXPECT_EQ(pixel(img, 3, 1), (std::array<int, 4>{90, 190, 110, 255}));
    EXPECT_EQ(pixel(img, 2, 1), (std::array<int, 4>{235, 200, 60, 255}));
    EXPECT_EQ(pixel(img, 3, 0), (std::array<int, 4>{200, 60, 50, 255}));
    EXPECT_EQ(pixel(img, 2, 0), (std::array<int, 4>{235, 200, 60, 255}));
    EXPECT_EQ(pixel(img, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(img.stats.points, 304u);
    EXPECT_EQ(img.stats.hidden, 1u);
    EXPECT_EQ(img.stats.cells, 4u);
    // The deleted-only pixel stays transparent in the other modes.
    EXPECT_EQ(pixel(g.image(zelt::sg::gridRange), 3, 0)[3], 0);
}

TEST(ScanGridImage, RangeStretchRunsFromTheSecondToTheNinetyEighthPercentile)
{
    GridCloud one(1, 1);
    one.add(0, 0, 7);
    const GridImage single = one.image(zelt::sg::gridRange);
    EXPECT_EQ(single.stats.rangeNear, 7.0f);
    // With a single range near and far would coincide, so far is set 0.001 above near and the
    // stretch keeps a width.
    EXPECT_FLOAT_EQ(single.stats.rangeFar, 7.001f);
    EXPECT_EQ(pixel(single, 0, 0), (std::array<int, 4>{26, 31, 115, 255})) << "dark blue";

    GridCloud g(1, 100);
    for (int c = 0; c < 100; ++c) g.add(0, c, float(c + 1), std::uint8_t(c * 2));
    // This point has index 100 and replaces range 51 as the one shown in column 50. The shown
    // ranges are then 0.5, 1, 2 ... 50, 52 ... 100, still 100 values, so position 2 is 2 and
    // position 98 is 99.
    g.add(0, 50, 0.5f);  // the nearest point of a cell is the one shown
    const GridImage img = g.image(zelt::sg::gridRange);
    EXPECT_EQ(img.stats.rangeNear, 2.0f);  // position 2 of 0.5, 1, 2, 3, ...
    EXPECT_EQ(img.stats.rangeFar, 99.0f);          // position 98
    // Column 0 has range 1, nearer than near, and is clamped to the first colour; column 99 with
    // range 100 is clamped at the other end.
    EXPECT_EQ(pixel(img, 99, 0), (std::array<int, 4>{26, 31, 115, 255}));
    EXPECT_EQ(pixel(img, 0, 0), (std::array<int, 4>{217, 51, 38, 255})) << "red beyond far";
    EXPECT_EQ(img.pointOfPixel[99 - 50], 100);
    const GridImage grey = g.image(zelt::sg::gridIntensity);
    EXPECT_EQ(pixel(grey, 99, 0)[0], 0);
    // Intensity is stretched as well: the raw value in column 99 is only 198, yet it shows as full
    // white.
    EXPECT_EQ(pixel(grey, 0, 0)[0], 255);
}

TEST(ScanGridImage, PixelsMapBackToTheirRowAndColumn)
{
    for (const bool alongRows : {false, true})
        for (const bool flips : {false, true}) {
            GridCloud g(7, 11);
            g.cloud.gridInfo.azimuthAlongRows = alongRows;
            g.cloud.gridInfo.azimuthIncreasing = flips;
            g.cloud.gridInfo.elevationIncreasing = !flips;
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 11; ++c) g.add(r, c, 1 + r + c);
            // The limit of 4 forces blocks: 11 cells along one side need at least three cells per
            // pixel, while 16384 leaves one cell per pixel.
            for (const int maxDim : {16384, 4}) {
                const GridImage img = g.image(zelt::sg::gridRange, maxDim);
                ASSERT_LE(std::max(img.width, img.height), maxDim);
                for (int y = 0; y < img.height; ++y)
                    for (int x = 0; x < img.width; ++x) {
                        const std::int32_t point = img.pointOfPixel[std::size_t(y) * img.width + x];
                        ASSERT_GE(point, 0);
                        int row = -1, col = -1;
                        zelt::sg::cellOfPixel(g.cloud.gridInfo, img.cellsPerPixel, x, y, row, col);
                        // The pixel's first cell holds the nearest point of its block.
                        const std::uint32_t e = std::uint32_t(g.cloud.gridCells[std::size_t(point)]);
                        EXPECT_EQ(int(e & 0xFFFF), row) << alongRows << flips << maxDim << " " << x << "," << y;
                        EXPECT_EQ(int(e >> 16), col);
                    }
            }
        }
}

TEST(ScanGridImage, LargeRastersAreDrawnWithSeveralCellsPerPixel)
{
    // A 40,000 x 20,000 scan is wider than the device allows, and three cells per pixel would still hold
    // 89 million pixels; four keep the picture inside the memory budget.
    GridCloud g(20000, 40000);
    // Points in two opposite corners are enough, since the size comes from the grid's rows and
    // columns. Column 39999 also sets the top bit of its cell entry.
    g.add(0, 0, 3);
    g.add(19999, 39999, 4);
    const GridImage img = g.image(zelt::sg::gridCoverage, 16384);
    EXPECT_EQ(img.cellsPerPixel, 4);
    EXPECT_EQ(img.width, 10000);
    EXPECT_EQ(img.height, 5000);
    EXPECT_LE(std::uint64_t(img.width) * img.height, zelt::sg::kGridImagePixelBudget);
    EXPECT_EQ(img.stats.cells, 2u);
}

TEST(ScanGridImage, ACloudWithoutAMatchingGridHasNoPicture)
{
    GridCloud g(2, 2);
    g.add(0, 0, 1);
    // Two cell entries now stand against one point, so an index no longer pairs them.
    g.cloud.gridCells.push_back(0);
    GridImage img;
    img.width = 5;
    EXPECT_FALSE(zelt::sg::buildGridImage(g.cloud, 0, kScanner, 16384, img));
    EXPECT_EQ(img.width, 5) << "untouched";
}

}  // namespace
