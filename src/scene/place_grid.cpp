#include "scene/place_grid.h"

#include <array>
#include <bit>
#include <cmath>

namespace zelt {
namespace {

constexpr double kCell = 0.001;

// A position by its exact bits: positions at the same place group, whatever their coordinates' values.
using PositionBits = std::array<std::uint64_t, 3>;

PositionBits bitsOf(const glm::dvec3& p)
{
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z)};
}

struct PositionBitsHash {
    std::size_t operator()(const PositionBits& b) const
    {
        std::uint64_t h = b[0] * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ b[1]) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 31) ^ b[2]) * 0x94D049BB133111EBull;
        return std::size_t(h ^ (h >> 32));
    }
};

}  // namespace

std::int64_t PlaceGrid::cellOf(double v)
{
    double c = std::floor(v / kCell);
    if (!(c > -1e15 && c < 1e15)) c = 0;
    return std::int64_t(c);
}

std::uint64_t PlaceGrid::cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    const std::uint64_t m = (1u << 21) - 1;
    return (std::uint64_t(x) & m) << 42 | (std::uint64_t(y) & m) << 21 | (std::uint64_t(z) & m);
}

PlaceGrid::PlaceGrid(const std::vector<glm::dvec3>& positions)
{
    // The positions by cell, each cell's in their order.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::dvec3& p = positions[i];
        cells[cellKey(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(std::uint32_t(i));
    }
    spotOf_.resize(positions.size());
    spotsOfCell_.reserve(cells.size());
    std::unordered_map<PositionBits, std::uint32_t, PositionBitsHash> spotAt;  // a crowded cell's spots
    for (const auto& [key, ids] : cells) {
        const std::uint32_t first = std::uint32_t(places_.size());
        const bool crowded = ids.size() > 8;
        spotAt.clear();
        for (const std::uint32_t i : ids) {
            const glm::dvec3& p = positions[i];
            std::uint32_t s = std::uint32_t(places_.size());
            if (!crowded) {
                for (std::uint32_t t = first; t < places_.size(); ++t)
                    if (bitsOf(places_[t]) == bitsOf(p)) s = t;
            } else {
                s = spotAt.try_emplace(bitsOf(p), s).first->second;
            }
            if (s == places_.size()) places_.push_back(p);
            spotOf_[i] = s;
        }
        spotsOfCell_.emplace(key, std::pair{first, std::uint32_t(places_.size())});
    }
}

}  // namespace zelt
