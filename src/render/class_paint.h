#pragma once
// Colouring a loaded cloud by its classes and back. The points' own colours go into a backup (3 bytes a
// point) while class colours are painted, and every paint blends from that backup with the one fixed-point
// formula the streamed points use, so both sides of a region seam give the same byte.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cloud/octree/octree_format.h"

namespace zelt {

using ClassColourTable = std::array<std::uint8_t, 256 * 3>;

// The default colour of every class (classes above 18 share one grey).
const ClassColourTable& defaultClassColours();

// Wall times of a paint, for the timing line of large clouds.
struct ClassPaintTimes {
    double allocMs = 0;  // the backup sized (0 when it was reused)
    double blendMs = 0;  // the copy into the backup and the blend
};

// False (nothing painted) when there is not one class byte per point.
bool paintClassColours(std::span<OctPoint> points, std::span<const std::uint8_t> classes,
                       const ClassColourTable& table, float mix, std::vector<std::uint8_t>& backup,
                       ClassPaintTimes* times = nullptr);
// The own colours back from a whole backup, which is then emptied.
void restoreOwnColours(std::span<OctPoint> points, std::vector<std::uint8_t>& backup);
// Points per class, less the deleted ones (indices of the delete history).
std::array<std::uint32_t, 256> countClassPoints(std::span<const std::uint8_t> classes,
                                                std::span<const std::uint32_t> deleteIndices);

}  // namespace zelt
