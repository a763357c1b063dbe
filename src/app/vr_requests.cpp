// Requests that the VR session (or a desktop key) queues in the shared state as counters; the UI frame carries
// each out once, however often it was raised between two turns.
#include "app/app.h"

#include <algorithm>

namespace zelt {

bool App::activateWorkPlane(int index)
{
    std::lock_guard lock(shared.workPlanesMutex);
    if (index < 0 || index >= int(shared.workPlanes.size())) return false;
    shared.activePlane = index;
    // Applying the plane to the 3D view (its grid and snaps) comes with the view.
    return true;
}

bool App::deleteWorkPlane(int index)
{
    bool castSlab = false;
    {
        std::lock_guard lock(shared.workPlanesMutex);
        if (index < 0 || index >= int(shared.workPlanes.size())) return false;
        castSlab = shared.workPlanes[std::size_t(index)].slabOn != 0;
        shared.workPlanes.erase(shared.workPlanes.begin() + index);
        if (shared.activePlane == index)
            shared.activePlane = -1;
        else if (shared.activePlane > index)
            --shared.activePlane;
    }
    dropSectionSlabIfLast(castSlab);
    return true;
}

void App::dropSectionSlabIfLast(bool erasedCastSlab)
{
    if (!erasedCastSlab) return;
    {
        std::lock_guard lock(shared.workPlanesMutex);
        for (const WorkPlane& p : shared.workPlanes)
            if (p.slabOn) return;
    }
    // Only a slab that follows the work plane loses its plane.
    if (!shared.sectionRelPlane.load()) return;
    shared.sectionRelPlane.store(0);
    shared.sectionEnabled.store(0);
    shared.setStatus("Section slab turned off -- the only work plane casting it was deleted");
}

bool App::cloudLayerLocked(const CloudSlot& slot)
{
    std::lock_guard lock(shared.layersMutex);
    return slot.layer >= 0 && std::size_t(slot.layer) < shared.layers.size() &&
           shared.layers[std::size_t(slot.layer)].locked;
}

bool App::selectedCloudUsable()
{
    if (selectedCloud < 0 || std::size_t(selectedCloud) >= clouds.size()) return false;
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    return slot.octree && view.selectedCloudEyeOpen() && layerVisibleOf(slot.layer);
}

bool App::selectedCloudEditable()
{
    return selectedCloudUsable() && !cloudLayerLocked(clouds[std::size_t(selectedCloud)]);
}

std::string App::selectedCloudRefusal()
{
    return selectedCloudUsable() ? "The selected cloud's layer is locked -- unlock the layer to edit it."
                                 : "The selected cloud is hidden -- show it to edit it.";
}

void App::carryOutVrRequests()
{
    if (!current) return;
    {
        // One selection byte per point of the current cloud, whatever the cloud became since the last frame.
        std::lock_guard lock(shared.pointSelectionMutex);
        if (shared.pointSelectionMask.size() != current->points.size()) {
            shared.pointSelectionMask.assign(current->points.size(), 0);
            shared.selectedPointCount = 0;
            ++shared.selectionGeneration;
        }
    }
    auto changed = [](auto& counter, auto& seen) {
        const auto now = counter.load();
        if (now == seen) return false;
        seen = now;
        return true;
    };
    RequestsSeen& seen = loop.requests;
    if (changed(shared.reqDeleteSelectedPoints, seen.points)) {
        if (selectedCloudEditable())
            view.deleteSelectedPoints();
        else
            shared.setStatus(selectedCloudRefusal() + " Nothing deleted.");
    }
    if (changed(shared.reqClassCounter, seen.classes)) {
        if (selectedCloudEditable())
            view.setClassOfSelection(std::clamp(shared.reqClass.load(), 0, 255));
        else
            shared.setStatus(selectedCloudRefusal() + " No class assigned.");
    }
    view.syncClassColours();
    view.publishClassState();
    if (shared.vrRunning.load()) view.refreshSurfaceCaches();
    if (changed(shared.reqSectionPlanesFromLines, seen.sectionPlanes)) view.sectionPlanesFromLines();
    if (changed(shared.reqClearSectionPlanes, seen.sectionClear)) {
        std::lock_guard lock(shared.sectionPlanesMutex);
        shared.sectionPlanes.clear();
    }
    if (changed(shared.reqWorkPlaneFromLines, seen.planeFromLines)) view.workPlaneFromLines();
    if (changed(shared.reqCreateFace, seen.face)) view.createFace();
    carryOutPlaneRequests();
}

void App::carryOutPlaneRequests()
{
    std::uint64_t activate = shared.reqActivatePlane.load();
    if (activate != loop.requests.activatePlane) {
        loop.requests.activatePlane = activate;
        activateWorkPlane(shared.reqActivatePlaneIndex.load());
    }
    std::uint64_t remove = shared.reqDeletePlane.load();
    if (remove != loop.requests.deletePlane) {
        loop.requests.deletePlane = remove;
        deleteWorkPlane(shared.reqDeletePlaneIndex.load());
    }
    // The live work plane is copied into the active saved plane while it is being edited. The active plane is
    // never dropped just because the VR session runs: a plane activated on the desktop or by the VR session's
    // own request stays active until a request deactivates or deletes it.
}

}  // namespace zelt
