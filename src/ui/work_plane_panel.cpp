/*
 * Draws the saved planes and the active plane's pose, and turns clicks into changes of the shared
 * scene. Padlock and name edits are written at once under workPlanesMutex, while activate, view
 * and delete clicks are noted and carried out after the lock is released, because the actions take
 * that mutex themselves. The pose fields work on a copy of the active plane. Plane coordinates are
 * relative to the cloud's origin, which is added for display and subtracted again before a pose is
 * set.
 */
#include "ui/work_plane_panel.h"

#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"
#include "ui/row_toggles.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

namespace zelt::ui {

// The panel keeps a reference to the scene, so the scene must outlive it. A callback in host may
// be left empty; each is tested before it is called.
WorkPlanePanel::WorkPlanePanel(VrShared& shared, WorkPlanePanelHost host) : shared_(shared), host_(std::move(host)) {}

void WorkPlanePanel::newLevelPlane()
{
    const glm::dvec3 o = host_.cloudOrigin ? host_.cloudOrigin() : glm::dvec3(0.0);
    // World (0, 0, 0) is -o in the planes' coordinates: with the cloud's origin at (100, 50, 0)
    // the plane goes to (-100, -50, 0). The index that appendSavedPlane returns picks the plane to
    // activate.
    activateSavedWorkPlane(shared_, appendSavedPlane(shared_, planeFrame(-o, 0.0, 0.0)));
    shared_.setStatus("New work plane at the origin (0, 0, 0), level.");
}

void WorkPlanePanel::duplicateCurrent()
{
    WorkPlane current;
    {
        // The plane is copied under the mutex, which is released before the append. An active
        // index of -1 or past the end leaves the list as it is.
        std::lock_guard lock(shared_.workPlanesMutex);
        const int a = shared_.activePlane;
        if (a < 0 || std::size_t(a) >= shared_.workPlanes.size()) return;
        current = shared_.workPlanes[std::size_t(a)];
    }
    const int index = appendSavedPlane(shared_, current.frame);
    std::lock_guard lock(shared_.workPlanesMutex);
    shared_.activePlane = index;  // the work plane already equals it
}

void WorkPlanePanel::deletePlane(int index)
{
    SavedPlaneKey key;
    {
        std::lock_guard lock(shared_.workPlanesMutex);
        if (index < 0 || std::size_t(index) >= shared_.workPlanes.size()) return;
        // The key is made from the plane now at this index. deleteSavedPlane gets it instead of
        // the bare index, since the list may change once this lock is released; when it returns
        // false the user is told that nothing was deleted.
        key = savedPlaneKey(shared_.workPlanes[std::size_t(index)], index);
    }
    if (!deleteSavedPlane(shared_, key)) shared_.setStatus("The saved planes changed meanwhile -- nothing was deleted");
}

void WorkPlanePanel::draw()
{
    const bool cloud = host_.cloudOpen && host_.cloudOpen();
    const glm::dvec3 origin = host_.cloudOrigin ? host_.cloudOrigin() : glm::dvec3(0.0);
    const bool planeOn = shared_.workPlaneOn.load() != 0;

    if (ImGui::CollapsingHeader("Planes", ImGuiTreeNodeFlags_DefaultOpen)) {
        // -1 means no click. Clicks are only noted here, as the loop holds the mutex that
        // deletePlane takes and a removal would shift the rows still to be drawn.
        int activate = -1, view = -1, remove = -1;
        {
            std::lock_guard lock(shared_.workPlanesMutex);
            if (shared_.workPlanes.empty()) ImGui::TextDisabled("None yet -- lock a plane (match / from selection).");
            for (std::size_t i = 0; i < shared_.workPlanes.size(); ++i) {
                WorkPlane& p = shared_.workPlanes[i];
                ImGui::PushID(int(i));
                bool locked = p.locked != 0;
                if (rows::padlockButton("##lock", &locked)) p.locked = locked ? 1 : 0;
                rows::itemTooltip(locked ? "Locked: renaming, moving and deleting this plane are blocked. Click to unlock."
                                         : "Unlocked. Click to lock: block renaming, moving and deleting this plane.");
                ImGui::SameLine();
                if (ImGui::RadioButton("##act", shared_.activePlane == int(i))) activate = int(i);
                rows::itemTooltip("Make this the active work plane (2D view + VR).");
                ImGui::SameLine();
                const ImGuiStyle& st = ImGui::GetStyle();
                // Room kept for View and X: both texts, four frame paddings for the two buttons,
                // one item gap before View and the 14 px gap before X. With texts of 28 and 7,
                // padding 4 and spacing 8 that is 73, so 200 px of free width leave 127 for the
                // name, which gets at least 40.
                const float rest = ImGui::CalcTextSize("X").x + ImGui::CalcTextSize("View").x + st.FramePadding.x * 4 +
                                   st.ItemSpacing.x + 14.0f;
                char name[48];
                std::snprintf(name, sizeof name, "%s", p.name.c_str());
                ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - rest));
                ImGui::BeginDisabled(locked);
                if (ImGui::InputText("##nm", name, sizeof name)) p.name = name;
                ImGui::EndDisabled();
                ImGui::SameLine();
                ImGui::BeginDisabled(!cloud);
                if (ImGui::SmallButton("View")) view = int(i);
                ImGui::EndDisabled();
                rows::itemTooltip("Make this the active work plane and look at it from its Z axis (as View 3D > "
                                  "Camera > Plane).");
                ImGui::SameLine(0, 14.0f);
                ImGui::BeginDisabled(locked);
                if (ImGui::SmallButton("X")) remove = int(i);
                ImGui::EndDisabled();
                rows::itemTooltip(locked ? "Locked -- click the padlock at the start of the row to unlock it, then delete."
                                         : "Delete this saved plane.");
                ImGui::PopID();
            }
        }
        // Acted on after the list's mutex is released; a delete checks again that the plane is the one shown.
        if (cloud && activate >= 0) activateSavedWorkPlane(shared_, activate);
        if (cloud && view >= 0 && activateSavedWorkPlane(shared_, view) && host_.lookAtWorkPlane) host_.lookAtWorkPlane();
        if (remove >= 0) deletePlane(remove);

