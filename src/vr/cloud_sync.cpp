// Points changed by the desktop go up as runs when they are few, else as the valid runs over a NaN-filled
// buffer, else as the whole buffer; the overlay is rebuilt over several frames so a large selection never
// stalls one.
#include "vr/cloud_sync.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace zelt {

// Grows the last run or starts a new one. Indexes must come in ascending order, because only the
// end of the last run can move. Gaps of up to 256 points are taken into the run, so fewer copies
// are needed: adding 10, 100 and 400 gives the runs (10, 91) and (400, 1), and covered_ is 92
// since it counts the gap. False means that a new run was needed and kMaxRanges were already held.
bool VrRangeList::add(std::uint32_t i)
{
    if (!ranges_.empty()) {
        auto& last = ranges_.back();
        const std::uint64_t end = std::uint64_t(last.first) + last.second;
        if (std::uint64_t(i) <= end + 256) {
            const std::uint64_t newEnd = std::max<std::uint64_t>(end, std::uint64_t(i) + 1);
            covered_ += newEnd - end;
            last.second = std::uint32_t(newEnd - last.first);
            return true;
        }
    }
    if (ranges_.size() >= kMaxRanges) return false;
    ranges_.emplace_back(i, 1u);
    covered_ += 1;
    return true;
}

VrUploadPlan planCloudUpload(const std::vector<OctPoint>& points, std::uint64_t n,
                             const std::vector<std::uint32_t>& dirty, bool all, VrRangeList& ranges)
{
    ranges = VrRangeList{};
    if (n == 0 || (!all && dirty.empty())) return VrUploadPlan::Nothing;
    if (!all) {
        bool ok = true;
        std::int64_t previous = -1;
        for (std::uint32_t i : dirty) {
            if (i >= n) continue;
            // A list that is out of order or needs too many runs is given up, and the plan falls
            // back to scanning the cloud. Repeated indexes pass.
            if (std::int64_t(i) < previous || !ranges.add(i)) {
                ok = false;
                break;
            }
            previous = i;
        }
        if (ok && ranges.ranges().empty()) return VrUploadPlan::Nothing;
        // Runs go up alone while they cover at most half of the cloud: of 1000 points, 500 qualify
        // and 501 do not.
        if (ok && n >= 2 * ranges.covered()) return VrUploadPlan::Ranges;
    }
    ranges = VrRangeList{};
    for (std::uint64_t i = 0; i < n; ++i)
        if (!std::isnan(points[i].x) && !ranges.add(std::uint32_t(i))) return VrUploadPlan::WholeBuffer;
    // The valid runs may cover up to 85 percent: for 1000 points, 850 still means clearing first
    // and 851 the whole buffer. With no valid point nothing is covered, so the buffer is just
    // cleared.
    return n * 85 >= ranges.covered() * 100 ? VrUploadPlan::ClearThenRanges : VrUploadPlan::WholeBuffer;
}

namespace {

bool makeStaging(VrSession& s, VrBuffer& staging)
{
    auto info = gpu::vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // At most one full batch. A smaller cloud gets 16 bytes a point, which still holds everything,
    // as the runs do not overlap and end within the cloud.
    info.size = std::min<VkDeviceSize>(VkDeviceSize(s.cloudPointCount) * 16, kVrStagingBytes);
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    std::string ignored;
    return s.vmaAllocator.createBuffer(info, gpu::MemoryUse::HostWrite, staging.buffer, staging.allocation, ignored);
}

// Each batch is copied out of the cloud under the points lock, which is released while the GPU copies it.
void sendRanges(VrSession& s, const std::vector<OctPoint>& points, VrBuffer& staging, const VrRangeList& list)
{
    std::shared_lock reading(s.shared->cloudPointsMutex);
    constexpr std::uint64_t kBatchPoints = kVrStagingBytes / 16;
    constexpr std::size_t kMaxRegions = 2048;
    auto* mapped = static_cast<unsigned char*>(staging.mapped());
    std::vector<VkBufferCopy> regions;
    std::uint64_t used = 0;
    // The points lock is dropped for the GPU copy and taken again before more points are read. The
    // next batch overwrites the staging memory from its start, so the copy must be finished when
    // runOneShot returns.
    auto flushBatch = [&] {
        if (regions.empty()) return;
        reading.unlock();
        s.vmaAllocator.flush(staging.allocation);
        runOneShot(s, [&](VkCommandBuffer cmd) { copyStagingRegions(s, cmd, staging.buffer, regions); });
        regions.clear();
        used = 0;
        reading.lock();
    };
    for (auto [first, count] : list.ranges()) {
        std::uint64_t at = first, left = count;
        while (left > 0) {
            if (used == kBatchPoints || regions.size() == kMaxRegions) flushBatch();
            const std::uint64_t take = std::min(left, kBatchPoints - used);
            std::memcpy(mapped + used * 16, &points[at], std::size_t(take * 16));
            regions.push_back(VkBufferCopy{used * 16, at * 16, take * 16});
            used += take, at += take, left -= take;
        }
    }
    flushBatch();
}

}  // namespace

