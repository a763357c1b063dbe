// Follow the view: once the view has rested, the full-detail region goes where the orbit centre is, from
// listed region to listed region, or as a box of the follow size round it.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "render/view_camera.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <imgui.h>

#include <cmath>

namespace zelt {

// The pump compares the camera with the one stored at its last call, and a move is considered only
// after 0.8 on the clock without a camera change or a held mouse button. A cloud with listed
// regions then goes through regionAtPoint to loadRegionAndNeighbours; a cloud without a list gets
// a box from regionFromBox that goes to moveOrReloadRegion. followCamera and followLastChange
// carry the state between calls, so the pump has to run while the camera moves as well as after it
// rests.
double regionClockNow();

// The result -1 means either that no listed region can be named or that the loaded region already
// holds the point; only *inside tells the two apart. The world point is first taken through the
// inverse pose and less the frame offset, as the regions are compared in those coordinates.
int FullDetailPart::regionAtPoint(const CloudSlot& slot, const double world[3], bool* inside) const
{
    if (inside) *inside = false;
    const auto listed = regionLists.find(slot.id);
    RegionFrame f;
    if (listed == regionLists.end() || listed->second.empty() || !slot.octree || !regionFrame(slot, f)) return -1;
    const glm::dmat4 inverse = glm::inverse(glm::make_mat4(f.pose.data()));
    const glm::dvec4 q = inverse * glm::dvec4(world[0], world[1], world[2], 1.0);
    const double p[3] = {q.x - f.offset[0], q.y - f.offset[1], q.z - f.offset[2]};
    if (slot.octree->region.active && regionContains(slot.octree->region, p)) {
        if (inside) *inside = true;
        return -1;
    }
    int best = -1;
    double bestDepth = -1;
    for (std::size_t i = 0; i < listed->second.size(); ++i) {
        const LoadRegion& r = listed->second[i].region;
        if (!regionContains(r, p)) continue;
        // Depth is the distance to the nearest side in x and y as a share of that side's length,
        // so overlapping regions of different sizes compare evenly. In a side from 0 to 10, a
        // point at 2 has 0.2 and one at 5 has 0.5; the larger share wins and a tie keeps the
        // earlier entry.
        double depth = 1e300;
        for (int k = 0; k < 2; ++k)
            depth = std::min(depth, std::min(double(r.max[k]) - p[k], p[k] - double(r.min[k])) /
                                        std::max(double(r.max[k]) - double(r.min[k]), 0.001));
        if (depth > bestDepth) bestDepth = depth, best = int(i);
    }
    return best;
}

void FullDetailPart::followViewPump()
{
    CloudList& list = app.cloudList;
    const int index = list.selectedCloud;
    if (!followView || index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree)
        return;
    const double now = followClock ? followClock() : regionClockNow();
    const CameraSettings& cam = app.document.picture.camera();
    const float values[6] = {cam.orbitCentre.x, cam.orbitCentre.y, cam.orbitCentre.z, cam.orbitDistance, cam.yaw, cam.pitch};
    bool moved = false;
    for (int i = 0; i < 6; ++i) {
        moved = moved || std::fabs(values[i] - followCamera[std::size_t(i)]) > 0.0001f * std::max(std::fabs(values[i]), 1.0f);
        followCamera[std::size_t(i)] = values[i];
    }
    bool buttonDown = false;
    if (ImGui::GetCurrentContext())
        for (int b = 0; b < 3; ++b) buttonDown = buttonDown || ImGui::GetIO().MouseDown[b];
    if (moved || buttonDown) {
        followLastChange = now;
        return;
    }
    if (now - followLastChange < 0.8) return;
    CloudSlot& slot = list.clouds[std::size_t(index)];
    const LoadedOctree& c = *slot.octree;
    if ((c.points.size() >= c.filePoints && !c.region.active) || reloadingSlotId != 0) return;
    std::int32_t selected = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        selected = app.shared.selectedPointCount;
    }
    // These hold the move back without touching followLastChange, so the first call after they
    // clear may move at once.
    if (app.loader.running.load() || app.loader.done.load() || !list.queuedOpens.empty() || app.projectService->saveRunning() ||
        app.vrSession->sessionRunning() || app.document.pointEdits.current.resampled || moveBusy() || selected > 0)
        return;
    double centre[3];
    orbitCentreInView(centre);
    std::string text;
    const auto listed = regionLists.find(slot.id);
    if (listed != regionLists.end() && !listed->second.empty()) {
        const int i = regionAtPoint(slot, centre, nullptr);
        if (i >= 0 && !loadRegionAndNeighbours(index, i, &text)) app.shared.setStatus(text);
        return;
    }
    LoadRegion next;
    if (!regionFromBox(slot, centre, placeSize, next)) return;
    if (c.region.active) {
        // The loaded region stays while the largest centre shift on one axis is under a quarter of
        // its shortest side and each side is within 2 percent. With sides 40, 40 and 20 the limit
        // is 5: a shift of 4 stays, a shift of 5 moves.
        double quarter = 1e300, shift = 0;
        bool sameSize = true;
        for (int k = 0; k < 3; ++k) {
            const double extent = double(c.region.max[k]) - double(c.region.min[k]);
            const double nextExtent = double(next.max[k]) - double(next.min[k]);
            quarter = std::min(quarter, 0.25 * extent);
            shift = std::max(shift, std::fabs(0.5 * (double(next.min[k]) + double(next.max[k])) -
                                              0.5 * (double(c.region.min[k]) + double(c.region.max[k]))));
            sameSize = sameSize && std::fabs(nextExtent - extent) / std::max(extent, 0.001) < 0.02;
        }
        if (quarter > shift && sameSize) return;
    }
    if (!moveOrReloadRegion(index, next, &text) && !text.empty()) app.shared.setStatus(text);
}

}  // namespace zelt
