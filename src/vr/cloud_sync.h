#pragma once
// Keeping the session's copy of the cloud in step with the desktop's point edits, and the selection overlay
// that draws the selected points a second time.
#include "cloud/octree/octree_format.h"
#include "vr/session_record.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zelt {

// Runs of points to send: (first, count). Adding an index within 256 of the last run's end extends it.
class VrRangeList {
public:
    static constexpr std::size_t kMaxRanges = 65536;
    bool add(std::uint32_t index);
    std::uint64_t covered() const { return covered_; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges() const { return ranges_; }

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
    std::uint64_t covered_ = 0;
};

enum class VrUploadPlan { Nothing, Ranges, ClearThenRanges, WholeBuffer };

// The plan for one change of `n` points: the dirty indices (ascending) or the whole flag; `ranges` receives
// the runs to copy for the two range plans.
VrUploadPlan planCloudUpload(const std::vector<OctPoint>& points, std::uint64_t n,
                             const std::vector<std::uint32_t>& dirty, bool all, VrRangeList& ranges);

// Once a frame: sends the desktop's changed points into the cloud buffer.
void syncCloudPoints(VrSession& session);
// Once a frame: rebuilds (in slices of 400,000 points) or compacts the selection overlay.
void syncSelectionOverlay(VrSession& session);

}  // namespace zelt
