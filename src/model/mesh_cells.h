#pragma once
// Grid cells and vertex maps shared by the kernels that weld and cluster a mesh's vertices.
#include <cstdint>
#include <utility>
#include <vector>

#include "model/mesh_geom.h"

namespace zelt::mesh_cells {

// A cell coordinate that stays defined for any double: far or non-finite values saturate.
inline std::int64_t cellCoordinate(double scaled)
{
    constexpr double limit = 4.0e18;
    if (!(scaled > -limit)) return -std::int64_t(4e18);
    if (scaled > limit) return std::int64_t(4e18);
    return std::int64_t(scaled);
}

inline std::uint64_t cellKey(std::int64_t cx, std::int64_t cy, std::int64_t cz)
{
    constexpr std::uint64_t mask = 0x1FFFFF;
    return (std::uint64_t(cx) & mask) << 42 | (std::uint64_t(cy) & mask) << 21 | (std::uint64_t(cz) & mask);
}

// The face's indices mapped into out, with repeats of the one before and a closing repeat of the first left out.
inline void mapFace(const std::vector<std::int32_t>& face, const std::vector<std::int32_t>& map, std::vector<std::int32_t>& out)
{
    out.clear();
    for (std::int32_t c : face) {
        const std::int32_t m = map[std::size_t(c)];
        if (out.empty() || out.back() != m) out.push_back(m);
    }
    while (out.size() >= 2 && out.back() == out.front()) out.pop_back();
}

inline void mapEdges(MeshGeom& mesh, const std::vector<std::int32_t>& map)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    for (const auto& [a, b] : mesh.edges) {
        const std::int32_t ma = map[std::size_t(a)], mb = map[std::size_t(b)];
        if (ma != mb) edges.emplace_back(ma, mb);
    }
    mesh.edges = std::move(edges);
}

}  // namespace zelt::mesh_cells
