#pragma once
// Positions found again near a place: a grid of 1 mm cells whose positions are grouped by exact place, so a stack
// of coincident copies (as mirrors make them) is one spot, measured once however many copies it holds. Faces
// without corner ids use it to find the points their corners lie on.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

class PlaceGrid {
public:
    // Groups the positions, in their order: the i-th one belongs to spot spotOf(i).
    explicit PlaceGrid(const std::vector<glm::dvec3>& positions);

    std::uint32_t spotOf(std::size_t i) const { return spotOf_[i]; }
    std::size_t spotCount() const { return places_.size(); }
    const glm::dvec3& place(std::uint32_t spot) const { return places_[spot]; }

    // Calls visit(cellOrder, spot) for every spot in the 27 cells around v; cellOrder (0 to 26) numbers the cells
    // in one fixed order, so that a caller can break ties between cells the same way every time.
    template <class Visit>
    void forSpotsNear(const glm::dvec3& v, Visit&& visit) const
    {
        const std::int64_t cx = cellOf(v.x), cy = cellOf(v.y), cz = cellOf(v.z);
        std::uint32_t cellOrder = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz, ++cellOrder) {
                    const auto it = spotsOfCell_.find(cellKey(cx + dx, cy + dy, cz + dz));
                    if (it == spotsOfCell_.end()) continue;
                    for (std::uint32_t s = it->second.first; s < it->second.second; ++s) visit(cellOrder, s);
                }
    }

private:
    static std::int64_t cellOf(double v);
    static std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z);

    std::vector<glm::dvec3> places_;
    std::vector<std::uint32_t> spotOf_;
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> spotsOfCell_;  // [first, end)
};

}  // namespace zelt
