// The layout of a folder of scans for registration: each landing cloud of the folder turned to its smallest
// footprint and placed beside the previous one, in rows.
#include "app/clouds/list.h"

#include <cmath>

#include "cloud/loaded_octree.h"
#include "registration/reg_records.h"

namespace zelt {

void CloudList::startFolderLayout(const std::vector<std::string>& files)
{
    folderLayout.start(files);
    laidOutCount = 0;
    layoutAnnouncePending = true;
}

// Clouds already placed keep their poses; only the layout state is dropped.
void CloudList::endFolderLayout()
{
    folderLayout.active = false;
    folderLayout.files.clear();
}

// Turns and moves one landed cloud by the placement layOutCloud finds from a thinned set of its
// points.
void CloudList::layOutForRegistration(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const std::shared_ptr<LoadedOctree> octree = clouds[std::size_t(index)].octree;
    std::vector<std::shared_ptr<LoadedOctree>> held = collectHiddenPointClouds(octree);
    const std::size_t n = octree->points.size();
    // Every k-th point is enough for a footprint: 1,000,000 points give k = 5 and 200,000 samples,
    // while fewer than 400,000 are all read.
    std::size_t k = n / 200000;
    if (k < 2) k = 1;
    std::vector<float> xs, ys;
    for (std::size_t i = 0; i < n; i += k) {
        const OctPoint& p = octree->points[i];
        if (std::isnan(p.x)) continue;
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    rehideFilteredPoints(held);
    CloudSlot& slot = clouds[std::size_t(index)];
    const std::array<double, 3> centre = transformPoint(slot.pose, slot.activePivotPosition());
    const LayoutPlacement place = layOutCloud(folderLayout, xs, ys, centre[0], centre[1]);
    if (!place.laidOut) return;
    laidOutCount = folderLayout.laidOut;
    // A cloud that is laid out where it already stands is counted, but gets no undo step.
    if (!place.moves) return;
    // Copied before the turn and the move, since the undo step needs the pose to go back to.
    const PoseMatrix before = slot.pose;
    slot.rotation[2] += place.turnDeg;
    slot.position[0] += place.dx;
    slot.position[1] += place.dy;
    applyCloudTransform(index, false);
    pushCloudPoseUndo(index, before, "laid out for registration");
}

}  // namespace zelt
