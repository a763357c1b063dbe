// The instant section: two clicks in the main view's top view draw a section line; a vertical saved plane with its
// slab goes through it, and an extra view looks at the slab while the main view keeps the whole cloud.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "app/view/tools/selection_tools.h"
#include "app/view/shell.h"
#include "app/common/camera_ops.h"
#include "app/view/input/toolbar.h"
#include "render/work_plane.h"
#include "scene/work_plane_edits.h"
#include "ui/keys.h"

namespace zelt {

// Runs the two-click section as a small state machine in instantSectionStep: 0 is idle, 1 waits
// for the first point and 2 for the second. startInstantSection prepares the main view and enters
// step 1. runInstantSection reads the mouse and Esc, draws the prompt and the line, and passes
// both points to instantSectionClick, which makes the plane, the slab and the extra view and goes
// back to 0. The clicks are in render space, where y is the vertical, while the plane is stored in
// the cloud's own coordinates, so they pass through the inverse model matrix.
void ViewShell::startInstantSection()
{
    if (!app_.cloudList.current) {
        app_.shared.setStatus("Instant section: load a point cloud first.");
        return;
    }
    selectWindow(0);
    app_.viewTools.viewsRelativeToWorkPlane = false;
    camera.freeFly = false;
    camera.orthographic = true;
    const glm::vec3 east(1, 0, 0);
    lookAlong(camera, glm::vec3(0, 1, 0), &east);
    // The other click tools would take the two clicks.
    disarmShapeTool(app_.viewTools.shapes);
    app_.viewTools.workPlane.stop();
    app_.viewObjects.autoPlaneArmed = false;
    instantSectionStep = 1;
    app_.shared.setStatus("Instant section: click the section line's FIRST point in the top view (Esc cancels).");
}

// Returns false and leaves the step alone when the points are less than 0.001 apart in plan, so
// the second point can be clicked again. Returns true once the plane exists, even if no extra view
// could be opened.
bool ViewShell::instantSectionClick(const glm::vec3& a, const glm::vec3& b)
{
    VrShared& shared = app_.shared;
    // The length is measured in x and z, so a difference in height does not count. The negated
    // test below also refuses a NaN.
    const float dx = b.x - a.x, dz = b.z - a.z, h = std::sqrt(dx * dx + dz * dz);
    if (!(h >= 0.001f)) {
        shared.setStatus("Instant section: the two points are on top of each other -- click the second point further "
                         "away (Esc cancels).");
        return false;
    }
    // The normal is level and at right angles to the line, which makes the plane vertical. A line
    // from (0,0,0) to (4,0,0) has dx 4, dz 0 and h 4, and gives (0,0,1).
    const glm::vec3 renderNormal = glm::normalize(glm::vec3(-dz / h, 0.0f, dx / h));
    const glm::vec3 centre = 0.5f * (a + b);
    const glm::mat4 model = app_.cloudList.current ? cloudModelMatrix(cloudBaseMatrix(app_.cloudList.current->centre), app_.cloudList.current)
                                         : glm::mat4(1.0f);
    const glm::mat4 toCloud = glm::inverse(model);
    const glm::vec3 origin(toCloud * glm::vec4(centre, 1.0f));
    // The 3x3 part leaves out the translation, which must not act on a direction, and normalising
    // again takes out any scale.
    const glm::vec3 normal = glm::normalize(glm::mat3(toCloud) * renderNormal);
    setWorkPlane(shared, origin, normal, false);
    // The normal and heading are read back after setWorkPlane, so the saved plane is built from
    // the values that the work plane holds.
    glm::dvec3 storedNormal;
    double heading;
    {
        std::lock_guard lock(shared.workPlaneMutex);
        storedNormal = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
        heading = shared.workPlaneRoll;
    }
    const float thickness = shared.sectionThickness.load();
    std::string name;
    {
        std::lock_guard lock(shared.workPlanesMutex);
        WorkPlane plane;
        // The name counts from the number of saved planes: with 2 present this is "Section 3", and
        // its index in activePlane is 2.
        name = "Section " + std::to_string(shared.workPlanes.size() + 1);
        plane.name = name;
        plane.frame = planeFrameFromNormal(glm::dvec3(origin), storedNormal, heading);
        plane.slabOn = 1;
        plane.slabOffset = 0.0f;
        plane.slabThick = thickness;
        shared.workPlanes.push_back(plane);
        shared.activePlane = int(shared.workPlanes.size()) - 1;
    }
    shared.sectionRelPlane.store(1);
    shared.sectionEnabled.store(1);
    app_.viewTools.viewsRelativeToWorkPlane = true;

    selectWindow(0);
    // With all three extra views open, the plane and slab are kept and the tool still ends, as the
    // section itself has been made.
    if (windowOpen[1] && windowOpen[2] && windowOpen[3]) {
        instantSectionStep = 0;
        shared.setStatus("Instant section: plane + slab created, but all extra 3D views are in use -- close one (or "
                         "work in the main view).");
        return true;
    }
    // The new window starts from the main camera: the section's camera is set there for the copy and the main
    // camera put back.
    const CameraSettings mainCamera = camera;
    camera.freeFly = false;
    camera.orbitCentre = centre;
    // With pitch and roll at 0, the yaw alone turns the camera square to the section: a normal of
    // (0,0,1) gives 0 and (1,0,0) gives a quarter turn.
    camera.yaw = std::atan2(renderNormal.x, renderNormal.z);
    camera.pitch = 0.0f;
    camera.roll = 0.0f;
    // A 20 m line gives a distance of 24. A 0.5 m line would give 0.6 and is held at 1.
    camera.orbitDistance = std::max(1.2f * h, 1.0f);
    camera.orthographic = true;
    camera.framed = true;
    openViewWindow();
    // The main camera must be put back after openViewWindow, which takes its copy from this
    // member.
    camera = mainCamera;
    sectionClipsThisView = false;
    instantSectionStep = 0;
    char text[320];
    // The text goes through lengthText before the values are filled in, so its placeholders must
    // stay in the order of the arguments. The temporary string lives until snprintf has returned.
    std::snprintf(text, sizeof text,
                  shared.lengthText()("Instant section: '%s' created (%.1f m line, slab %.2f m thick). The new window "
                                      "shows the slab; the main view shows the whole cloud (SECT chip toggles it per "
                                      "view).")
                      .c_str(),
                  name.c_str(), double(h), double(thickness));
    shared.setStatus(text);
    return true;
}

// Returns true while the tool has the view's input, including the frame in which Esc cancels it.
// False means that it is idle, that another window is active, or that the cloud has gone, which
// also ends the tool.
bool ViewShell::runInstantSection(const ImVec2& imageMin, bool hovered)
{
    if (instantSectionStep == 0 || activeWindow() != 0) return false;
    if (ui::isKeyPressed(ui::Key::Escape)) {
        instantSectionStep = 0;
        app_.shared.setStatus("Instant section cancelled.");
        return true;
    }
    if (!app_.cloudList.current) {
        instantSectionStep = 0;
        return false;
    }
    const int w = targets().width, h = targets().height;
    const ImVec2 mouse = ImGui::GetMousePos();
    // The cursor's point on the level plane through the cloud's centre.
    bool hasPoint = false;
    glm::vec3 point(0.0f);
    ViewRay ray;
    // A ray that is almost level would meet the plane very far away or not at all, so it gives no
    // point and a click is ignored.
    if (hovered && screenRay(frame, w, h, mouse.x - imageMin.x, mouse.y - imageMin.y, ray) &&
        std::fabs(ray.direction.y) > 1e-4f) {
        const glm::mat4 model = cloudModelMatrix(cloudBaseMatrix(app_.cloudList.current->centre), app_.cloudList.current);
        const glm::vec3 centre(model * glm::vec4(app_.cloudList.current->centre[0], app_.cloudList.current->centre[1],
                                                 app_.cloudList.current->centre[2], 1.0f));
        hasPoint = rayPlaneHit(ray, centre, glm::vec3(0, 1, 0), point);
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    float fx = 0, fy = 0;
    // renderToScreen works in pixels of the view image, so imageMin is added to reach window
    // positions. The wider dark line and circle are drawn first, as an outline under the orange
    // ones.
    if (instantSectionStep == 2 && renderToScreen(frame, w, h, instantSectionFirst, fx, fy)) {
        const ImVec2 first(imageMin.x + fx, imageMin.y + fy);
        list->AddLine(first, mouse, IM_COL32(10, 12, 16, 200), 4.0f);
        list->AddLine(first, mouse, IM_COL32(255, 160, 40, 255), 1.75f);
        list->AddCircleFilled(first, 5.75f, IM_COL32(10, 12, 16, 200));
        list->AddCircleFilled(first, 4.5f, IM_COL32(255, 160, 40, 255));
    }
    const char* prompt = instantSectionStep == 1 ? "INSTANT SECTION  click the line's first point (Esc cancels)"
                                                 : "INSTANT SECTION  click the second point (Esc cancels)";
    const ImVec2 size = ImGui::CalcTextSize(prompt);
    const ImVec2 at(imageMin.x + 8.0f, imageMin.y + 34.0f);
    const ImVec2 box(size.x + 18.0f, size.y + 6.0f);
    list->AddRectFilled(at, ImVec2(at.x + box.x, at.y + box.y), IM_COL32(8, 10, 16, 195), box.y * 0.5f);
    list->AddText(ImVec2(at.x + 9.0f, at.y + 3.0f), IM_COL32(255, 170, 60, 255), prompt);

    // The click is handled after the drawing, so the prompt changes in the next frame.
    if (hovered && hasPoint && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        if (instantSectionStep == 1) {
            instantSectionFirst = point;
            instantSectionStep = 2;
            app_.shared.setStatus("Instant section: click the SECOND point (Esc cancels).");
        } else {
            // The result is not needed: on a refusal the step stays at 2 with the first point
            // kept, and the next click tries again.
            instantSectionClick(instantSectionFirst, point);
        }
    }
    return true;
}

}  // namespace zelt
