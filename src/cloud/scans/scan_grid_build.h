#pragma once
// Gives every point of an octree cloud the row and column of the terrestrial scan it came from: the scan's
// raster is re-read from the source E57, indexed on a millimetre lattice and every cloud point looked up in it.
// The result is the pair "grid.bin" / "grid.txt" of scan_grid.h.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "cloud/e57/e57_grid.h"

namespace zelt {
class OctreeSource;
}

namespace zelt::sg {

// Shared between the worker and the UI thread.
struct Ctl {
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
};

struct AttachResult {
    std::int32_t rows = 0, columns = 0;
    std::uint64_t points = 0;
    std::uint64_t placed = 0;
    std::uint64_t exact = 0;  // placed points whose millimetre key is their scan point's own
    bool azimuthAlongRows = false;
    bool azimuthIncreasing = false;
    bool elevationIncreasing = false;
};

struct Orientation {
    bool azimuthAlongRows = false;
    bool azimuthIncreasing = false;
    bool elevationIncreasing = false;
};

// Scan points by millimetre lattice key (three 21-bit fields); the first record of a key owns it.
class ScanIndex {
public:
    bool build(const e57::ScanGrid& grid);
    // (row << 16) | column of the scan point at the world position, or -1; `exact` tells whether the key
    // matched directly (else a neighbouring key within 1.5 mm).
    std::int32_t find(const double world[3], bool* exact = nullptr) const;

private:
    const e57::ScanGrid* grid_ = nullptr;
    std::unordered_map<std::uint64_t, std::uint32_t> keys_;
};

Orientation gridOrientation(const e57::ScanGrid& grid);

// "cloudMin" of "metadata.json": the cloud origin; false when it cannot be read.
bool parseCloudMin(const std::string& text, double out[3]);
bool readCloudMin(const std::string& folder, double out[3]);
// The X/Y/Z offset of the first LAS file in the octree folder; false when there is none.
bool findLasOffset(const std::string& folder, double out[3]);
// The E57 file the cloud was made from, or an empty string.
std::string findSourceE57(const std::string& sourcePath, const std::string& octreeFolder);

// Writes "grid.bin" and "grid.txt" into the octree folder; false with one sentence in `err` otherwise.
bool attach(const std::string& e57Path, const std::string& octreeFolder, AttachResult& result, std::string* err,
            Ctl* ctl);
// The same for a cloud reached through a file source: the two files' bytes are returned instead of written.
bool attachSource(const std::string& e57Path, const OctreeSource& source, const double* latticeOrigin,
                  AttachResult& result, std::string* err, Ctl* ctl, std::string& gridBin, std::string& gridTxt);

}  // namespace zelt::sg
