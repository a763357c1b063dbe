/*
 * Hides the points of flagged classes by overwriting their positions with NaN, and brings them
 * back from a saved list. A change of the flags first shows all listed points and then hides by
 * the new flags, so the list is rebuilt each time. SpectatorView does both under the lock of
 * lockPointsForEdit, then refreshes the cloud and marks its points dirty.
 */
#include "render/class_visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "cloud/loaded_octree.h"
#include "core/parallel.h"
#include "render/desktop_view.h"
#include "render/vr_point_dirty.h"

namespace zelt {

std::uint64_t showClassHiddenPoints(std::span<OctPoint> points, ClassHiddenPoints& list)
{
    // The shorter of the two arrays sets the count, so neither is read past its end.
    const std::size_t n = std::min(list.indices.size(), list.positions.size() / 3);
    std::uint64_t written = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = list.indices[i];
        if (p >= points.size()) continue;
        points[p].x = list.positions[3 * i];
        points[p].y = list.positions[3 * i + 1];
        points[p].z = list.positions[3 * i + 2];
        ++written;
    }
    list.indices.clear();
    list.positions.clear();
    return written;
}

std::uint64_t hideFlaggedClasses(std::span<OctPoint> points, std::span<const std::uint8_t> classes,
                                 const ClassFlags& hidden, ClassHiddenPoints& list)
{
    if (classes.size() != points.size() || std::none_of(hidden.begin(), hidden.end(), [](std::uint8_t f) { return f; }))
        return 0;
    const std::uint64_t threads = parallelWorkerCount(points.size());
    std::vector<std::vector<std::uint32_t>> chunks(std::max<std::uint64_t>(threads, 1));
    parallelFor(points.size(), threads, [&](std::uint64_t c, std::uint64_t b, std::uint64_t e) {
        // A point whose x is already NaN is left out; otherwise NaN would be saved as its position
        // and listed a second time.
        for (std::uint64_t i = b; i < e; ++i)
            if (hidden[classes[i]] && !std::isnan(points[i].x)) chunks[c].push_back(std::uint32_t(i));
    });
    // New entries go behind those already listed: with 10 listed and 4 found, k runs from 10 to 13
    // and positions grows from 30 to 42 floats.
    const std::size_t first = list.indices.size();
    std::size_t total = first;
    for (const auto& c : chunks) total += c.size();
    list.indices.reserve(total);
    // Joined by chunk number, not by which thread finished first, to keep the new indices
    // ascending.
    for (const auto& c : chunks) list.indices.insert(list.indices.end(), c.begin(), c.end());
    list.positions.resize(3 * total);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t k = first; k < total; ++k) {
        OctPoint& p = points[list.indices[k]];
        list.positions[3 * k] = p.x;
        list.positions[3 * k + 1] = p.y;
        list.positions[3 * k + 2] = p.z;
        p.x = p.y = p.z = nan;
    }
    return total - first;
}

void transformClassHiddenPoints(ClassHiddenPoints& list, const std::array<float, 12>& m)
{
    for (std::size_t i = 0; i + 2 < list.positions.size(); i += 3) {
        // The old values are copied out first, because each of the three rows needs all of them.
        const float x = list.positions[i], y = list.positions[i + 1], z = list.positions[i + 2];
        list.positions[i] = m[0] * x + m[1] * y + m[2] * z + m[3];
        list.positions[i + 1] = m[4] * x + m[5] * y + m[6] * z + m[7];
        list.positions[i + 2] = m[8] * x + m[9] * y + m[10] * z + m[11];
    }
}

void SpectatorView::applyClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    if (!cloud) return;
    bool shown = false, hid = false;
    {
        const auto points = lockPointsForEdit(shared);
        // Showing comes first because it empties the whole list; the other way round, the points
        // just hidden would come straight back.
        shown = showClassHiddenPoints(cloud->points, classHidden) > 0;
        hid = hideFlaggedClasses(cloud->points, cloud->classes, hiddenClasses, classHidden) > 0;
    }
    if (!shown && !hid) return;
    refreshCloud(cloud);
    markPointsDirty(shared, cloud->points.size(), {}, true);
}

void SpectatorView::releaseClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    // With no flag set, the call below only shows points. The list is dropped even when there is
    // no cloud.
    hiddenClasses.fill(0);
    if (cloud) applyClassVisibility(shared, cloud);
    classHidden = {};
}

}  // namespace zelt
