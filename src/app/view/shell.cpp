#include "app/view/shell.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/view/maths.h"
#include "app/view/toolbar.h"
#include "ui/keys.h"

namespace zelt {

ViewShell::ViewShell(App& app) : app_(app) {}

void ViewShell::shutdown()
{
    streamGpu.releaseStreamPool(streams);
    SpectatorView::shutdown();
}

bool ViewShell::viewHasSelectionBesideTheDrawing() const
{
    return app_.commands.cadView.selectedDimension >= 0 || !app_.viewObjects.selectedFaces.empty();
}

bool ViewShell::viewHasSelection() const
{
    const CadView& cad = app_.commands.cadView;
    if (viewHasSelectionBesideTheDrawing()) return true;
    if (!const_cast<CadView&>(cad).selectedPointIds().empty()) return true;
    std::lock_guard lock(app_.shared.editMutex);
    return !app_.shared.selectedLines.empty();
}

void ViewShell::clearViewSelection()
{
    app_.viewObjects.clearSelection();
    app_.viewObjects.selectedFaces.clear();
}

void ViewShell::viewSelectionCommand(int kind) { app_.commands.cadView.selectionCommand(kind); }

bool ViewShell::frameSelection()
{
    std::vector<std::int32_t> selected;
    {
        std::lock_guard lock(app_.shared.editMutex);
        selected = app_.shared.selectedLines;
    }
    glm::vec3 lo(1e30f), hi(-1e30f);
    int ends = 0;
    {
        std::lock_guard lock(app_.shared.stateMutex);
        for (std::int32_t i : selected) {
            if (i < 0 || std::size_t(i) >= app_.shared.lines.size()) continue;
            const LineRecord& line = app_.shared.lines[std::size_t(i)];
            for (const glm::dvec3& end : {line.a, line.b}) {
                const glm::vec3 r = worldToRender(frame, app_.current.get(), end);
                if (!std::isfinite(r.x + r.y + r.z)) continue;
                lo = glm::min(lo, r);
                hi = glm::max(hi, r);
                ++ends;
            }
        }
    }
    if (ends == 0) return false;
    Framing f;
    f.centre = 0.5f * (lo + hi);
    f.radius = std::max(0.5f * glm::length(hi - lo), 0.05f);
    camera.freeFly = false;
    applyFraming(camera, f);
    return true;
}

bool ViewShell::cloudGestureRunning() const { return app_.viewTools.gizmo.running(); }

void ViewShell::disarmCloudTools()
{
    CloudGizmoState& g = app_.viewTools.gizmo;
    g.armed = false;
    g.setPivotArmed = g.rotatePickCentre = g.rotatePickStart = false;
}

void ViewShell::resetGizmoState() { app_.viewTools.gizmo = CloudGizmoState{}; }

void ViewShell::frameAll() { app_.cloudList.frameAllClouds(); }

bool ViewShell::turntableAnimating() const
{
    return autoOrbit && app_.current && app_.panelHost.panelShown("Spectator 3D") && !camera.freeFly &&
           !turntableHeld && !camera.followHeadset;
}

void ViewShell::turntableStep()
{
    if (!ImGui::GetCurrentContext()) return;
    turntableStepBy(ImGui::GetIO().DeltaTime, ImGui::GetTime());
}

void ViewShell::turntableStepBy(float dt, double now)
{
    // Only the main view turns; a drag that orbited it a moment ago pauses the turn.
    if (!autoOrbit || !app_.current || camera.freeFly || turntableHeld || camera.followHeadset) return;
    if (activeWindow() != 0 || now - app_.viewTools.lastZoomTime <= 0.4) return;
    const float step = orbitSpeed * 0.017453292f * std::clamp(dt, 0.0f, 0.1f);
    camera.yaw = std::fmod(camera.yaw + step, 6.2831855f);
}

namespace {

// The yaw and pitch whose orbit direction is the unit vector d.
void anglesOf(const glm::vec3& d, float& yaw, float& pitch)
{
    yaw = std::atan2(d.x, d.z);
    pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
}

GLFWwindow* viewOsWindow(App& app) { return app.window; }

}  // namespace

void ViewShell::setFirstPerson(bool on)
{
    if (on == camera.freeFly) return;
    GLFWwindow* window = ImGui::GetCurrentContext() ? viewOsWindow(app_) : nullptr;
    if (on) {
        const glm::vec3 towardsEye = viewDirection(camera.yaw, camera.pitch);
        camera.freeFlyEye = camera.orbitCentre + towardsEye * camera.orbitDistance;
        anglesOf(-towardsEye, camera.yaw, camera.pitch);
        camera.freeFly = true;
        if (window) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        flyCursorSaved_ = window != nullptr;
        return;
    }
    // Leaving: the orbit centre in front of the eye, the orbit looking the way the eye did.
    const glm::vec3 look = viewDirection(camera.yaw, camera.pitch);
    camera.orbitCentre = camera.freeFlyEye + look * camera.orbitDistance;
    anglesOf(-look, camera.yaw, camera.pitch);
    camera.freeFly = false;
    if (window && flyCursorSaved_) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    flyCursorSaved_ = false;
}

void ViewShell::firstPersonLook()
{
    if (!camera.freeFly || !ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    auto key = [](ui::Key k) { return ui::isKeyDown(k) ? 1.0f : 0.0f; };
    FlyInput in;
    in.dx = io.MouseDelta.x;
    in.dy = io.MouseDelta.y;
    in.wheel = io.MouseWheel;
    const bool typing = io.WantTextInput;
    if (!typing) {
        in.forward = key(ui::Key::W) - key(ui::Key::S);
        in.right = key(ui::Key::D) - key(ui::Key::A);
        in.up = key(ui::Key::E) - key(ui::Key::Q);
    }
    in.slow = io.KeyShift;
    in.dt = io.DeltaTime;
    const bool focused = !app_.window || glfwGetWindowAttrib(app_.window, GLFW_FOCUSED) != 0;
    in.leave = !app_.panelHost.panelShown("Spectator 3D") || ui::isKeyPressed(ui::Key::Escape) ||
               ImGui::IsMouseClicked(ImGuiMouseButton_Right) || !focused;
    flyStep(in);
}

void ViewShell::flyStep(const FlyInput& in)
{
    if (!camera.freeFly) return;
    if (in.leave) {
        setFirstPerson(false);
        return;
    }
    const float dx = std::isfinite(in.dx) ? in.dx : 0.0f, dy = std::isfinite(in.dy) ? in.dy : 0.0f;
    camera.yaw += (invertLookX ? -dx : dx) * 0.0022f;
    camera.pitch = std::clamp(camera.pitch - (invertLookY ? -dy : dy) * 0.0022f, -1.5f, 1.5f);
    if (in.wheel != 0 && std::isfinite(in.wheel))
        camera.flySpeed = std::clamp(camera.flySpeed * std::pow(1.15f, in.wheel), 0.05f, 50.0f);
    const glm::vec3 forward = viewDirection(camera.yaw, camera.pitch);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    glm::vec3 right = glm::cross(forward, up);
    right = glm::length(right) > 1e-6f ? glm::normalize(right) : directionFromYaw(camera.yaw);
    const float step = camera.flySpeed * std::clamp(in.dt, 0.0f, 0.1f) * (in.slow ? 0.3f : 1.0f);
    camera.freeFlyEye += (forward * in.forward + right * in.right + up * in.up) * step;
}

}  // namespace zelt
