#pragma once
// The boolean's weld of polygon corners by integer grid cells: each cell numbered by the vertex it made, in the
// order cells are first met. Open addressing over slots that hold a vertex number, the cells' keys kept in vertex
// order beside them, so a look-up reads a slot and a key where a node map chases a node of its own.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelt {

class GridWeld {
public:
    using Cell = std::array<long long, 3>;

    // Room for about `cells` cells before the first doubling.
    explicit GridWeld(std::size_t cells) { allocate(bitsFor(cells)); }

    // The cell's vertex number, and whether the cell was met now for the first time (its number is the count
    // of cells met before it).
    std::pair<std::int32_t, bool> vertexOf(const Cell& cell)
    {
        if (cells_.size() >= growAt_) grow();
        for (std::size_t slot = slotOf(cell);; slot = (slot + 1) & mask_) {
            const std::int32_t held = slots_[slot];
            if (held < 0) {
                slots_[slot] = std::int32_t(cells_.size());
                cells_.push_back(cell);
                return {slots_[slot], true};
            }
            const Cell& other = cells_[std::size_t(held)];
            if (other[0] == cell[0] && other[1] == cell[1] && other[2] == cell[2]) return {held, false};
        }
    }

    std::size_t size() const { return cells_.size(); }

private:
    static int bitsFor(std::size_t cells)
    {
        int bits = 4;
        while ((std::size_t(1) << bits) < 2 * cells) ++bits;
        return bits;
    }

    std::size_t slotOf(const Cell& c) const
    {
        const std::uint64_t h = std::uint64_t(c[0]) * 0x9E3779B97F4A7C15ull ^
                                std::uint64_t(c[1]) * 0xC2B2AE3D27D4EB4Full ^
                                std::uint64_t(c[2]) * 0x165667B19E3779F9ull;
        return std::size_t((h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull >> (64 - bits_));
    }

    void allocate(int bits)
    {
        bits_ = bits;
        mask_ = (std::size_t(1) << bits) - 1;
        growAt_ = (mask_ + 1) / 2;
        slots_.assign(mask_ + 1, -1);
    }

    // Doubles the slots before the cell that would fill them past half.
    void grow()
    {
        allocate(bits_ + 1);
        for (std::size_t v = 0; v < cells_.size(); ++v) {
            std::size_t slot = slotOf(cells_[v]);
            while (slots_[slot] >= 0) slot = (slot + 1) & mask_;
            slots_[slot] = std::int32_t(v);
        }
    }

    std::vector<std::int32_t> slots_;  // a vertex number, or -1 for a free slot
    std::vector<Cell> cells_;          // by vertex number
    std::size_t mask_ = 0, growAt_ = 0;
    int bits_ = 0;
};

}  // namespace zelt
