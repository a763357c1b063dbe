#pragma once
// The footprint grid: every cell under a class-6 point marked, kept as a sparse set of 64 x 64-cell tiles so
// that memory follows the built area, not the cloud's extent. Cell (i, j) covers [i cell, (i + 1) cell) x
// [j cell, (j + 1) cell); in the tile (tx, ty) row r holds y = 64 ty + r and bit c (least significant first)
// x = 64 tx + c.
#include "analysis/buildings/run_records.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zelt::buildings {

class OccupancyGrid {
public:
    using Tile = std::array<std::uint64_t, 64>;
    enum class Axis { X, Y };
    enum class Kind { Dilate, Erode };

    // The tile there; a tile of zeros is made when there is none.
    Tile& tile(std::int32_t tx, std::int32_t ty);
    // The tile there or null.
    const Tile* find(std::int32_t tx, std::int32_t ty) const;
    void set(std::int32_t x, std::int32_t y);
    bool test(std::int32_t x, std::int32_t y) const;
    std::uint64_t count() const;
    bool empty() const { return tiles_.empty(); }

    // The tiles in creation order and their (tile x, tile y) keys, in the same order.
    const std::vector<Tile>& tiles() const { return tiles_; }
    const std::vector<std::array<std::int32_t, 2>>& keys() const { return keys_; }

    // Dilation or erosion along one axis by n cells (n at most 60; n <= 0 copies). Missing tiles are empty.
    static OccupancyGrid grow(const OccupancyGrid& grid, int n, Axis axis, Kind kind);
    // By a square of (2n + 1) x (2n + 1) cells: along x, then along y.
    static OccupancyGrid growSquare(const OccupancyGrid& grid, int n, Kind kind);
    // Leaves out the tiles whose rows are all zero; the others keep their order.
    void dropEmptyTiles();

private:
    std::unordered_map<std::uint64_t, std::uint32_t> index_;
    std::vector<Tile> tiles_;
    std::vector<std::array<std::int32_t, 2>> keys_;
};

// Fills gaps narrower than bldFillGap (a closing) and takes away parts narrower than bldMinWidth (an opening).
void cleanOccupancy(OccupancyGrid& grid, const BuildingParams& params);

}  // namespace zelt::buildings
