#pragma once
// The cloud transform tool of the 3D view as a state machine: set pivot, rotate (pick the centre, then where the
// turn starts), the key gestures G / R / S with their X / Y / Z axis lock, handle drags of the armed gizmo (a
// Ctrl drag on an arrow moves the pivot only) and the idle clicks on pivots and the gizmo centre. The cloud,
// its pivots and the gesture arithmetic are reached through CloudGizmoServices.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct CloudGizmoState {
    bool busy = false;
    bool armed = false;  // the pivot gizmo
    bool setPivotArmed = false, rotatePickCentre = false, rotatePickStart = false;
    int handle = -1;  // 0..2 arrows, 3..5 rings, 6 the scale cubes
    int mode = 0;     // 0 none, 1 move, 2 rotate, 3 scale
    int axis = -1;    // -1 none, 0 X, 1 Y, 2 Z
    bool ctrlMovesPivot = false;
    bool skipFirstRelease = false;
    bool pressConsumed = false;
    bool centreChosen = false;
    glm::dvec3 centre{0.0};
    bool startChosen = false;
    glm::dvec3 start{0.0};
    glm::vec2 pointerAtStart{0.0f};
    // The last hover pick of set pivot and the rotate centre, and the pointer it was made at (-1e9: pick again).
    bool hoverFound = false;
    glm::dvec3 hoverPoint{0.0};
    glm::vec2 hoverPointer{-1e9f};
    // The shown cloud whose own pivot the pointer is over (slot, -1 none) and the UI frame that saw it there: the
    // Layers panel outlines that cloud's row.
    int pointedCloud = -1;
    int pointedFrame = -1;
    bool running() const { return mode != 0 || handle != -1 || setPivotArmed || rotatePickCentre || rotatePickStart; }
};

struct CloudGizmoInput {
    bool escape = false, rightClick = false, leftClick = false, leftRelease = false, leftDown = false, enter = false;
    bool g = false, r = false, s = false, x = false, y = false, z = false;
    bool ctrl = false, alt = false, shift = false;
    bool textFocus = false, overToolbar = false, otherToolActive = false;
    glm::vec2 mouse{0.0f};
    int frame = 0;  // the UI's frame number
};

// A place a rotation may turn about, with its label for the status line.
struct RotateCentre {
    glm::dvec3 world{0.0};
    glm::vec2 screen{0.0f};
    std::string label;
};

class CloudGizmoServices {
public:
    virtual ~CloudGizmoServices() = default;
    virtual bool hasCurrentCloud() = 0;
    virtual bool transformLocked() = 0;
    virtual bool cloudShown() = 0;
    virtual bool drawingSelectionEmpty() = 0;
    virtual bool pivotsShown() = 0;
    virtual int cloudsSelectedTogether() = 0;  // 1 for the current cloud alone
    // The nearest cloud point under the pointer (world), for set pivot and the rotate centre.
    virtual bool pickCloudPoint(const glm::vec2& mouse, glm::dvec3& world) = 0;
    // Appends a named pivot at the world point, makes it active; its name.
    virtual std::string addPivotAtPoint(const glm::dvec3& world) = 0;
    // The pivots a rotation may turn about (projected), nearest first is not required.
    virtual std::vector<RotateCentre> rotateCentres() = 0;
    // Where the pointer's ray meets the plane through `centre` facing the view; false when it misses.
    virtual bool turnStart(const glm::vec2& mouse, const glm::dvec3& centre, glm::dvec3& start) = 0;
    virtual bool projectToScreen(const glm::dvec3& world, glm::vec2& screen) = 0;
    // The armed gizmo's handle under the pointer (-1 none) and whether the pointer is on its centre.
    virtual int gizmoHandleAt(const glm::vec2& mouse) = 0;
    virtual bool onGizmoCentre(const glm::vec2& mouse) = 0;
    // The gesture: its start (the transform saved), one step (kind 1 axis move, 2 rotate, 3 scale, 4 free move;
    // true when the transform changed, applied live), its end (set, or the saved transform put back).
    virtual void beginGesture(int mode, const glm::dvec3* rotateCentre) = 0;
    virtual bool gestureStep(int kind, int axis, const glm::vec2& mouse, bool fine) = 0;
    virtual void endGesture(bool cancel) = 0;
    // A Ctrl drag on an arrow: the step's movement goes to the pivot, the cloud stays; put back on Esc.
    virtual void savePivot() = 0;
    virtual void movePivotOnly(int axis, const glm::vec2& mouse, bool fine) = 0;
    virtual void restorePivot() = 0;
    // A named pivot of the current cloud within 9 px of the pointer, other than the active one: its index, -1
    // none. Activating it keeps the cloud where it is; its name.
    virtual int namedPivotAt(const glm::vec2& mouse) = 0;
    virtual std::string activatePivot(int index) = 0;
    // Another shown cloud whose own pivot is nearest within 10 px: its slot, -1 none.
    virtual int otherCloudHubAt(const glm::vec2& mouse) = 0;
    // The same among all shown clouds, the current one too (its own pivot, not the active named one).
    virtual int cloudHubAt(const glm::vec2& mouse) = 0;
    // Shift+click: the cloud in or out of the clouds selected together (the current one always in); their number.
    virtual int toggleSelectedTogether(int slot) = 0;
    // A plain click: that cloud becomes current, alone in the selection; its name.
    virtual std::string selectCloudByHub(int slot) = 0;
    virtual void setStatus(const std::string& text) = 0;
    // A click on a control point's marker selects that point (true: the click is taken).
    virtual bool controlPointAt(const glm::vec2& mouse) { (void)mouse; return false; }
};

inline constexpr const char* kTransformLockedText =
    "The cloud's Transform is locked -- tick 'Unlock to edit' (Point cloud edit > Transform) to move it";

// One frame of the tool; true when it took the frame's input (the later tools leave it alone).
bool runCloudGizmo(CloudGizmoState& state, const CloudGizmoInput& input, CloudGizmoServices& services);

// "Pivot N" with the first N from 1 that no pivot of the list is called.
std::string nextPivotName(const std::vector<std::string>& names);

}  // namespace zelt
