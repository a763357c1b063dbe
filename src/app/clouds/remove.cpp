// Taking a cloud out of the list: everything that names it by id or index lets go of it, and the selection
// stays where the user was (the slot now at the same place, or the new last one).
#include <algorithm>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_cloud_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"

namespace zelt {

void CloudList::removeCloud(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size()) return;
    if (gestureCloud >= 0) finishCloudGesture(true);
    const CloudSlot& slot = clouds[std::size_t(index)];
    const std::uint64_t id = slot.id;
    const std::shared_ptr<LoadedOctree> octree = slot.octree;
    std::erase_if(cloudLinks, [id](const CloudLink& l) { return l.cloudA == id || l.cloudB == id; });
    multiSelectedClouds.erase(id);
    const bool wasSelected = index == selectedCloud;
    if (wasSelected) {
        // The view's edits are the cloud's own: they go with it, and the selection moves on to an empty history.
        app.document.setClassColouring(app.shared, app.cloudList.current, false, false);
        selectCloud(-1);
        app.document.pointEdits.clearPointEditHistory();
    }
    app.document.pointEdits.forgetStash(id);
    if (octree) app.document.picture.releaseCloud(octree);
    if (mergeTicks.size() == clouds.size()) mergeTicks.erase(mergeTicks.begin() + index);
    clouds.erase(clouds.begin() + index);
    takeProjectLengthUnit();
    for (int* i : {&controlCloud, &layersHoverCloud, &unloadCloudIndex}) {
        if (*i == index) *i = -1;
        else if (*i > index) --*i;
    }
    if (wasSelected) {
        if (!clouds.empty()) selectCloud(std::min(index, int(clouds.size()) - 1));
    } else if (selectedCloud > index) {
        --selectedCloud;  // the same cloud, one place up: nothing else changes
    }
    app.viewCloudService->syncViewClouds();
}

}  // namespace zelt
