// The hand menu's requests the desktop serves: guides cast from the selected lines (the Draw / Edit panel's
// "Parallel dist" apart), all guides cleared, and the saved-plane rows it queued.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "ui/guide_casting.h"

#include <algorithm>

namespace zelt {

void VrBridge::carryOutHandMenuRequests()
{
    VrShared& shared = app.shared;
    const std::uint64_t casts = shared.guideCastRequests.load();
    // A burst larger than a few presses is one cast per press still, but never a runaway loop.
    for (std::uint64_t i = 0; casts != guideCastsSeen && i < std::min<std::uint64_t>(casts - guideCastsSeen, 16); ++i)
        if (const LoadedOctree* cloud = app.cloudList.current.get()) {
            const ui::GuideSpan span = ui::guideSpanOf(cloud->boundsMin, cloud->boundsMax, cloud->cloudMin);
            const double distance = std::clamp(double(shared.spec2dGuideDist.load()), 0.01, 100.0);
            ui::guidesFromLines(shared, span, std::clamp(shared.guideCastMode.load(), 0, 2), distance, app.view.guides);
        }
    guideCastsSeen = casts;
    if (const std::uint64_t clears = shared.clearGuidesRequests.load(); clears != guideClearsSeen) {
        guideClearsSeen = clears;
        app.view.guides.clear();
        std::lock_guard lock(shared.guideMutex);
        shared.guides.clear();
        shared.guidesPublished = 0;
    }
    std::vector<SavedPlaneRequest> rows;
    {
        std::lock_guard lock(shared.savedPlaneRequestMutex);
        rows.swap(shared.savedPlaneRequests);
    }
    for (const SavedPlaneRequest& row : rows) {
        bool same;
        {
            std::lock_guard lock(shared.workPlanesMutex);
            same = row.index >= 0 && std::size_t(row.index) < shared.workPlanes.size() &&
                   shared.workPlanes[std::size_t(row.index)].name == row.name;
        }
        // The list changed since the row was drawn: another plane sits at that index now.
        if (!same) continue;
        if (row.remove)
            deleteWorkPlane(row.index);
        else
            activateWorkPlane(row.index);
    }
}

}  // namespace zelt
