#pragma once
// The object gizmo of the 3D view: on the one selected, unlocked object, three arrows along its own axes move
// it and three rings about them turn it (Ctrl: 0.1 m and 15 degree steps). A drag is one undo step; Esc or a
// right click during it puts everything back.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <imgui.h>

#include "scene/object_frame.h"
#include "scene/placement_delta.h"
#include "scene/undo_stack.h"

namespace zelt {

class App;

// Where the gizmo lies on screen (view pixels) for one frame.
struct GizmoGeometry {
    bool valid = false;
    glm::vec2 pivot{0.0f};
    std::array<glm::vec2, 3> tip{};
    std::array<bool, 3> tipInFront{};
    std::array<std::vector<glm::vec2>, 3> rings;
    glm::dvec3 worldPivot{0.0};
    draw::Mat3 rotation = draw::identity3();
    double length = 0.0;  // the world length of an arrow
};

// The distance from p to the segment a-b (a segment of no length is its start).
float pointSegmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b);

struct ObjectGizmo {
    explicit ObjectGizmo(App& owner);
    App& app;

    // Handles: 0..2 the arrows along X, Y, Z; 3..5 the rings about them; -1 none.
    int hovered = -1, active = -1;
    std::uint32_t dragObject = 0;
    double amount = 0.0;  // metres along, or degrees about, the axis

    // The object that carries the gizmo; 0 for none (switched off, another tool pending, a picked part, not one
    // unlocked object).
    std::uint32_t object();
    GizmoGeometry geometry(std::uint32_t objectId);
    int hitTest(const glm::vec2& mouse);
    void beginDrag(int handle, const glm::vec2& mouse);
    void drag(const glm::vec2& mouse, bool snap);
    // Commit keeps the drag (one undo step when the placement changed); otherwise everything goes back.
    void endDrag(bool commit);
    bool dragging() const { return active >= 0; }

    // Over the 3D view each frame: hover, press, drag, release, Esc / right click. True when it had the mouse.
    bool input(const ImVec2& imageMin, bool hovered);
    void draw(ImDrawList* list, const ImVec2& imageMin);

private:
    ObjectPlacement start_;
    glm::dvec3 axis_{1.0, 0.0, 0.0};
    glm::vec2 startMouse_{0.0f}, direction_{0.0f};
    float startAngle_ = 0.0f, sign_ = 1.0f, pixelsPerMetre_ = 0.0f;
    std::shared_ptr<const draw::Drawing> startDrawing_;
    SurfaceSnapshot startSurfaces_;
    bool project(const glm::dvec3& world, glm::vec2& screen) const;
};

}  // namespace zelt
