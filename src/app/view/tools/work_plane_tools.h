#pragma once
// The 3D view's work-plane tools: the sphere of "Match work plane here" (its radius follows the cursor, a click
// fits the plane to the cloud points inside it), "Move active work plane to here", and the handles that drag the
// active plane along one of its axes. The state machines are plain functions; WorkPlaneTools runs them in the
// view with the program's cloud, camera and shared state. Plane positions are cloud-relative (see WorkPlane).
#include <array>
#include <string>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

struct ImDrawList;
struct ImVec2;

namespace zelt {

class App;

enum MatchKind : int { kMatchFree = 0, kMatchLevel = 1, kMatchPlumb = 2 };

inline constexpr float kMatchStartRadius = 0.3f, kMatchMinRadius = 0.05f;
inline constexpr float kHandlePickPx = 9.0f;

struct MatchSphere {
    bool armed = false;
    int kind = kMatchFree;
    glm::dvec3 centre{0.0};  // world
    float radius = kMatchStartRadius;
};

struct PlaneHandles {
    bool shown = false;
    int axis = -1;              // the dragged axis, -1 none
    glm::dvec3 start{0.0};      // the plane origin when the drag began (cloud-relative)
    double t0 = 0.0;
    bool t0Set = false;
};

// What a left press does to the handles: origin within 9 px toggles them (and never starts a drag); while shown,
// the nearest axis segment within 9 px starts a drag of that axis. Segments shorter than 1e-3 px are skipped.
struct HandlePress {
    bool toggle = false;
    int axis = -1;
    bool consumed() const { return toggle || axis >= 0; }
};
HandlePress pressOnHandles(const glm::vec2& origin, const std::array<glm::vec2, 3>& ends, bool shown,
                           const glm::vec2& mouse);

// The sphere's radius for the cursor ray's distance from its centre.
inline float matchRadiusFor(float rayDistance) { return rayDistance > kMatchMinRadius ? rayDistance : kMatchMinRadius; }

// The plane gizmo's size for the camera's orbit distance: the axis handles are this long (the normal 0.8 of it),
// so they stay readable at any zoom.
inline double planeHandleSize(double orbitDistance) { return orbitDistance * 0.13 > 0.5 ? orbitDistance * 0.13 : 0.5; }

// One straight piece of the plane's frame, in the plane's own coordinates (cloud-relative), colour as RGBA.
struct PlaneFrameLine {
    glm::dvec3 a{0.0}, b{0.0};
    std::uint32_t colour = 0;
    float width = 1.0f;
};
// The frame drawn around the plane origin: a square of half side 0.85 h along the plane's X and Y axes, its four
// sides `thickness` wide (held to 1..8 px), then the two mid-lines at half that width (at least 1 px). Blue, or
// orange while the handles are shown; the mid-lines fainter.
std::vector<PlaneFrameLine> workPlaneFrame(const glm::dvec3& origin, const glm::dvec3& x, const glm::dvec3& y, double h,
                                           float thickness, bool handlesShown);

// The plane's grid: lines along its Y axis at X offsets -e, -e + s, ... (at most 4000) and the same along X,
// e half of `size` (held to 0.5..200 m), s `spacing` (held to 0.02..20 m), `thickness` held to 0.5..8 px. Each
// line is one piece; with `fade` it is cut into up to 64 pieces whose alpha falls to 0 at 50 m from the origin
// (pieces with none left out), at most 60000 pieces in all.
std::vector<PlaneFrameLine> workPlaneGrid(const glm::dvec3& origin, const glm::dvec3& x, const glm::dvec3& y,
                                          float spacing, float size, float thickness, bool fade);

// The plane origin during a drag: start + axis x (t - t0), the first parameter recorded as t0.
glm::dvec3 draggedOrigin(PlaneHandles& h, const glm::dvec3& axis, double t);

class WorkPlaneTools {
public:
    explicit WorkPlaneTools(App& owner);
    MatchSphere sphere;
    PlaneHandles handles;

    // The context menu's entries at the right-clicked cloud point (world).
    void armMatch(int kind, const glm::dvec3& world);
    void movePlaneHere(const glm::dvec3& world);
    // The work plane fitted through the selected drawing lines (six samples a line), filed as a new saved plane;
    // false when fewer than two lines or only collinear ones are selected. The outcome in `message` when given.
    bool workPlaneFromLines(std::string* message);
    // One frame of the tools over the view image; true when they took the frame's mouse.
    bool runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy);
    void drawOverlay(ImDrawList* list, const ImVec2& imageMin);
    // The active plane's gizmo in view pixels: its origin and the tips of its three axis handles (the normal's
    // 0.8 as long); false with no plane active or when any of them is behind the camera, so no click grabs it.
    bool workPlaneGizmoScreen(glm::vec2& origin, std::array<glm::vec2, 3>& tips) const;
    // Everything disarmed and any drag dropped without writing the plane (the plane went away).
    void stop();
    bool busy() const { return sphere.armed || handles.axis >= 0; }

private:
    App& app_;
    bool runSphere(const glm::vec2& mouse, bool hovered);
    bool runHandles(const glm::vec2& mouse, bool hovered);
    void matchAtSphere();
    // The active plane's origin and axes (cloud-relative); false with none active.
    bool activePlane(glm::dvec3& origin, std::array<glm::dvec3, 3>& axes) const;
    // The same, and false too while the active plane is locked: its handles do not move it.
    bool editablePlane(glm::dvec3& origin, std::array<glm::dvec3, 3>& axes) const;
    bool gizmoPoint(const glm::dvec3& relative, glm::vec2& screen) const;
    bool toScreen(const glm::dvec3& relative, glm::vec2& screen) const;
    glm::dvec3 cloudOrigin() const;
    void drawPlaneGizmo(ImDrawList* list, const ImVec2& imageMin);
};

}  // namespace zelt
