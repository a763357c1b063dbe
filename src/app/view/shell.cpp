/*
 * Gives the desktop view's shell its everyday services: telling whether something is selected,
 * fitting the camera to it, arming the cloud's pivot tools, turning the view by itself and flying
 * through it. Nearly all of them act on one shared camera, whose freeFly flag decides how yaw and
 * pitch are read: as the direction from the orbit centre to the eye, or as the direction the eye
 * looks. The turntable stands still during flight, and framing a selection ends flight. Selections
 * and geometry live in the App's parts and are read under the shared mutexes, while the two
 * per-frame entry points gather ImGui input and pass it to step functions that take plain values.
 */
#include "app/common/chrome_services.h"
#include "app/common/panel_service.h"
#include "app/view/shell.h"
#include "app/view/shell_picture.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cloud/loaded_octree.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "app/view/input/toolbar.h"
#include "ui/keys.h"

namespace zelt {

// The references `streams` and `streamGpu` are bound to what the two stores point at, so the
// stores must be declared, and therefore built, before them. The picture object receives the shell
// while it is still under construction and only keeps the reference.
ViewShell::ViewShell(App& app)
    : streamsStore_(std::make_unique<StreamPool>()),
      streamGpuStore_(std::make_unique<StreamPoolGpu>()),
      pictureAnswer(std::make_unique<ShellPicture>(*this)),
      app_(app)
{
}

// Defined here because the header only forward-declares ViewPicture, and a unique_ptr needs the
// complete type to delete its object.
ViewShell::~ViewShell() = default;

bool ViewShell::viewEditModeOn() const { return app_.meshEdit.editMode; }

void ViewShell::shutdown()
{
    // The streaming pool goes while the base view is still up; the base shutdown comes last.
    streamGpu.releaseStreamPool(streams);
    SpectatorView::shutdown();
}

bool ViewShell::viewHasSelectionBesideTheDrawing() const
{
    // Dimension index 0 is a valid selection; a negative index means none.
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

void ViewShell::viewSelectionCommand(int kind)
{
    // The result of deleteSelection is dropped, so a caller of this command does not learn whether
    // anything was deleted.
    if (kind == 0) deleteSelection();
    else app_.commands.cadView.selectionCommand(kind);
}

bool ViewShell::frameSelection()
{
    VrShared& shared = app_.shared;
    const LoadedOctree* cloud = app_.cloudList.current.get();
    // Selected cloud points win over everything else.
    if (cloud && shared.selectedPointCount > 0) {
        // The box starts inside out, so the first accepted point sets both corners.
        glm::vec3 lo(HUGE_VALF), hi(-HUGE_VALF);
        bool any = false;
        {
            std::lock_guard lock(shared.pointSelectionMutex);
            // The mask and the cloud can differ in length, so only indices present in both are
            // read.
            const std::size_t n = std::min(cloud->points.size(), shared.pointSelectionMask.size());
            for (std::size_t i = 0; i < n; ++i) {
                const OctPoint& p = cloud->points[i];
                if (!shared.pointSelectionMask[i] || std::isnan(p.x)) continue;
                lo = glm::min(lo, glm::vec3(p.x, p.y, p.z));
                hi = glm::max(hi, glm::vec3(p.x, p.y, p.z));
                any = true;
            }
        }
        // A positive count whose mask marks no usable point falls through to the other kinds of
        // selection below.
        if (any) {
            auto transformPoint = [](const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); };
            const glm::vec3 c = transformPoint(frame.base, 0.5f * (lo + hi));
            // The floor of 0.05 keeps a single point, whose box has no size, from giving a zero
            // radius.
            float r = 0.05f;
            for (int k = 0; k < 8; ++k) {
                // The three bits of k pick the low or high value per axis: k = 5 has bits 1 and 4
                // set and gives (hi.x, lo.y, hi.z). All eight corners are measured after the
                // transform.
                const glm::vec3 corner(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
                r = std::max(r, glm::distance(transformPoint(frame.base, corner), c));
            }
            camera.freeFly = false;
            frameSelectionAt(camera, c, r);
            return true;
        }
    }
    // Then the drawing's selected lines and points, the selected faces, the selected surface points, and only
    // when none of these whole surfaces.
    std::vector<glm::dvec3> points;
    {
        // Taken in the order editMutex, then stateMutex, as drawTextNotesInView does; the opposite
        // order in one place could deadlock the two.
        std::lock_guard edit(shared.editMutex);
        std::lock_guard state(shared.stateMutex);
        for (std::int32_t i : shared.selectedLines)
            if (i >= 0 && std::size_t(i) < shared.lines.size()) {
                points.push_back(shared.lines[std::size_t(i)].a);
                points.push_back(shared.lines[std::size_t(i)].b);
            }
        for (std::uint32_t id : app_.commands.cadView.selectedPointIds())
            if (const draw::DrawPoint* p = shared.drawing.findPoint(id)) points.push_back(p->p);
    }
    {
        std::lock_guard lock(shared.facesMutex);
        for (std::int32_t f : app_.viewObjects.selectedFaces)
            if (f >= 0 && std::size_t(f) < shared.faces.size())
                points.insert(points.end(), shared.faces[std::size_t(f)].vertices.begin(), shared.faces[std::size_t(f)].vertices.end());
    }
    {
        std::lock_guard lock(shared.surfacesMutex);
        for (const SurfacePointRef& p : app_.viewSurfaces.selectedSurfacePoints)
            if (p.surface >= 0 && std::size_t(p.surface) < shared.surfaces.size() && p.vertex >= 0 &&
                std::size_t(p.vertex) < shared.surfaces[std::size_t(p.surface)].vertices.size())
                points.push_back(shared.surfaces[std::size_t(p.surface)].vertices[std::size_t(p.vertex)]);
        // Whole surfaces count only when lines, drawing points, faces and surface points gave
        // nothing, so one picked vertex is not swamped by its entire surface.
        if (points.empty())
            for (int s : app_.view.surfaceSelection)
                if (s >= 0 && std::size_t(s) < shared.surfaces.size())
                    points.insert(points.end(), shared.surfaces[std::size_t(s)].vertices.begin(),
                                  shared.surfaces[std::size_t(s)].vertices.end());
    }
    glm::dvec3 lo(HUGE_VAL), hi(-HUGE_VAL);
    std::size_t used = 0;
    // One NaN or infinite coordinate makes the sum non-finite, so a single test rejects the point.
    // The radius loop below repeats the test, or a rejected point would spoil the radius.
    for (const glm::dvec3& p : points)
        if (std::isfinite(p.x + p.y + p.z)) lo = glm::min(lo, p), hi = glm::max(hi, p), ++used;
    if (!used) return false;
    // The box is built in double precision world coordinates and only its centre is converted to
    // render space, which keeps large coordinates from losing digits early.
    const glm::vec3 c = worldToRender(frame, cloud, 0.5 * (lo + hi));
    float r = 0.05f;
    for (const glm::dvec3& p : points)
        if (std::isfinite(p.x + p.y + p.z)) r = std::max(r, glm::distance(worldToRender(frame, cloud, p), c));
    camera.freeFly = false;
    frameSelectionAt(camera, c, r);
    return true;
}

void ViewShell::frameBox(const glm::vec3& boxMin, const glm::vec3& boxMax)
{
    // The zelt:: prefix is needed: the plain name would find this member function first. With a
    // current cloud the matrix is made from that cloud's centre, otherwise the frame's base is
    // used.
    zelt::frameBox(camera, app_.cloudList.current ? cloudBaseMatrix(app_.cloudList.current->centre) : frame.base, boxMin, boxMax);
}

bool ViewShell::cloudGestureRunning() const { return app_.viewTools.gizmo.running(); }

void ViewShell::disarmCloudTools()
{
    // Only the armed flags are cleared; the rest of the gizmo state stays, unlike in
    // resetGizmoState, which replaces all of it.
    CloudGizmoState& g = app_.viewTools.gizmo;
    g.armed = false;
    g.setPivotArmed = g.rotatePickCentre = g.rotatePickStart = false;
}

bool ViewShell::setPivotArmed() const { return app_.viewTools.gizmo.setPivotArmed; }

void ViewShell::toggleSetPivot()
{
    CloudGizmoState& g = app_.viewTools.gizmo;
    g.setPivotArmed = !g.setPivotArmed;
    if (!g.setPivotArmed) return;
    // Arming the pivot pick puts the two rotation picks away, so one click cannot serve two tools.
    // The hover result is dropped too, and its pointer is set far outside any window.
    g.rotatePickCentre = g.rotatePickStart = false;
    g.hoverFound = false;
    g.hoverPointer = glm::vec2(-1e9f);
    app_.shared.setStatus("Set pivot: click a point of the cloud in the 3D view (Esc cancels)");
}

void ViewShell::armCloudGizmo() { app_.viewTools.gizmo.armed = true; }

void ViewShell::resetGizmoState() { app_.viewTools.gizmo = CloudGizmoState{}; }

void ViewShell::frameAll() { app_.cloudList.frameAllClouds(); }

// Differs from the tests in turntableStepBy: this one also asks for the main panel to be shown,
// but ignores the active window and the 0.4 s pause. It can therefore be true while the yaw stands
// still.
bool ViewShell::turntableAnimating() const
{
    return autoOrbit && app_.cloudList.current && app_.panelService->panelShown("Spectator 3D") && !camera.freeFly &&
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
    if (!autoOrbit || !app_.cloudList.current || camera.freeFly || turntableHeld || camera.followHeadset) return;
    if (activeWindow() != 0 || now - app_.viewTools.lastZoomTime <= 0.4) return;
    // Degrees become radians: at 10 degrees per second a 0.016 s frame turns 0.16 degrees, about
    // 0.0028 rad. The time is capped at 0.1 s, so a one second stall turns 1 degree and not 10.
    const float step = orbitSpeed * 0.017453292f * std::clamp(dt, 0.0f, 0.1f);
    // fmod keeps the sign, so a turntable running backwards stays between minus one turn and zero.
    camera.yaw = std::fmod(camera.yaw + step, 6.2831855f);
}

namespace {

// The yaw and pitch whose orbit direction is the unit vector d.
void anglesOf(const glm::vec3& d, float& yaw, float& pitch)
{
    yaw = std::atan2(d.x, d.z);
    // Rounding can leave d.y slightly above 1, where asin would return NaN; the clamp prevents
    // that.
    pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
}

GLFWwindow* viewOsWindow(App& app) { return app.window; }

}  // namespace

void ViewShell::setFirstPerson(bool on)
{
    // A repeated call changes nothing, which matters because a second conversion would reverse the
    // angles again.
    if (on == camera.freeFly) return;
    GLFWwindow* window = ImGui::GetCurrentContext() ? viewOsWindow(app_) : nullptr;
    if (on) {
        // The angles flip meaning here. With the centre at the origin, distance 5 and an orbit
        // direction of (1, 0, 0), the eye lands at (5, 0, 0) and looks along (-1, 0, 0), so the
        // yaw goes from a quarter turn to minus a quarter turn.
        const glm::vec3 towardsEye = viewDirection(camera.yaw, camera.pitch);
        camera.freeFlyEye = camera.orbitCentre + towardsEye * camera.orbitDistance;
        anglesOf(-towardsEye, camera.yaw, camera.pitch);
        camera.freeFly = true;
        if (window) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        // Remembers whether a window's cursor was really disabled, so that leaving restores it
        // only in that case.
        flyCursorSaved_ = window != nullptr;
        return;
    }
    // Leaving: the orbit centre in front of the eye, the orbit looking the way the eye did.
    const glm::vec3 look = viewDirection(camera.yaw, camera.pitch);
    // The reverse of the entry step: an eye that has not moved gets its old orbit centre back,
    // since orbitDistance is unchanged in flight.
    camera.orbitCentre = camera.freeFlyEye + look * camera.orbitDistance;
    anglesOf(-look, camera.yaw, camera.pitch);
    camera.freeFly = false;
    if (window && flyCursorSaved_) {
        // The pointer is given back where it was before, which the window reports as no move.
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        app_.frameClock->pointerPlaced();
    }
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
    // While a text field takes the keyboard the flight letters are ignored, but mouse-look, Shift
    // and the leave conditions still work.
    const bool typing = io.WantTextInput;
    if (!typing) {
        in.forward = key(ui::Key::W) - key(ui::Key::S);
        in.right = key(ui::Key::D) - key(ui::Key::A);
        in.up = key(ui::Key::E) - key(ui::Key::Q);
    }
    in.slow = io.KeyShift;
    in.dt = io.DeltaTime;
    // Without a window the view counts as focused, so a missing window does not end the flight.
    const bool focused = !app_.window || glfwGetWindowAttrib(app_.window, GLFW_FOCUSED) != 0;
    in.leave = !app_.panelService->panelShown("Spectator 3D") || ui::isKeyPressed(ui::Key::Escape) ||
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
    // A non-finite movement counts as none; otherwise it would stay in yaw and pitch for good.
    const float dx = std::isfinite(in.dx) ? in.dx : 0.0f, dy = std::isfinite(in.dy) ? in.dy : 0.0f;
    camera.yaw += (invertLookX ? -dx : dx) * 0.0022f;
    // 100 pixels turn 0.22 rad. The pitch stops at 1.5 rad, just short of vertical, so the cross
    // product below keeps a usable length.
    camera.pitch = std::clamp(camera.pitch - (invertLookY ? -dy : dy) * 0.0022f, -1.5f, 1.5f);
    // Each wheel unit multiplies the speed: from 1, two units up give about 1.32. The limits keep
    // it from reaching zero or running away.
    if (in.wheel != 0 && std::isfinite(in.wheel))
        camera.flySpeed = std::clamp(camera.flySpeed * std::pow(1.15f, in.wheel), 0.05f, 50.0f);
    const glm::vec3 forward = viewDirection(camera.yaw, camera.pitch);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    glm::vec3 right = glm::cross(forward, up);
    right = glm::length(right) > 1e-6f ? glm::normalize(right) : directionFromYaw(camera.yaw);
    // At speed 2 with a 0.016 s frame and Shift held the step is 2 * 0.016 * 0.3 = 0.0096.
    const float step = camera.flySpeed * std::clamp(in.dt, 0.0f, 0.1f) * (in.slow ? 0.3f : 1.0f);
    // The directions are summed without normalising, so W and D together move about 1.41 steps. W
    // follows the pitch and can climb, while E and Q move along the fixed vertical axis.
    camera.freeFlyEye += (forward * in.forward + right * in.right + up * in.up) * step;
}

}  // namespace zelt
