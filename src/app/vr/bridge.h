#pragma once
// The vr part: the desktop side of the VR session (what crosses each frame, the requests it queues, the mirror
// texture, the View VR panel). It calls no other part.
//
// What crosses to and from the VR session each frame: the colouring settings published to it, its requests
// carried out on the desktop side (points, classes, section planes, work planes, faces) and its thread's end.
#include <cstdint>

#include "app/common/point_colouring.h"
#include "app/common/vr_session_service.h"

namespace zelt {

class App;

// The last seen values of the request counters that the VR session (or the Delete key) raises.
struct RequestsSeen {
    std::uint64_t points = 0;
    std::int32_t classes = 0;
    std::uint64_t sectionClear = 0, planeFromLines = 0, face = 0;
    std::uint64_t activatePlane = 0, deletePlane = 0;
};

// The colouring settings (PointColouring) are the bridge's own: it publishes them to the VR session every frame.
// It answers for the VR session (app.vrSession).
struct VrBridge final : PointColouring, VrSessionService {
    explicit VrBridge(App& owner);
    ~VrBridge();
    VrBridge(const VrBridge&) = delete;
    VrBridge& operator=(const VrBridge&) = delete;
    App& app;

    bool sessionRunning() const override { return vrRunning; }
    PointColouring& pointColouring() override { return *this; }

    void absorbVrChanges();

    void joinFinishedVrThread();

    // Once a UI frame while the VR mirror holds the mouse: mouse-look and WASD flight of the virtual headset,
    // ended by a right click, Escape, loss of focus or a 3D view entering first person.
    void mirrorFlyLook(bool viewInFirstPerson);

    void carryOutVrRequests();
    void carryOutPlaneRequests();
    RequestsSeen requestsSeen;
    // Takes the guides the VR session added into the view's list and publishes the list back to it.
    void exchangeGuides();
    // The hand menu's guide casts and clears, each once per increment, and its queued saved-plane rows.
    void carryOutHandMenuRequests();
    std::uint64_t guideCastsSeen = 0, guideClearsSeen = 0;
    // The slab of a deleted plane that was the only one casting it is switched off, with its message.
    void dropSectionSlabIfLast(bool erasedCastSlab);
    void publishToVr(double frameSeconds);
    void landViewJobs();
    bool activateWorkPlane(int index);
    // Deleting the active plane deactivates it first; the planes after it move down by one.
    bool deleteWorkPlane(int index);
    // No saved plane is active any more.
    void deactivateWorkPlane();

    bool vrRunning = false;
};

}  // namespace zelt
