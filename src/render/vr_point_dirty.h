#pragma once
// The hand-over of changed points to the VR session, which refreshes its own copy of the cloud from it.
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>

namespace zelt {

class VrShared;

// Records changed point indices of a cloud of `cloudPoints` points; past max(4096, points / 8) waiting
// indices (or with `all`) the whole cloud is marked instead. Moves the points generation on.
void markPointsDirty(VrShared& shared, std::uint64_t cloudPoints, std::span<const std::uint32_t> indices, bool all);

// Held by every desktop edit for as long as it writes a cloud's points: the VR session reads the same array on its
// own thread. Take it after the point selection's mutex when both are needed.
[[nodiscard]] std::unique_lock<std::shared_mutex> lockPointsForEdit(VrShared& shared);

}  // namespace zelt
