#pragma once
// Hiding whole classes of a loaded cloud. A hidden point keeps its index with x, y and z set to NaN, like a
// deleted or cropped one, so drawing, picking, selection and the analysis tools all pass it by; its position
// waits in the list until its class is shown again.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cloud/octree/octree_format.h"

namespace zelt {

using ClassFlags = std::array<std::uint8_t, 256>;

struct ClassHiddenPoints {
    std::vector<std::uint32_t> indices;  // ascending
    std::vector<float> positions;        // x, y, z per index
    bool empty() const { return indices.empty(); }
};

// Every listed point gets its position back (an index past the points is skipped: the list may have outlived
// a change of the point array); the list is emptied. Returns the points written back.
std::uint64_t showClassHiddenPoints(std::span<OctPoint> points, ClassHiddenPoints& list);
// Hides every point whose class is flagged and which is not hidden already (deleted, cropped), appending it to
// the list in ascending order. Nothing without one class byte a point. Returns the points hidden.
std::uint64_t hideFlaggedClasses(std::span<OctPoint> points, std::span<const std::uint8_t> classes,
                                 const ClassFlags& hidden, ClassHiddenPoints& list);
// Every saved position through the affine transform (12 floats, row order), as the points were moved.
void transformClassHiddenPoints(ClassHiddenPoints& list, const std::array<float, 12>& m);

}  // namespace zelt
