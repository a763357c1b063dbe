// Class edits of the current cloud's points: the new class is stored, the point recoloured while colours are
// by class, and the change sent to the GPU copy and to VR.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "render/class_colour_blend.h"
#include "render/vr_point_dirty.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <mutex>

namespace zelt {
namespace {

// Gives one point its class colour. The caller holds the points' edit lock.
void recolour(OctPoint& p, std::size_t index, std::uint8_t cls, const ClassColourTable& table,
              const std::vector<std::uint8_t>& backup, std::int32_t weight)
{
    const std::uint8_t* k = table.data() + 3 * cls;
    // Point 4 needs bytes 12 to 14, so a backup of at least 15. Without its own colour there is
    // nothing to blend, and the plain class colour is used.
    if (backup.size() < 3 * (index + 1)) {
        p.r = k[0];
        p.g = k[1];
        p.b = k[2];
        return;
    }
    // Blends from the backed-up colour, not the one shown, so repeated class changes do not pile
    // up.
    const std::uint8_t* own = backup.data() + 3 * index;
    p.r = blendClassChannel(own[0], k[0], weight);
    p.g = blendClassChannel(own[1], k[1], weight);
    p.b = blendClassChannel(own[2], k[2], weight);
}

}  // namespace

// Returns how many points really changed class. Invalid input, or a list that changes nothing,
// returns 0 and leaves generation, counts and flags as they were.
std::uint64_t SpectatorView::setClassOfPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                              std::span<const std::uint32_t> indices, int cls, bool markEdited)
{
    if (!cloud || cls < 0 || cls > 255 || cloud->classes.size() != cloud->points.size()) return 0;
    const std::int32_t w = classBlendWeight(classColourMix);
    std::vector<std::uint32_t> changed;
    {
        const auto points = lockPointsForEdit(shared);
        for (const std::uint32_t i : indices) {
            // Skipping points already in the class also absorbs duplicates: the second occurrence
            // finds the class set, so changed holds an index once.
            if (i >= cloud->points.size() || cloud->classes[i] == cls) continue;
            cloud->classes[i] = std::uint8_t(cls);
            if (colourByClass) recolour(cloud->points[i], i, std::uint8_t(cls), classColours, colourBackup, w);
            changed.push_back(i);
        }
    }
    if (changed.empty()) return 0;
    // With markEdited false the classes change without the cloud being noted as edited.
    if (markEdited) pointEdits.current.classesEdited = true;
    ++classEditGeneration;
    // The cloud's serial is the same after an edit, so this flag is what makes publishClassLegend
    // count again.
    classCountsValid = false;
    if (colourByClass) {
        // The caller's indices may come in any order; sorted, they reach the refresh ascending, as
        // the mask scan in setClassOfSelection delivers them.
        std::sort(changed.begin(), changed.end());
        refreshCloudIdx(cloud, changed);
        markPointsDirty(shared, cloud->points.size(), changed, false);
    }
    applyClassVisibility(shared, cloud);  // points given a hidden class leave the view
    return changed.size();
}

void SpectatorView::setClassOfSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls)
{
    if (!cloud || cls < 0 || cls > 255 || cloud->classes.size() != cloud->points.size()) return;
    const std::int32_t w = classBlendWeight(classColourMix);
    std::vector<std::uint32_t> given;
    {
        // The selection mutex is taken before the points' edit lock, and both are held while the
        // mask is read and the classes written, so the selection cannot change midway.
        std::lock_guard lock(shared.pointSelectionMutex);
        // Mask and cloud may differ in length; points beyond the mask count as unselected.
        const std::size_t n = std::min(cloud->points.size(), shared.pointSelectionMask.size());
        const auto points = lockPointsForEdit(shared);
        for (std::size_t i = 0; i < n; ++i) {
            if (!shared.pointSelectionMask[i]) continue;
            // Unlike setClassOfPoints, a selected point already in the class is written and listed
            // too, so selecting only such points still counts as an edit.
            cloud->classes[i] = std::uint8_t(cls);
            if (colourByClass) recolour(cloud->points[i], i, std::uint8_t(cls), classColours, colourBackup, w);
            given.push_back(std::uint32_t(i));
        }
    }
    if (given.empty()) return;
    ++classEditGeneration;
    pointEdits.current.classesEdited = true;
    classCountsValid = false;
    if (colourByClass) {
        refreshCloudIdx(cloud, given);
        markPointsDirty(shared, cloud->points.size(), given, false);
    }
    // Runs with both locks released; the selection mutex is then taken anew to clear the
    // selection.
    applyClassVisibility(shared, cloud);
    std::lock_guard lock(shared.pointSelectionMutex);
    std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
    shared.selectedPointCount = 0;
    // Tells readers of the selection that it changed; with nothing selected the function has
    // returned earlier and the generation stays.
    ++shared.selectionGeneration;
}

}  // namespace zelt
