#pragma once
// The working state of one water detection run, shared by its stages: the plan grid and its per-cell layers,
// the sample's figures and the parameters. Lives for one call of the engine.
#include "analysis/water_params.h"
#include "cloud/octree/octree_format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zelt::water {

inline constexpr std::int32_t kFar = 1 << 29;  // "infinite" in chamfer units and surround steps

struct WaterRun {
    const Params& p;
    Result& r;
    // The sample.
    std::vector<OctPoint> sample;  // the valid points
    double level0 = 0, tol = 0, colourK = 3;
    bool classesInUse = false;
    // The grid.
    int columns = 0, rows = 0;
    double originX = 0, originY = 0, cell = 1;
    std::size_t cells = 0;
    std::vector<std::uint8_t> groundFromNonVeg;  // the cell's ground is of points outside the vegetation classes
    std::vector<std::uint8_t> kind, vegStand, outside, cover, high, water, underTrees;
    std::vector<float> ground, colourLevel, hueLevel, level;
    std::uint64_t waterPoints = 0;

    WaterRun(const Params& params, Result& result) : p(params), r(result) {}
    static float nan() { return std::numeric_limits<float>::quiet_NaN(); }
    std::size_t index(int c, int row) const { return std::size_t(row) * std::size_t(columns) + std::size_t(c); }
    int col(std::size_t i) const { return int(i % std::size_t(columns)); }
    int row(std::size_t i) const { return int(i / std::size_t(columns)); }
    bool onGrid(int c, int row) const { return c >= 0 && row >= 0 && c < columns && row < rows; }
    bool borderRing(std::size_t i) const
    {
        const int c = col(i), rw = row(i);
        return c == 0 || rw == 0 || c == columns - 1 || rw == rows - 1;
    }
    // One of the two outermost rows or columns each side, beyond the area searched.
    bool inMargin(std::size_t i) const
    {
        const int c = col(i), rw = row(i);
        return c < 2 || rw < 2 || c >= columns - 2 || rw >= rows - 2;
    }
    bool cellOfPoint(double x, double y, int* c, int* rw) const
    {
        const double fc = std::floor((x - originX) / cell), fr = std::floor((y - originY) / cell);
        if (!(fc >= 0 && fr >= 0 && fc < columns && fr < rows)) return false;
        *c = int(fc), *rw = int(fr);
        return true;
    }
    bool inParamsBox(double x, double y) const
    {
        return !p.hasBox || (x >= p.boxMinX && x <= p.boxMaxX && y >= p.boxMinY && y <= p.boxMaxY);
    }
    // Off the grid, or (with a box) its centre outside the box.
    bool outsideCell(int c, int rw) const
    {
        if (!onGrid(c, rw)) return true;
        if (!p.hasBox) return false;
        const double x = (c + 0.5) * cell + originX, y = (rw + 0.5) * cell + originY;
        return x < p.boxMinX || x > p.boxMaxX || y < p.boxMinY || y > p.boxMaxY;
    }
    // The four neighbours (left, right, below, above) of a cell; false for one off the grid.
    bool neighbour4(std::size_t i, int k, std::size_t* out) const
    {
        static constexpr int dc[4] = {-1, 1, 0, 0}, dr[4] = {0, 0, -1, 1};
        const int c = col(i) + dc[k], rw = row(i) + dr[k];
        if (!onGrid(c, rw)) return false;
        *out = index(c, rw);
        return true;
    }
    // The eight neighbours: the four, then lower-left, lower-right, upper-left, upper-right; cost 3 or 4.
    bool neighbour8(std::size_t i, int k, std::size_t* out, int* cost) const
    {
        static constexpr int dc[8] = {-1, 1, 0, 0, -1, 1, -1, 1}, dr[8] = {0, 0, -1, 1, -1, -1, 1, 1};
        const int c = col(i) + dc[k], rw = row(i) + dr[k];
        if (!onGrid(c, rw)) return false;
        *out = index(c, rw);
        *cost = k < 4 ? 3 : 4;
        return true;
    }
    double clearance() const { return std::max<double>(p.clearance, tol); }
    int rings() const { return std::max(int(std::lround(1.0 / cell)), 1); }
};

// The growth of the water out of the sample's cells: false (with the refusal) when no seed cell takes water.
bool growWater(WaterRun& run, std::string* error);
// The result's figures and grids and the shore lines: false when the water gives no line.
bool traceShores(WaterRun& run, std::string* error);

}  // namespace zelt::water
