// Requests that the VR session (or a desktop key) queues in the shared state as counters; the UI frame carries
// each out once, however often it was raised between two turns.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include <algorithm>

namespace zelt {

bool VrBridge::activateWorkPlane(int index)
{
    // The saved plane becomes the current one, so the view's grid, snaps and slabs follow it.
    return activateSavedWorkPlane(app.shared, index);
}

void VrBridge::deactivateWorkPlane()
{
    // A handle drag or a match of the plane that is going away must not write it back afterwards.
    app.viewTools.workPlane.stop();
    resetWorkPlane(app.shared);
}

bool VrBridge::deleteWorkPlane(int index)
{
    bool active;
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        active = index == app.shared.activePlane;
    }
    if (active) deactivateWorkPlane();
    bool castSlab = false;
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        if (index < 0 || index >= int(app.shared.workPlanes.size())) return false;
        castSlab = app.shared.workPlanes[std::size_t(index)].slabOn != 0;
        app.shared.workPlanes.erase(app.shared.workPlanes.begin() + index);
        if (app.shared.activePlane > index) --app.shared.activePlane;
    }
    dropSectionSlabIfLast(castSlab);
    return true;
}

void VrBridge::dropSectionSlabIfLast(bool erasedCastSlab)
{
    if (!erasedCastSlab) return;
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        for (const WorkPlane& p : app.shared.workPlanes)
            if (p.slabOn) return;
    }
    // Only a slab that follows the work plane loses its plane.
    if (!app.shared.sectionRelPlane.load()) return;
    app.shared.sectionRelPlane.store(0);
    app.shared.sectionEnabled.store(0);
    app.shared.setStatus("Section slab turned off -- the only work plane casting it was deleted");
}

bool CloudList::cloudLayerLocked(const CloudSlot& slot)
{
    std::lock_guard lock(app.shared.layersMutex);
    return slot.layer >= 0 && std::size_t(slot.layer) < app.shared.layers.size() &&
           app.shared.layers[std::size_t(slot.layer)].locked;
}

bool CloudList::selectedCloudUsable()
{
    if (selectedCloud < 0 || std::size_t(selectedCloud) >= clouds.size()) return false;
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    return slot.octree && app.view.selectedCloudEyeOpen() && layerVisibleOf(slot.layer);
}

bool CloudList::selectedCloudEditable()
{
    return selectedCloudUsable() && !cloudLayerLocked(clouds[std::size_t(selectedCloud)]);
}

std::string CloudList::selectedCloudRefusal()
{
    return selectedCloudUsable() ? "The selected cloud's layer is locked -- unlock the layer to edit it."
                                 : "The selected cloud is hidden -- show it to edit it.";
}

void VrBridge::carryOutVrRequests()
{
    if (!app.cloudList.current) return;
    {
        // One selection byte per point of the current cloud, whatever the cloud became since the last frame.
        std::lock_guard lock(app.shared.pointSelectionMutex);
        if (app.shared.pointSelectionMask.size() != app.cloudList.current->points.size()) {
            app.shared.pointSelectionMask.assign(app.cloudList.current->points.size(), 0);
            app.shared.selectedPointCount = 0;
            ++app.shared.selectionGeneration;
        }
    }
    auto changed = [](auto& counter, auto& seen) {
        const auto now = counter.load();
        if (now == seen) return false;
        seen = now;
        return true;
    };
    RequestsSeen& seen = requestsSeen;
    if (changed(app.shared.reqDeleteSelectedPoints, seen.points)) {
        if (app.cloudList.selectedCloudEditable())
            app.view.deleteSelectedPoints(app.shared, app.cloudList.current);
        else
            app.shared.setStatus(app.cloudList.selectedCloudRefusal() + " Nothing deleted.");
    }
    if (changed(app.shared.reqClassCounter, seen.classes)) {
        if (app.cloudList.selectedCloudEditable())
            app.view.setClassOfSelection(app.shared, app.cloudList.current, std::clamp(app.shared.reqClass.load(), 0, 255));
        else
            app.shared.setStatus(app.cloudList.selectedCloudRefusal() + " No class assigned.");
    }
    app.view.syncClassColours(app.shared, app.cloudList.current);
    app.view.publishClassLegend(app.shared, app.cloudList.current);
    if (app.shared.vrRunning.load()) app.view.refreshSurfaceCaches();
    if (changed(app.shared.reqClearSectionPlanes, seen.sectionClear)) {
        std::lock_guard lock(app.shared.sectionPlanesMutex);
        app.shared.sectionPlanes.clear();
    }
    if (changed(app.shared.reqWorkPlaneFromLines, seen.planeFromLines)) app.viewTools.workPlane.workPlaneFromLines(nullptr);
    if (changed(app.shared.reqCreateFace, seen.face)) app.viewObjects.createFace();
    carryOutPlaneRequests();
    carryOutHandMenuRequests();
    exchangeGuides();
}

void VrBridge::carryOutPlaneRequests()
{
    std::uint64_t activate = app.shared.reqActivatePlane.load();
    if (activate != requestsSeen.activatePlane) {
        requestsSeen.activatePlane = activate;
        activateWorkPlane(app.shared.reqActivatePlaneIndex.load());
    }
    std::uint64_t remove = app.shared.reqDeletePlane.load();
    if (remove != requestsSeen.deletePlane) {
        requestsSeen.deletePlane = remove;
        deleteWorkPlane(app.shared.reqDeletePlaneIndex.load());
    }
    // The live work plane is copied into the active saved plane while it is being edited. The active plane is
    // never dropped just because the VR session runs: a plane activated on the desktop or by the VR session's
    // own request stays active until a request deactivates or deletes it.
    storeEditedWorkPlane(app.shared);
}

}  // namespace zelt
