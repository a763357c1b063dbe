// The layout of a folder of scans for registration: each landing cloud of the folder turned to its smallest
// footprint and placed beside the previous one, in rows; and the project's links that wait for their clouds.
#include "app/registration/part.h"

#include <cmath>

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"

namespace zelt {

void RegistrationPart::startFolderLayout(const std::vector<std::string>& files)
{
    folderLayout.start(files);
    app.cloudList.laidOutCount = 0;
    app.cloudList.layoutAnnouncePending = true;
}

void RegistrationPart::endFolderLayout()
{
    folderLayout.active = false;
    folderLayout.files.clear();
}

void RegistrationPart::layOutForRegistration(int index)
{
    CloudList& list = app.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) return;
    const std::shared_ptr<LoadedOctree> octree = list.clouds[std::size_t(index)].octree;
    std::vector<std::shared_ptr<LoadedOctree>> held = list.collectHiddenPointClouds(octree);
    const std::size_t n = octree->points.size();
    std::size_t k = n / 200000;
    if (k < 2) k = 1;
    std::vector<float> xs, ys;
    for (std::size_t i = 0; i < n; i += k) {
        const OctPoint& p = octree->points[i];
        if (std::isnan(p.x)) continue;
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    list.rehideFilteredPoints(held);
    CloudSlot& slot = list.clouds[std::size_t(index)];
    const std::array<double, 3> centre = transformPoint(slot.pose, slot.activePivotPosition());
    const LayoutPlacement place = layOutCloud(folderLayout, xs, ys, centre[0], centre[1]);
    if (!place.laidOut) return;
    list.laidOutCount = folderLayout.laidOut;
    if (!place.moves) return;
    const PoseMatrix before = slot.pose;
    slot.rotation[2] += place.turnDeg;
    slot.position[0] += place.dx;
    slot.position[1] += place.dy;
    list.applyCloudTransform(index, false);
    list.pushCloudPoseUndo(index, before, "laid out for registration");
}

void RegistrationPart::pendingCloudLinks()
{
    CloudList& list = app.cloudList;
    std::vector<PendingCloudLink>& pending = list.stateLineTables.pendingCloudLinks;
    auto lastLoaded = [&](const std::string& path) {
        for (std::size_t i = list.clouds.size(); i-- > 0;)
            if (list.clouds[i].sourcePath == path) return list.clouds[i].octree ? int(i) : -1;
        return -1;
    };
    for (std::size_t i = 0; i < pending.size();) {
        const int a = lastLoaded(pending[i].sourcePathA), b = lastLoaded(pending[i].sourcePathB);
        if (a < 0 || b < 0) {
            ++i;
            continue;
        }
        const CloudLink link{list.clouds[std::size_t(a)].id, list.clouds[std::size_t(b)].id, pending[i].relPose,
                             pending[i].quality0, pending[i].quality1};
        bool written = false;
        for (CloudLink& l : list.cloudLinks)
            if ((l.cloudA == link.cloudA && l.cloudB == link.cloudB) || (l.cloudA == link.cloudB && l.cloudB == link.cloudA)) {
                l = link;
                written = true;
            }
        if (!written) list.cloudLinks.push_back(link);
        pending.erase(pending.begin() + std::ptrdiff_t(i));
    }
}

}  // namespace zelt
