// Requests that the VR session (or a desktop key) queues in the shared state as counters; the UI frame carries
// each out once, however often it was raised between two turns.
#include "app/app.h"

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
    std::lock_guard lock(shared.workPlanesMutex);
    if (index < 0 || index >= int(shared.workPlanes.size())) return false;
    shared.workPlanes.erase(shared.workPlanes.begin() + index);
    if (shared.activePlane == index)
        shared.activePlane = -1;
    else if (shared.activePlane > index)
        --shared.activePlane;
    // A deleted plane that cast the section slab switches the slab off (section slab subsystem).
    return true;
}

void App::carryOutPlaneRequests()
{
    // Point deletion and class requests, section planes, planes from lines and faces need the current cloud
    // and the 3D view; their owners add them here, in that order, before the plane requests.
    std::uint64_t activate = shared.reqActivatePlane.load();
    if (activate != loop.activatePlaneSeen) {
        loop.activatePlaneSeen = activate;
        activateWorkPlane(shared.reqActivatePlaneIndex.load());
    }
    std::uint64_t remove = shared.reqDeletePlane.load();
    if (remove != loop.deletePlaneSeen) {
        loop.deletePlaneSeen = remove;
        deleteWorkPlane(shared.reqDeletePlaneIndex.load());
    }
    // The live work plane is copied into the active saved plane while it is being edited. The active plane is
    // never dropped just because the VR session runs: a plane activated on the desktop or by the VR session's
    // own request stays active until a request deactivates or deletes it.
}

}  // namespace zelt
