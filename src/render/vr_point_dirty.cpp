/*
 * Collects changed point indices under a mutex, or one whole-cloud flag instead, and locks points
 * for edits.
 */
#include "render/vr_point_dirty.h"

#include "scene/vr_shared.h"

#include <algorithm>
#include <mutex>

namespace zelt {

void markPointsDirty(VrShared& shared, std::uint64_t cloudPoints, std::span<const std::uint32_t> indices, bool all)
{
    {
        std::lock_guard lock(shared.dirtyPointsMutex);
        // 80,000 points allow 10,000 pending indices, duplicates included; clouds under 32,768
        // points get 4096.
        const std::uint64_t limit = std::max<std::uint64_t>(4096, cloudPoints / 8);
        if (all || indices.size() > limit || indices.size() + shared.dirtyPoints.size() > limit) {
            shared.wholeCloudDirty = true;
            shared.dirtyPoints.clear();
        } else if (!shared.wholeCloudDirty) {
            shared.dirtyPoints.insert(shared.dirtyPoints.end(), indices.begin(), indices.end());
        }
    }
    // Raised last, so the marks are stored before the new number shows.
    shared.pointsGeneration.fetch_add(1);
}

std::unique_lock<std::shared_mutex> lockPointsForEdit(VrShared& shared)
{
    std::unique_lock<std::shared_mutex> lock(shared.cloudPointsMutex);
    // Counted under the exclusive lock, before the caller's edit begins.
    shared.cloudPointsWrites.fetch_add(1);
    return lock;
}

}  // namespace zelt
