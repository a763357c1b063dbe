#pragma once
// A uniform grid of cubic cells in one open-addressed hash table, with the indexed points copied cell by cell
// so that a query reads contiguous memory only. Once built, any number of threads may query it at once.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelt {

// Cell coordinates are limited to +-(2^20 - 1) so that three of them pack into one 63-bit key.
inline constexpr std::int64_t kVoxelCellLimit = (std::int64_t(1) << 20) - 1;
inline constexpr std::uint64_t kEmptyVoxelKey = ~std::uint64_t(0);
inline constexpr std::uint32_t kNoVoxelPoint = 0xFFFFFFFFu;

// The cell of one coordinate: floor(v * inverseCell). Empty for NaN, infinity and cells beyond the key range;
// the range is checked in double before any integer conversion.
std::optional<std::int64_t> voxelCell(float v, double inverseCell);
// The packed key of a point's cell (21 bits an axis), or empty when the point is not indexable.
std::optional<std::uint64_t> voxelKey(float x, float y, float z, double inverseCell);
// MurmurHash3's 64-bit finaliser.
std::uint64_t fmix64(std::uint64_t k);

class VoxelHash {
public:
    double cellSize = 0.1;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> slotStart;
    std::vector<std::uint32_t> slotCount;
    std::vector<std::uint32_t> pointIndex;
    std::vector<float> pointXyz;
    const std::vector<float>* source = nullptr;
    // The least and greatest cell coordinates of the indexed points, axis by axis (low above high when none).
    std::array<std::int64_t, 3> cellLow{1, 1, 1}, cellHigh{0, 0, 0};

    // Indexes the points of xyz (3 floats a point) with cells of edge max(cell, 1e-4); replaces everything.
    void build(const std::vector<float>& xyz, double cell);
    // Source index of the nearest indexed point with squared distance strictly below radius^2 (ties: the first
    // met on a visit of the query's cube of cells, z, y, x rising, as within lists them), or kNoVoxelPoint.
    // outDist2 receives the best squared distance (radius^2 when none).
    std::uint32_t nearest(float x, float y, float z, double radius, float* outDist2 = nullptr) const;
    // Appends the source index of every indexed point with squared distance at most radius^2.
    void within(float x, float y, float z, double radius, std::vector<std::uint32_t>& out) const;
    // The same points in the same order, as their positions in the packed arrays (pointXyz, pointIndex).
    void withinPositions(float x, float y, float z, double radius, std::vector<std::uint32_t>& out) const;
    // Bytes the index holds (its table and its packed copy, capacities counted).
    std::size_t heldBytes() const;

private:
    // Moves the claimed cells to a table sized for `cells` when that is smaller, renumbering slotOf's slots.
    void fitTableToCells(std::size_t cells, std::vector<std::uint32_t>& slotOf);
    // The slot holding key, or -1.
    std::int64_t findSlot(std::uint64_t key) const;
    template <typename Visit>
    void visitCells(float x, float y, float z, double radius, Visit&& visit) const;
};

}  // namespace zelt
