#pragma once
// The azimuth x elevation picture of a loaded cloud's scan grid: one pixel per block of raster cells, coloured
// by range, intensity, colour, normal or coverage, with the point each pixel shows.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/scans/scan_grid.h"

namespace zelt {
struct LoadedOctree;
}

namespace zelt::sg {

enum GridImageMode { gridRange = 0, gridIntensity = 1, gridColour = 2, gridNormal = 3, gridCoverage = 4 };

struct GridImageStats {
    std::uint64_t points = 0;  // points with a cell
    std::uint64_t hidden = 0;  // of them hidden or deleted
    std::uint64_t cells = 0;   // pixels reached by any point
    float rangeNear = 0, rangeFar = 0;
};

// Pixels kept in memory for one picture at most (about 14 bytes each while it is made).
inline constexpr std::uint64_t kGridImagePixelBudget = 64ull << 20;

struct GridImage {
    std::vector<std::uint8_t> rgba;
    std::vector<std::int32_t> pointOfPixel;  // -1: none
    int width = 0, height = 0;
    int cellsPerPixel = 1;  // raster cells along each axis that one pixel stands for
    GridImageStats stats;
};

// Whether the loaded cloud carries a usable scan grid (one entry per loaded point, rows and columns >= 1).
bool hasScanGrid(const LoadedOctree& cloud);

// The picture; `maxDimension` is the largest side the device shows (a larger raster is drawn with several
// cells per pixel). False, with `out` untouched, when the cloud has no scan grid or memory runs out (then
// `error` says so).
bool buildGridImage(const LoadedOctree& cloud, int mode, const double scanner[3], int maxDimension, GridImage& out,
                    std::string* error = nullptr);

// The E57 row and column of the first cell of a picture pixel.
void cellOfPixel(const GridInfo& info, int cellsPerPixel, int x, int y, int& row, int& column);

}  // namespace zelt::sg
