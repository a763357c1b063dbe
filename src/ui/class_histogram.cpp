/*
 * Counts the selected cloud points by class while holding the selection's mutex, and walks the
 * mask again only when the selection generation or the cloud's serial has changed.
 */
#include "ui/class_histogram.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <mutex>

namespace zelt::ui {

bool ClassHistogram::refresh(VrShared& shared, const LoadedOctree* current)
{
    std::lock_guard lock(shared.pointSelectionMutex);
    const std::uint64_t key = current ? current->serial.value() : 0;
    // counted forces the first pass: with no cloud and generation 0 the keys would already match.
    if (counted && generation == shared.selectionGeneration && cloud == key) return false;
    counts.fill(0);
    if (current) {
        const std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
        const std::vector<std::uint8_t>& classes = current->classes;
        const std::size_t n = std::min(current->points.size(), mask.size());
        for (std::size_t i = 0; i < n; ++i)
            if (mask[i]) ++counts[i < classes.size() ? classes[i] : 0];
    }
    generation = shared.selectionGeneration;
    cloud = key;
    counted = true;
    return true;
}

}  // namespace zelt::ui
