#pragma once
// The scan grid of a cloud made from one terrestrial scan: "grid.txt" (one header line) and "grid.bin" (row
// and column of the scanner's raster for every point of "points.bin").
#include <cstdint>
#include <string>

namespace zelt {
struct LoadedOctree;
}

namespace zelt::sg {

struct GridInfo {
    int rows = 0;
    int cols = 0;
    bool azimuthAlongRows = false;
    bool azimuthIncreasing = false;
    bool elevationIncreasing = false;
    std::uint64_t placed = 0;
    std::uint64_t points = 0;
    double scanner[3] = {0, 0, 0};
};

}  // namespace zelt::sg

namespace zelt {

// Parses the eleven fields of "grid.txt"; the header is written only on success (magic exactly
// "ZELTGRID1", rows and columns from 1 to 65535).
bool readGridTxt(const std::string& text, sg::GridInfo* info);

// Attaches the cloud's scan grid to the loaded points (entries at 4 x fileFirst of each loaded node); false
// when there is none or it does not fit this "points.bin", with a sentence in `error` (may be null) for the
// latter. A failure leaves no grid.
bool loadScanGrid(LoadedOctree* cloud, std::string* error);

}  // namespace zelt
