#pragma once
// A spatial hash over a cloud's points: cubic cells keyed by their packed integer coordinates. Built once per
// session; the queries that use it check real distances.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zelt {

struct LoadedOctree;

struct VrPointGrid {
    const LoadedOctree* cloud = nullptr;
    float cellSize = 1.0f, invCellSize = 1.0f;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;  // point indices, increasing
};

// The cell of a point in cloud-relative coordinates: each integer cell coordinate's low 21 bits, x in bits
// 0..20, y in 21..41, z in 42..62. A coordinate that is not a number or lies outside 32 bits counts as -2^31.
std::uint64_t pointGridKey(float x, float y, float z, float invCellSize);

// Indexes every point of the cloud; a requested cell not above 1e-6 m becomes 1 m. Returns the points indexed.
std::size_t buildPointGrid(VrPointGrid& grid, const LoadedOctree& cloud, float cellSize);

}  // namespace zelt
