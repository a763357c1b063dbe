#pragma once
// Mouse navigation of a 3D view: which drag orbits, pans or zooms under the two navigation schemes, what each
// does to the orbit camera, and the mouse wheel's table of sizes (the first row whose condition holds wins).
#include <string>

#include "core/length_text.h"
#include "render/view_camera.h"

namespace zelt {

enum class ViewDrag { None, Orbit, Pan, Zoom, SelectionBox };

struct NavigationScheme {
    bool blenderNav = false;  // "Blender navigation"
    bool emulate3 = false;    // "Emulate 3-button mouse": Alt+left-drag stands for the middle button
    int orbitButton = 0;      // 0 left, 1 right, 2 middle
    int panButton = 2;
};

struct DragButtons {
    bool left = false, right = false, middle = false;  // dragging beyond the drag threshold this frame
    bool shift = false, ctrl = false, alt = false;
};

// The navigation a frame's drags ask for; `cloudDragActive` keeps Blender's Ctrl+middle-drag from zooming while
// a Ctrl drag moves the cloud.
ViewDrag chooseViewDrag(const NavigationScheme& scheme, const DragButtons& drag, bool cloudDragActive);

// Orbit: yaw and pitch follow the mouse, pitch stops at +-90 degrees; `fine` slows it tenfold.
void orbitCamera(CameraSettings& camera, float dx, float dy, bool fine);
// Pan: the orbit centre moves so that the scene follows the mouse; `fine` slows it tenfold.
void panCamera(CameraSettings& camera, float dx, float dy, bool fine);
// Blender's Ctrl+middle-drag zoom.
void zoomCameraByDrag(CameraSettings& camera, float dy);

inline constexpr float kMinOrbitDistance = 0.05f, kMaxOrbitDistance = 5000.0f;

// What the wheel may change, and the tool state that chooses the row.
struct WheelState {
    bool meshGrabProportional = false;  // a grab in mesh edit mode with proportional editing on
    double proportionalSize = 1.0;
    int selectShape = 0;                // 2 the polygon, 3 the brush
    float brushRadius = 40.0f;
    bool smoothEdit = false;
    float sculptRadius = 1.0f;
    bool autoPlaneArmed = false;
    float planeSampleRadius = 0.5f;
    bool guidedRegistration = false;
    bool biggerWhenClose = false;
    bool orthographic = false;
    float baseDistance = 8.0f;
    float pointSize = 2.5f;
    float orbitDistance = 10.0f;
    LengthText lengths;  // the unit the hints and the status name
};

enum class WheelChange {
    None, ProportionalSize, BrushRadius, SculptRadius, PlaneSampleRadius, PointSizeEveryCloud, BaseDistance,
    PointSize, Zoom
};

struct WheelOutcome {
    WheelChange change = WheelChange::None;
    std::string hint;    // the Shift+wheel hint shown for a moment
    std::string status;  // the status line (the proportional size)
};

// One wheel step `w` (positive away from the user) with the modifiers held; changes `state` in place.
WheelOutcome applyWheel(WheelState& state, float w, bool shift, bool ctrl, bool alt);

}  // namespace zelt
