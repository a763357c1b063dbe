#pragma once
// Point rasters for the water tests: rectangles of cells filled with a few points each at a height and in a
// colour, on a grid that the engine's own grid meets cell for cell (raster cell (c, r) is grid cell (c + 2,
// r + 2)), so that a test states its water in cells.
#include "analysis/water_params.h"
#include "cloud/octree/octree_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelt::test {

struct Colour {
    std::uint8_t r, g, b;
};
inline constexpr Colour kWaterColour{40, 80, 160};
inline constexpr Colour kLandColour{150, 120, 60};

struct WaterRaster {
    double cell;
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    explicit WaterRaster(double cellSize) : cell(cellSize)
    {
        add(0.05 * cell, 0.05 * cell, 50, kLandColour, 2);  // pins the grid's origin to the raster's
    }
    void add(double x, double y, double z, Colour c, std::uint8_t cls)
    {
        OctPoint p;
        p.x = float(x), p.y = float(y), p.z = float(z), p.r = c.r, p.g = c.g, p.b = c.b, p.a = 100;
        points.push_back(p);
        classes.push_back(cls);
    }
    // Cells c0..c1-1 by r0..r1-1, four points each at height z.
    void fill(int c0, int r0, int c1, int r1, double z, Colour colour, std::uint8_t cls = 2)
    {
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                for (double oy : {0.3, 0.8})
                    for (double ox : {0.3, 0.8}) add((c + ox) * cell, (r + oy) * cell, z, colour, cls);
    }
    // Ten sample points in the middle of a cell, at height z in the water's colour.
    std::vector<OctPoint> sampleAt(int c, int r, double z, int count = 10) const
    {
        std::vector<OctPoint> s;
        for (int i = 0; i < count; ++i) {
            OctPoint p;
            p.x = float((c + 0.3 + 0.04 * i) * cell), p.y = float((r + 0.5) * cell), p.z = float(z);
            p.r = kWaterColour.r, p.g = kWaterColour.g, p.b = kWaterColour.b, p.a = 100;
            s.push_back(p);
        }
        return s;
    }
};

// Whether raster cell (c, r) came out as water.
inline bool isWater(const water::Result& r, int c, int row)
{
    const int gc = c + 2, gr = row + 2;
    if (gc < 0 || gr < 0 || gc >= r.gridCols || gr >= r.gridRows) return false;
    return (r.cellKinds[std::size_t(gr) * std::size_t(r.gridCols) + std::size_t(gc)] & 4) != 0;
}

inline std::size_t waterCells(const water::Result& r)
{
    std::size_t n = 0;
    for (std::uint8_t k : r.cellKinds) n += (k & 4) ? 1 : 0;
    return n;
}

// The grid as text, top row first: '~' water, '#' land with points, '.' empty (for failure messages).
inline std::string waterMap(const water::Result& r)
{
    std::string out;
    for (int row = r.gridRows - 1; row >= 0; --row) {
        for (int c = 0; c < r.gridCols; ++c) {
            const std::uint8_t k = r.cellKinds[std::size_t(row) * std::size_t(r.gridCols) + std::size_t(c)];
            out += (k & 4) ? '~' : (k & 3) ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

}  // namespace zelt::test
