#pragma once
// Flat groups: points whose normals point the same way (within an angle) and which lie in one plane (within a
// distance). Normals are binned on a cube map and gathered into direction clusters from the fullest bin; each
// cluster is split along its direction where the offsets leave a gap or thin out.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/features/chunked_loop.h"

namespace zelt {

inline constexpr std::uint8_t kGroupNone = 254;    // took part, in no group
inline constexpr std::uint8_t kGroupUnused = 255;  // not handed over

struct FlatGroup {
    float direction[3] = {0, 0, 0};  // unit mean normal
    float offset = 0;                // the plane is direction . x = offset
    std::uint32_t pointCount = 0;
    float spreadDeg = 0;             // RMS angle of the normals from direction
    float thickness = 0;             // RMS distance of the offsets from offset
    std::uint16_t directionIndex = 0;  // groups sharing it are parallel planes facing the same way
};

// The cube-map bin of a normal with B bins a face side, or -1 for a normal without a direction (its largest
// absolute component 0 or not finite).
int normalBin(float nx, float ny, float nz, int B);

// angleDeg held to 1..45, planeDistance at least 0.0001, minGroupSize at least 1, maxGroups 1..250. True also when
// no group was found; false with "no points to group" or "cancelled". labels: one a normal, groups largest first.
bool growNormalGroups(const std::vector<float>& positions, const std::vector<float>& normals, float angleDeg,
                      float planeDistance, std::uint64_t minGroupSize, int maxGroups, std::vector<std::uint8_t>& labels,
                      std::vector<FlatGroup>& groups, CancelProgress* control, std::string* err, int* directionCount);

}  // namespace zelt
