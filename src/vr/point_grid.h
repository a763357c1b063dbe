#pragma once
// A spatial hash over a cloud's points: cubic cells keyed by their packed integer coordinates. Built once per
// session; the queries that use it check real distances.
#include <glm/glm.hpp>

#include <cstdint>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace zelt {

struct LoadedOctree;

struct VrPointGrid {
    const LoadedOctree* cloud = nullptr;
    float cellSize = 1.0f, invCellSize = 1.0f;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;  // point indices, increasing
    // The occupied cells by increasing key (z, then y, then x): a query over many cells seeks its rows in it
    // instead of looking up every cell of its range.
    std::vector<std::pair<std::uint64_t, const std::vector<std::uint32_t>*>> sortedCells;
    // The lock the desktop holds while it edits the cloud's points; queries read the points under it shared.
    std::shared_mutex* pointsMutex = nullptr;
};

// The cell of a point in cloud-relative coordinates: each integer cell coordinate's low 21 bits, x in bits
// 0..20, y in 21..41, z in 42..62. A coordinate that is not a number or lies outside 32 bits counts as -2^31.
std::uint64_t pointGridKey(float x, float y, float z, float invCellSize);

// Indexes every point of the cloud; a requested cell not above 1e-6 m becomes 1 m. Returns the points indexed.
std::size_t buildPointGrid(VrPointGrid& grid, const LoadedOctree& cloud, float cellSize);

// How a radius query visits cells: a lookup of every cell of the cube around the centre, or a walk of the
// sorted occupied cells that seeks each occupied row of that cube and takes only its cells in range (both in the
// cube's own order, so both give the same indices in the same order). Automatic looks cells up only for small
// cubes: a 20 m query at 3 cm cells is about 1.5 x 10^9 lookups, while the walk costs the occupied cells it
// takes plus a seek per occupied row.
enum class VrGridWalk { Automatic, CellCube, OccupiedCells };

// The indices of cloud points within r of the centre (cloud-relative), at most `cap`: cells z outermost, x
// innermost, each cell's indices ascending. `out` is cleared first; returns the count. Takes the grid's points
// lock itself: call it without holding that lock.
std::size_t gridIndicesInRadius(const VrPointGrid& grid, const glm::vec3& centre, float r,
                                std::vector<std::uint32_t>& out, std::size_t cap,
                                VrGridWalk walk = VrGridWalk::Automatic);

// The indices of cloud points inside the axis-aligned box [lo, hi] (cloud-relative, bounds included), at most
// `cap`, visiting only the cells the box covers: cells z outermost, x innermost from lo's cell, each cell's
// indices ascending. `out` is cleared first; returns the count. Takes the grid's points lock itself.
std::size_t gridIndicesInBox(const VrPointGrid& grid, const glm::vec3& lo, const glm::vec3& hi,
                             std::vector<std::uint32_t>& out, std::size_t cap);

}  // namespace zelt
