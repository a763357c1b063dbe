// What the command line takes from the 3D view each frame: typed keys, the cursor point of Point steps and
// the clicks of every step that picks in the view.
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_grips.h"
#include "cad/cad_view.h"

namespace zelt {

namespace {

constexpr float kClickSlop = 4.0f;  // a press that moved less than this in both directions is a click

bool isClick(const ImVec2& press, const ImVec2& release)
{
    return std::fabs(release.x - press.x) < kClickSlop && std::fabs(release.y - press.y) < kClickSlop;
}

bool keyPressed(int key)
{
    const int index = ImGui::GetKeyIndex(key);
    return index >= 0 && ImGui::IsKeyPressed(index, true);
}

}  // namespace

bool CadConsole::keyTaken(int imguiKey) const
{
    return keysTakenFrame == ImGui::GetFrameCount() && imguiKey >= 0 && imguiKey < 32 &&
           (keysTakenMask >> imguiKey & 1u);
}

glm::dvec3 constrainDirection(CadCtx& ctx, const glm::dvec3& base, const glm::dvec3& target)
{
    const glm::dvec3 offset = target - base;
    if (glm::length(offset) <= 1e-9) return target;
    if (ctx.workPlaneActive()) {
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        const double a = glm::dot(offset, u), b = glm::dot(offset, v);
        const double length = std::hypot(a, b);
        if (length <= 0) return base;
        const double step = 15.0 * 3.14159265358979323846 / 180.0;
        const double angle = std::round(std::atan2(b, a) / step) * step;
        return base + length * (std::cos(angle) * u + std::sin(angle) * v);
    }
    const double ax = std::fabs(offset.x), ay = std::fabs(offset.y), az = std::fabs(offset.z);
    if (az > ax && az > ay) return base + glm::dvec3(0.0, 0.0, offset.z);
    if (ax >= ay) return base + glm::dvec3(offset.x, 0.0, 0.0);
    return base + glm::dvec3(0.0, offset.y, 0.0);
}

void CadConsole::updateCursor(CadCtx& ctx, const ImVec2& mouse, bool overView, bool shift)
{
    CadView* view = ctx.view;
    if (!running || running->request.kind != CadInputPoint || !view) {
        cursorValid = false;
        if (view) view->setTrackingBase(glm::dvec3(0.0), false);
        return;
    }
    if (!overView) return;  // the previous cursor point stays
    const CadPrompt& request = running->request;
    const bool hasBase = request.hasBase || pickState == 2;
    const glm::dvec3 base = pickState == 2 ? fromBase : request.base;
    view->setTrackingBase(base, hasBase);

    glm::dvec3 world;
    int kind = -1;
    if (view->snapCursor(mouse, world, kind)) {
        cursor = world;
        snapKind = kind;
        cursorValid = true;
        return;
    }
    glm::dvec3 origin, direction;
    cursorValid = false;
    if (!view->screenRay(mouse, origin, direction)) return;
    const glm::dvec3 normal = ctx.planeNormal();
    const glm::dvec3 through = hasBase ? base : view->orbitCentre();
    const double along = glm::dot(direction, normal);
    if (std::fabs(along) <= 1e-9) return;
    const double t = glm::dot(through - origin, normal) / along;
    if (!(t > 0)) return;
    world = origin + t * direction;
    if (request.hasBase && (orthoOn || shift)) world = constrainDirection(ctx, request.base, world);
    if (!isFiniteVec3(world)) return;
    cursor = world;
    snapKind = -1;
    cursorValid = true;
}

void CadConsole::handleInput(CadCtx& ctx, const ImVec2& origin, const ImVec2& mouse, bool overView)
{
    ImGuiIO& io = ImGui::GetIO();
    const int frame = ImGui::GetFrameCount();
    if (keysTakenFrame != frame) {
        keysTakenFrame = frame;
        keysTakenMask = 0;
        charsTaken = false;
    }
    const ImVec2 local(mouse.x - origin.x, mouse.y - origin.y);
    viewMouse = local;
    mouseOverView = overView;
    const bool drawingTool = ctx.view && ctx.view->drawingToolActive();
    auto take = [&](int key) { keysTakenMask |= 1u << key; };

    // Keys: only over the view, while no other text field has the keyboard.
    if (overView && !io.WantTextInput && !textInputElsewhere && (running || !drawingTool)) {
        for (ImWchar c : io.InputQueueCharacters)
            if (c < 128 && typeInView(ctx, char(c), drawingTool)) charsTaken = true;
        if (keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_KeyPadEnter)) {
            take(ImGuiKey_Enter);
            take(ImGuiKey_KeyPadEnter);
            submit(ctx);
        } else if (keyPressed(ImGuiKey_Space)) {
            take(ImGuiKey_Space);
            if (running) submit(ctx);
            else focusRequest = true;
        }
        if (running && keyPressed(ImGuiKey_Escape)) {
            take(ImGuiKey_Escape);
            if (!line.empty()) line.clear();
            else cancel(ctx);
        }
        if (!line.empty() && keyPressed(ImGuiKey_Backspace)) {
            take(ImGuiKey_Backspace);
            line.pop_back();
        }
    }

    updateCursor(ctx, local, overView, io.KeyShift);

    // Left button: grip presses with no command, clicks at the steps that pick in the view.
    CadView* view = ctx.view;
    if (overView && ImGui::IsMouseClicked(0)) {
        leftPressed = true;
        leftPressAt = local;
        if (!running && view && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !drawingTool &&
            view->leftClickUsedFrame != frame && tryGripClick(ctx, local)) {
            gripPending = true;
            view->leftClickUsedFrame = frame;
        }
    }
    if (leftPressed && ImGui::IsMouseReleased(0)) {
        leftPressed = false;
        if (gripPending) {
            gripPending = false;
            if (view) view->leftClickUsedFrame = frame;
        } else if (overView && isClick(leftPressAt, local) && running && takesViewClicks() && view &&
                   view->leftClickUsedFrame != frame) {
            view->leftClickUsedFrame = frame;
            if (running->request.kind == CadInputPoint) {
                if (cursorValid) givePoint(ctx, cursor);
            } else {
                viewClick(ctx, local, io.KeyShift);
            }
        }
    }

    // Right button: a click ends the step like Enter while a command runs.
    if (overView && ImGui::IsMouseClicked(1)) {
        rightPressed = true;
        rightPressAt = local;
    }
    if (rightPressed && ImGui::IsMouseReleased(1)) {
        rightPressed = false;
        if (overView && running && isClick(rightPressAt, local) && (!view || view->rightClickUsedFrame != frame)) {
            if (view) view->rightClickUsedFrame = frame;
            viewRightClick(ctx);
        }
    }
}

}  // namespace zelt
