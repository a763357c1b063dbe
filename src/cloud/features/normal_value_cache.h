#pragma once
// A worker's table of a value worked out once for each distinct quantised normal: scans hold few of them, so
// a loop over millions of points turns or colours each normal once instead of once a point.
#include <cstdint>
#include <vector>

#include "cloud/octree/octree_format.h"

namespace zelt {

class NormalValueCache {
public:
    // The value for nm: make() gives it the first time the normal is seen here (or after another normal took
    // its slot). A slot holds the normal's three bytes plus one (0: empty) over the 32-bit value.
    template <class Make>
    std::uint32_t operator()(const OctNormal& nm, Make&& make)
    {
        const std::uint32_t key = std::uint32_t(std::uint8_t(nm.nz)) << 16 | std::uint32_t(std::uint8_t(nm.ny)) << 8 |
                                  std::uint32_t(std::uint8_t(nm.nx));
        std::uint64_t& entry = slots_[std::uint32_t(key * 0x9E3779B1u) >> 16];
        if ((entry >> 32) != std::uint64_t(key) + 1) entry = (std::uint64_t(key) + 1) << 32 | std::uint32_t(make());
        return std::uint32_t(entry);
    }

private:
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(65536, 0);
};

}  // namespace zelt
