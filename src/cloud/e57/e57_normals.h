#pragma once
// Normals from E57 scan grids: every point of a scan with row and column indices is placed in its cell, and
// tangents along the row and the column (or a small plane fit) give its normal, turned towards the scanner and
// rotated by the scan's pose. Point indices are 64-bit, and a grid covers one scan at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "cloud/e57/e57_scans.h"

namespace e57 {

inline constexpr std::int64_t kMaxGridCells = 67108864;
inline constexpr std::size_t kMaxDuplicates = 8388608;

struct NormalGrid {
    std::int32_t rows = 0, columns = 0, firstRow = 0, firstColumn = 0;
    bool enabled = false;
    std::vector<float> positions;     // 3 per cell, scan coordinates
    std::vector<std::uint64_t> point; // index of the cell's point within the scan, kEmpty for none
    std::vector<std::pair<std::uint64_t, std::uint32_t>> duplicates;
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);

    void reset(const ScanInfo& scan);
    // index: the point's number within the scan's written points.
    void place(std::uint64_t index, const Pt& p);
};

struct Eigen3 {
    double values[3];
    double vectors[3][3];  // vectors[k] belongs to values[k]
};
Eigen3 eigenSym3(const double m[3][3]);

double gridAngularStep(const NormalGrid& g);
// normals: one 4-byte value per point of the scan (x, y, z as signed bytes, byte 3 = 1), zero for none.
void gridNormals(const NormalGrid& g, const double rotation[4], std::vector<std::array<std::int8_t, 4>>& normals);
void fillGridNormals(const NormalGrid& g, std::vector<std::array<std::int8_t, 4>>& normals);
void copyToDuplicates(const NormalGrid& g, std::vector<std::array<std::int8_t, 4>>& normals);

}  // namespace e57