void syncCloudPoints(VrSession& s)
{
    VrShared& sh = *s.shared;
    // Read before the dirty list is taken, so a change of the generation after this line makes the
    // next call look again.
    const std::uint64_t generation = sh.pointsGeneration.load();
    if (generation == s.lastPointsGeneration) return;
    s.lastPointsGeneration = generation;
    std::vector<std::uint32_t> dirty;
    bool all = false;
    {
        std::lock_guard lock(sh.dirtyPointsMutex);
        dirty.swap(sh.dirtyPoints);
        all = sh.wholeCloudDirty;
        sh.wholeCloudDirty = false;
    }
    if (!s.cloud) return;
    const std::vector<OctPoint>& points = s.cloud->points;
    const std::uint64_t n = std::min<std::uint64_t>(s.cloudPointCount, points.size());
    VrRangeList ranges;
    VrUploadPlan plan = VrUploadPlan::Nothing;
    {
        std::shared_lock reading(sh.cloudPointsMutex);
        plan = planCloudUpload(points, n, dirty, all, ranges);
    }
    s.lastUploadPlan = int(plan);
    if (plan == VrUploadPlan::Nothing) return;
    VrBuffer staging;
    if (!makeStaging(s, staging)) return;
    // Work submitted earlier may still read the cloud buffer, so the queue is drained before the
    // buffer is overwritten.
    vkQueueWaitIdle(s.vkQueue);
    // Clearing comes first: points outside the runs get no copy and must not keep their old
    // positions.
    if (plan == VrUploadPlan::ClearThenRanges) runOneShot(s, [&](VkCommandBuffer cmd) { fillCloudWithNan(s, cmd); });
    if (plan == VrUploadPlan::WholeBuffer) {
        const VkDeviceSize bytes = VkDeviceSize(n) * 16;
        const auto* source = reinterpret_cast<const unsigned char*>(points.data());
        // Goes up in chunks of the staging size, with the points locked only while one chunk is
        // copied out; the last chunk may be shorter.
        for (VkDeviceSize offset = 0; offset < bytes; offset += kVrStagingBytes) {
            const VkDeviceSize chunk = std::min(kVrStagingBytes, bytes - offset);
            {
                std::shared_lock reading(sh.cloudPointsMutex);
                std::memcpy(staging.mapped(), source + offset, std::size_t(chunk));
            }
            s.vmaAllocator.flush(staging.allocation);
            runOneShot(s, [&](VkCommandBuffer cmd) { copyStagingRegion(s, cmd, staging.buffer, offset, chunk); });
        }
    } else {
        sendRanges(s, points, staging, ranges);
    }
    s.vmaAllocator.destroyBuffer(staging.buffer, staging.allocation);
}

// A new selection generation starts a build that walks the cloud one slice per call; another one
// arriving meanwhile starts it over. Once built, calls only drop entries that were deselected or
// removed, when overlayNeedsCompact asks for it.
void syncSelectionOverlay(VrSession& s)
{
    if (s.selectionOverlayBuffer.buffer == VK_NULL_HANDLE || !s.cloud) return;
    VrShared& sh = *s.shared;
    const std::vector<OctPoint>& points = s.cloud->points;
    auto* overlay = static_cast<VrVertex*>(s.selectionOverlayBuffer.mapped());
    const std::size_t capacity = s.selectionOverlayBuffer.capacity;
    std::lock_guard lock(sh.pointSelectionMutex);
    std::shared_lock reading(sh.cloudPointsMutex);
    const std::vector<std::uint8_t>& mask = sh.pointSelectionMask;
    const std::int64_t g = std::int64_t(sh.selectionGeneration);
    auto write = [&](std::size_t at, std::uint32_t i) {
        const OctPoint& p = points[i];
        overlay[at] = VrVertex{p.x, p.y, p.z, 0, 230, 255, 255};
    };
    if (g == s.overlayGeneration || (s.overlayBuilding && g == s.overlayBuildGeneration)) {
        if (!s.overlayBuilding) {
            if (s.overlayNeedsCompact && s.now - s.lastCompactTime >= 0.05) {
                s.overlayNeedsCompact = false;
                std::size_t kept = 0;
                for (std::uint32_t i : s.overlayList) {
                    // Entries move towards the front in place, as kept cannot pass the position
                    // being read. A list of 4, 7, 9 with 7 deselected becomes 4, 9, and the flag
                    // of 7 is cleared because it has left the overlay.
                    if (i < mask.size() && mask[i] && !std::isnan(points[i].x)) {
                        write(kept, i);
                        s.overlayList[kept++] = i;
                    } else if (i < s.overlayUploaded.size()) {
                        s.overlayUploaded[i] = 0;
                    }
                }
                s.overlayList.resize(kept);
                s.selectionOverlayBuffer.count = std::uint32_t(kept);
                s.lastCompactTime = s.now;
            }
            return;
        }
    } else {
        s.overlayBuilding = true;
        s.overlayBuildGeneration = g;
        s.overlayCursor = 0;
    }
    if (s.overlayCursor == 0) {
        s.overlayList.clear();
        s.overlayUploaded.assign(points.size(), 0);
        s.selectionOverlayBuffer.count = 0;
        s.overlayNeedsCompact = false;
    }
    const std::size_t m = std::min(points.size(), mask.size());
    // A cloud of 1000000 points takes three calls, ending at 400000, 800000 and 1000000.
    const std::size_t end = std::min<std::size_t>(s.overlayCursor + 400000, m);
    for (std::size_t i = s.overlayCursor; i < end; ++i) {
        if (!mask[i] || s.overlayUploaded[i]) continue;
        if (s.overlayList.size() >= capacity) break;
        if (std::isnan(points[i].x)) continue;
        write(s.overlayList.size(), std::uint32_t(i));
        s.overlayList.push_back(std::uint32_t(i));
        s.overlayUploaded[i] = 1;
    }
    // The cursor moves to the slice's end even when a full overlay ended the loop early, so the
    // build still finishes, with at most capacity points.
    s.overlayCursor = end;
    s.selectionOverlayBuffer.count = std::uint32_t(s.overlayList.size());
    if (s.overlayCursor >= m) {
        s.overlayBuilding = false;
        s.overlayGeneration = s.overlayBuildGeneration;
    }
    s.lastCompactTime = s.now;
}

}  // namespace zelt
