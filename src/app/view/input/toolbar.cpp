/*
 * Places the toolbar in screen pixels and answers what lies under the mouse. layoutViewToolbar
 * turns the image rectangle, the camera's yaw and pitch and three axes into a ViewToolbar, and the
 * hit test, the look request and the ball's drawing read positions from that one struct, so what
 * is drawn and what is clicked agree. orientationAxes builds such an axis triple. No state is kept
 * here: a bar describes the camera and image it was laid out for and has to be laid out again when
 * either changes.
 */
#include "app/view/input/toolbar.h"
#include "scene/work_plane.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace zelt {
namespace {

// Pixels from the ball's centre to an end whose unit axis lies flat in the screen. With the 11
// pixel pick radius an end reaches 41 pixels, inside the 45 that toolbarHit counts as the ball, so
// a click on an end is a Ball hit first.
constexpr float kEndLength = 30.0f;

float distance(const ImVec2& a, const ImVec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool inside(const ImVec2& p, const ImVec2& min, const ImVec2& max)
{
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

}  // namespace

ViewToolbar layoutViewToolbar(const ImVec2& imageMin, const ImVec2& imageSize, float rightInset,
                              const CameraSettings& camera, const std::array<glm::vec3, 3>& axes, bool sectShown,
                              float frameHeight, float widestLabel)
{
    ViewToolbar bar;
    bar.laidOut = true;
    // 48 pixels in from the top and right edges leaves 5 around the ball's radius of 43.
    bar.centre = ImVec2(imageMin.x + imageSize.x - 48.0f - rightInset, imageMin.y + 48.0f);
    const glm::vec3 right = directionFromYaw(camera.yaw), up = directionFromYawPitch(camera.yaw, camera.pitch);
    const glm::vec3 toEye = viewDirection(camera.yaw, camera.pitch);
    static constexpr ImU32 colours[3] = {IM_COL32(235, 95, 95, 255), IM_COL32(95, 215, 115, 255),
                                         IM_COL32(95, 155, 255, 255)};
    static constexpr char labels[3] = {'X', 'Y', 'Z'};
    for (int i = 0; i < 3; ++i)
        for (int sign = 0; sign < 2; ++sign) {
            // Ends are stored in pairs, positive first: +X is 0, -X is 1, +Y is 2, up to -Z at 5.
            AxisEnd& e = bar.ends[std::size_t(i * 2 + sign)];
            e.positive = sign == 0;
            e.direction = e.positive ? axes[std::size_t(i)] : -axes[std::size_t(i)];
            // Screen y grows downwards, so the up component is subtracted.
            e.at = ImVec2(bar.centre.x + kEndLength * glm::dot(e.direction, right),
                          bar.centre.y - kEndLength * glm::dot(e.direction, up));
            e.depth = glm::dot(e.direction, toEye);
            e.colour = colours[i];
            e.label = labels[i];
        }
    const float width = widestLabel + 16.0f, height = frameHeight + 6.0f;
    // The boxes start 50 pixels under the centre, beyond the ball's 45 pixel hit radius, so the
    // two never compete for a click.
    float top = bar.centre.y + 50.0f;
    // Each call takes the next slot and moves top down, so the order of calls is the order on
    // screen. A frame height of 20 gives boxes 26 high, starting 50, 80, 110 and 140 pixels below
    // the centre.
    auto box = [&](ImVec2& min, ImVec2& max) {
        min = ImVec2(bar.centre.x - width * 0.5f, top);
        max = ImVec2(bar.centre.x + width * 0.5f, top + height);
        top += height + 4.0f;
    };
    box(bar.isoMin, bar.isoMax);
    box(bar.wpMin, bar.wpMax);
    box(bar.orthoMin, bar.orthoMax);
    bar.sectShown = sectShown;
    // When hidden, the section rectangle is left unset, which is why toolbarHit checks sectShown
    // before reading it.
    if (sectShown) box(bar.sectMin, bar.sectMax);
    return bar;
}

ToolbarHit toolbarHit(const ViewToolbar& bar, const ImVec2& mouse)
{
    if (!bar.laidOut) return ToolbarHit::None;
    if (bar.sectShown && inside(mouse, bar.sectMin, bar.sectMax)) return ToolbarHit::Section;
    if (inside(mouse, bar.wpMin, bar.wpMax)) return ToolbarHit::WorkPlane;
    if (inside(mouse, bar.orthoMin, bar.orthoMax)) return ToolbarHit::Ortho;
    if (inside(mouse, bar.isoMin, bar.isoMax)) return ToolbarHit::Iso;
    if (distance(mouse, bar.centre) <= 45.0f) return ToolbarHit::Ball;
    return ToolbarHit::None;
}

LookRequest toolbarLook(const ViewToolbar& bar, const ImVec2& mouse, const std::array<glm::vec3, 3>& axes)
{
    // Looking straight down X, both X ends fall on the centre; the one with depth 1 beats the one
    // with depth -1, so the end in front wins.
    const AxisEnd* best = nullptr;
    for (const AxisEnd& e : bar.ends)
        if (distance(mouse, e.at) <= kAxisEndPickRadius && (!best || e.depth > best->depth)) best = &e;
    if (best) return {best->direction, true};
    return {axes[0] + axes[1] + axes[2], false};
}

std::array<glm::vec3, 3> orientationAxes(const glm::mat4& worldToRender, bool relativeToWorkPlane,
                                         const glm::dvec3* workPlaneAxes)
{
    // Taking the 3x3 part drops the translation: axes are directions and must only turn.
    const glm::mat3 turn(worldToRender);
    std::array<glm::vec3, 3> axes;
    for (int i = 0; i < 3; ++i) {
        glm::vec3 world(0.0f);
        world[i] = 1.0f;
        glm::vec3 a = turn * world;
        if (relativeToWorkPlane && workPlaneAxes) {
            const glm::vec3 p = turn * glm::vec3(workPlaneAxes[i]);
            // A work plane axis of almost no length is passed over, and the world axis stays.
            if (glm::length(p) > 1e-6f) a = p;
        }
        const float length = glm::length(a);
        // Dividing by the length removes any scale in the matrix. If even the turned axis
        // collapses, the unturned world axis avoids a division by zero.
        axes[std::size_t(i)] = length > 1e-6f ? a / length : world;
    }
    return axes;
}

void setOrtho(CameraSettings& camera, bool& biggerWhenClose, float& baseDistance, bool on)
{
    // Only the change from orthographic to perspective resets the sizing; switching off what is
    // already off keeps the caller's values.
    if (camera.orthographic && !on) {
        biggerWhenClose = true;
        baseDistance = 8.0f;
    }
    camera.orthographic = on;
}

void drawAxisBall(ImDrawList* list, const ViewToolbar& bar, const ImVec2& mouse)
{
    list->AddCircleFilled(bar.centre, kAxisBallRadius, IM_COL32(15, 18, 26, 150), 48);
    // Pointers are sorted, not the ends, so the bar keeps its index order. The stable sort keeps
    // ends of equal depth in that order too.
    std::array<const AxisEnd*, 6> order;
    for (std::size_t i = 0; i < 6; ++i) order[i] = &bar.ends[i];
    // The end facing the viewer most is drawn last, on top.
    std::stable_sort(order.begin(), order.end(), [](const AxisEnd* a, const AxisEnd* b) { return a->depth < b->depth; });
    for (const AxisEnd* e : order) {
        const bool hovered = distance(mouse, e->at) <= kAxisEndPickRadius;
        if (e->positive) {
            // Keeps the end's colour but swaps its alpha for 136, so the spoke is fainter than its
            // dot.
            list->AddLine(bar.centre, e->at, (e->colour & ~IM_COL32_A_MASK) | (136u << IM_COL32_A_SHIFT), 2.0f);
            list->AddCircleFilled(e->at, 9.0f, e->colour, 20);
            if (hovered) list->AddCircle(e->at, 11.0f, IM_COL32(255, 255, 255, 255), 24, 2.0f);
            const char text[2] = {e->label, 0};
            list->AddText(ImVec2(e->at.x - 3.5f, e->at.y - 7.0f), IM_COL32(18, 20, 28, 255), text);
        } else {
            list->AddCircleFilled(e->at, 7.0f, IM_COL32(20, 22, 30, 205), 20);
            list->AddCircle(e->at, 8.0f, e->colour, 20, 1.6f);
            if (hovered) list->AddCircle(e->at, 10.0f, IM_COL32(255, 255, 255, 255), 24, 2.0f);
        }
    }
}

bool drawViewToggleButton(ImDrawList* list, const ImVec2& min, const ImVec2& max, const char* label, bool on,
                          ImU32 onFill, ImU32 onFrame, ImU32 onText, const ImVec2& mouse)
{
    const bool hovered = inside(mouse, min, max);
    // The on state outranks hovering, so a button that is on looks the same under the mouse.
    const ImU32 fill = on ? onFill : hovered ? IM_COL32(70, 90, 130, 235) : IM_COL32(40, 48, 66, 210);
    list->AddRectFilled(min, max, fill, 3.0f);
    list->AddRect(min, max, on ? onFrame : IM_COL32(120, 140, 180, 220), 3.0f, 0, 1.0f);
    const ImVec2 size = ImGui::CalcTextSize(label);
    list->AddText(ImVec2((min.x + max.x - size.x) * 0.5f, (min.y + max.y - size.y) * 0.5f),
                  on ? onText : IM_COL32(220, 228, 240, 255), label);
    return hovered;
}

}  // namespace zelt
