#pragma once
// The hand-over of changed points to the VR session, which refreshes its own copy of the cloud from it.
#include <cstdint>
#include <span>

namespace zelt {

class VrShared;

// Records changed point indices of a cloud of `cloudPoints` points; past max(4096, points / 8) waiting
// indices (or with `all`) the whole cloud is marked instead. Moves the points generation on.
void markPointsDirty(VrShared& shared, std::uint64_t cloudPoints, std::span<const std::uint32_t> indices, bool all);

}  // namespace zelt
