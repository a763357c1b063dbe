#pragma once
// What road detection and the road area engine share: sparse grids kept as tiles of 128 x 128 cells (made only
// where something is written), the joining of drawn segments into polylines at their millimetre end points,
// the distance from a point to a segment, and a straight-line fit.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zelt::roads {

inline constexpr int kTile = 128;
inline constexpr int kTileCells = kTile * kTile;

std::int32_t floorDiv(std::int32_t a, std::int32_t b);
std::uint64_t tileKey(std::int32_t tx, std::int32_t ty);
// The index of cell (x, y) inside its tile, rows along y.
int indexInTile(std::int32_t x, std::int32_t y);

struct ByteTileGrid {
    std::unordered_map<std::uint64_t, std::unique_ptr<std::array<std::uint8_t, kTileCells>>> tiles;
};
struct FloatTileGrid {
    std::unordered_map<std::uint64_t, std::unique_ptr<std::array<float, kTileCells>>> tiles;
};

// The cell, writable; a missing tile is made first (0 bytes / NaN floats) when create is set, else none.
std::uint8_t* cellRef(ByteTileGrid& grid, std::int32_t x, std::int32_t y, bool create);
float* cellRef(FloatTileGrid& grid, std::int32_t x, std::int32_t y, bool create);
// 0 for a cell of a missing tile (and *missing set to 1 when given).
std::uint8_t byteCellAt(const ByteTileGrid& grid, std::int32_t x, std::int32_t y, std::uint8_t* missing = nullptr);
float floatCellAt(const FloatTileGrid& grid, std::int32_t x, std::int32_t y);

struct Point3 {
    double x = 0, y = 0, z = 0;
};
using Polyline = std::vector<Point3>;
using Segment = std::array<double, 6>;  // x0, y0, z0, x1, y1, z1

// The end points' key to the millimetre: llround(x * 1000) high, llround(y * 1000) low.
std::uint64_t millimetreKey(double x, double y);
// Joins the segments into polylines where their ends share a millimetre key (branch points end polylines;
// loops end on their first point). True when at least one polyline was made.
bool chainSegments(const std::vector<Segment>& segments, std::vector<Polyline>& polylines);
double pointSegmentDistance(double px, double py, const Point3& a, const Point3& b);
// Least squares y = intercept + slope x over the pairs whose y is a number; false with fewer than minimum.
bool fitLine(const std::vector<double>& xs, const std::vector<double>& ys, int minimum, double& intercept, double& slope);

}  // namespace zelt::roads