        ImGui::BeginDisabled(!planeOn);
        if (ImGui::Button("Duplicate##wpdup", ImVec2(-1, 0))) duplicateCurrent();
        ImGui::EndDisabled();
        rows::itemTooltip("Forks the CURRENT plane into a new list entry and makes it active, so the previous entry "
                          "keeps its own transform. Planes (and which one is active) are saved with the project; each "
                          "can also cast its own section slab (Section panel).");
        ImGui::BeginDisabled(!cloud);
        if (ImGui::Button("New##wpnew", ImVec2(-1, 0))) newLevelPlane();
        ImGui::EndDisabled();
        rows::itemTooltip("Adds a new LEVEL work plane at the coordinate origin (0, 0, 0) and makes it active. Move it "
                          "with Transform below or the gizmo.");
    }

    if (ImGui::CollapsingHeader("Transform##wp", ImGuiTreeNodeFlags_DefaultOpen)) {
        WorkPlane active;
        bool has = false;
        {
            std::lock_guard lock(shared_.workPlanesMutex);
            const int a = shared_.activePlane;
            // An active index alone is not enough: the work plane must also be on, else the fields
            // below show zeros and are disabled.
            if (planeOn && a >= 0 && std::size_t(a) < shared_.workPlanes.size()) {
                active = shared_.workPlanes[std::size_t(a)];
                has = true;
            }
        }
        const bool locked = has && active.locked;
        if (locked)
            ImGui::TextWrapped("The active plane is locked: click its padlock in Planes above to edit it.");
        double pos[3] = {0, 0, 0};
        float tilt = 0, azimuth = 0;
        if (has) {
            // Shown in world coordinates: with an origin of (500000, 0, 0) a centre stored at x =
            // 2 shows as 500002. Typing 500003 sends x = 3 back.
            const glm::dvec3 c = planeCentre(active) + origin;
            pos[0] = c.x;
            pos[1] = c.y;
            pos[2] = c.z;
            tilt = float(planeTilt(active));
            azimuth = float(planeAzimuth(active));
        }
        ImGui::BeginDisabled(!has || !cloud || locked);
        bool changed = ImGui::DragScalarN(shared_.lengthText()("Position (m)##wpPos").c_str(), ImGuiDataType_Double, pos, 3, 0.01f, nullptr, nullptr, "%.3f");
        rows::itemTooltip("Absolute position of the plane's centre. Drag to slide it, Ctrl+click a field to type an "
                          "exact coordinate. The gizmo arrows in the 3D view move the same three numbers.");
        // The |= evaluates its right side every time, so a change in one field does not keep the
        // others from being drawn. AlwaysClamp holds typed values to the range too.
        changed |= ImGui::DragFloat("Tilt", &tilt, 0.25f, 0.0f, 180.0f, "%.1f\xc2\xb0", ImGuiSliderFlags_AlwaysClamp);
        rows::itemTooltip("Turns the plane about its X axis: 0 = level with Z up, 90 = vertical with Y up, 180 = level "
                          "with Z pointing DOWN. The plane's X axis always stays level.");
        changed |= ImGui::DragFloat("Azimuth", &azimuth, 0.5f, 0.0f, 360.0f, "%.1f\xc2\xb0", ImGuiSliderFlags_AlwaysClamp);
        rows::itemTooltip("Compass heading of the plane's X axis, its level line (0 = +X, 90 = +Y). Turning it spins "
                          "the whole plane about the vertical, at any tilt.");
        ImGui::EndDisabled();
        // The pose is sent as a whole: moving just the position also sends the tilt and azimuth
        // read from the copy above.
        if (changed && has && cloud)
            setWorkPlanePose(shared_, glm::dvec3(pos[0], pos[1], pos[2]) - origin, tilt, azimuth);
    }

    if (ImGui::CollapsingHeader("Set / clear")) {
        ImGui::BeginDisabled(!cloud || !(host_.linesSelected && host_.linesSelected()));
        // The button comes first in the condition so that it is drawn even without a callback.
        if (ImGui::Button("Work plane from selection", ImVec2(-1, 0)) && host_.workPlaneFromLines) host_.workPlaneFromLines();
        ImGui::EndDisabled();
        rows::itemTooltip("With LINES selected: least-squares fit a work plane through their geometry and lock it "
                          "(needs >= 2 non-collinear lines).");
        ImGui::BeginDisabled(!planeOn);
        if (ImGui::Button("Reset work plane", ImVec2(-1, 0))) {
            resetWorkPlane(shared_);
            shared_.setStatus("Work plane cleared");
        }
        ImGui::EndDisabled();
        rows::itemTooltip("Clear / unlock the work plane (both the 2D view and VR). The plane gizmo disappears and "
                          "section-slab 'relative to work plane' falls back to the axis slab.");
    }
}

}  // namespace zelt::ui
