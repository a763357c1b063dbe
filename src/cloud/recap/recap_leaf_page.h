#pragma once
// One leaf of the RCS writer's octree becomes one page and one leaf record: its points are thinned to the
// spacing, given the page's own level-of-detail codes, shuffled so that any prefix is a uniform sample, and
// quantised to millimetres inside the leaf's cube.
#include <cstdint>
#include <span>
#include <vector>

#include "cloud/recap/recap_rcs_format.h"
#include "cloud/recap/recap_rcs_writer.h"

namespace zelt::recap {

struct LeafPage {
    std::vector<unsigned char> bytes;
    unsigned char record[kLeafRecordSize] = {};
    std::uint64_t count = 0;
    std::uint8_t average[4] = {0, 0, 0, 0};
    bool hasIntensity = false;
    // False when the page would be 4 GiB or longer: its length does not fit the leaf record.
    bool fits = true;
};

// A worker's reusable scratch area.
struct LeafScratch {
    struct Entry {
        std::uint64_t first, end;
        double corner[3];
        double size;
    };
    std::vector<double> x, y, z;
    std::vector<std::uint8_t> r, g, b, intensity, klass;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    std::vector<std::uint32_t> kept, from, to, perm;
    std::vector<std::uint32_t> codes[13];
    std::vector<Entry> entries, next;
};

// Whether a page of this many codes and points has a length that fits the leaf record's 32-bit field.
inline bool leafPageFits(std::uint64_t codes, std::uint64_t points)
{
    return 4 * codes + 16 * points <= 0xFFFFFFFFull;
}

void encodeLeafPage(std::span<const WPt> points, std::span<const std::uint32_t> order, const RNode& node,
                    double halfSize, const std::int64_t center[3], std::int32_t spacing, LeafScratch& scratch,
                    LeafPage& page);

}  // namespace zelt::recap
