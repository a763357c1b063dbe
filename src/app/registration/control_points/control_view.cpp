// The control points in the 3D view: the pick mode (hover ring, the click that stores a pick, Esc and the right
// click that cancel it, its prompt line), the markers (a cross at each surveyed point, a dot and ring at each
// open pick, the line between them that shows the residual) and the click on a marker that selects its point.
#include "app/common/panel_service.h"
#include "app/registration/control_points/control_points.h"

#include <algorithm>
#include <mutex>

#include <glm/geometric.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_tool_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/common/camera_ops.h"
#include "app/common/prompt_line.h"
#include "scene/vr_shared.h"
#include "ui/keys.h"
#include "render/view_camera.h"

namespace zelt {
namespace {

// Runs the view's part of picking, frame by frame. While cpPicking is set, runPickMode takes the
// click, finds the point with controlPickUnderCursor, hands it to storePick and disarms;
// clickMarker stands aside in that state, so one press cannot do both. Otherwise clickMarker
// selects the point whose marker is nearest. drawInView projects the same positions that
// clickMarker tests, so what is drawn matches what can be clicked. Projected positions are
// relative to the picture: imageMin is subtracted from the mouse before a search and added back
// for drawing.
constexpr ImU32 kProbe = IM_COL32(120, 230, 255, 240);

// A marker as an item of the view's window under its label, so the UI automation finds it where it is drawn.
void markerItem(const std::string& label, const ImVec2& at, float reach)
{
    // GetID hashes the label with the ID stack, so two points with one name stay apart through the
    // PushID around the call.
    const ImGuiID item = ImGui::GetID(label.c_str());
    ImGui::ItemAdd(ImRect(ImVec2(at.x - reach, at.y - reach), ImVec2(at.x + reach, at.y + reach)), item, nullptr,
                   ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(item, label.c_str(), 0);
}

ImU32 pointColour(const ControlPoint& p, bool selected)
{
    // Being unused outranks being selected: such a point stays grey.
    if (!p.used) return IM_COL32(150, 158, 168, 170);
    return selected ? IM_COL32(160, 245, 255, 255) : IM_COL32(110, 225, 250, 225);
}

}  // namespace

void ControlPointsPart::pivotOn(const glm::dvec3& framePoint, const std::string& description)
{
    // The pivot is set in the space the picture's base matrix leads to, so the frame point goes
    // through that matrix first.
    const glm::vec3 render(app.document.picture.frame().base * glm::vec4(glm::vec3(framePoint), 1.0f));
    setOrbitPivot(app.document.picture.camera(), app.document.picture.frame().eye, render);
    app.viewToolService->markOrbitCentre();
    app.shared.setStatus("Camera pivot on control point " + description + ".");
}

bool ControlPointsPart::runPickMode(const ImVec2& imageMin, bool overToolbar)
{
    const CloudList& list = app.cloudList;
    const int active = list.selectedCloud;
    // Applies in both modes: without a loaded active cloud, picking in any visible cloud ends as
    // well. Returning false leaves the frame's input to the view.
    if (active < 0 || std::size_t(active) >= list.clouds.size() || !list.clouds[std::size_t(active)].octree) {
        cpPicking = -1;
        return false;
    }
    // Tested before the toolbar, so Esc and the right button cancel there too.
    if (ui::isKeyPressed(ui::Key::Escape) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) app.viewToolService->rightClickTaken();
        cpPicking = -1;
        app.shared.setStatus("Control point: picking cancelled");
        return true;
    }
    // Returning false here keeps the pick armed and leaves the frame's input to the rest of the
    // view.
    if (overToolbar || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    const ImVec2 mouse = ImGui::GetMousePos();
    int cloud = -1;
    glm::dvec3 point(0.0);
    // Searches afresh at the click, since the hover result may belong to a pointer position up to
    // 2 pixels away.
    if (controlPickUnderCursor(mouse.x - imageMin.x, mouse.y - imageMin.y, cpPickAny, cloud, point))
        storePick(cloud, point);
    else
        app.shared.setStatus(cpPickAny ? "Control point: no visible cloud point under the cursor"
                                       : "Control point: no point of the active cloud under the cursor");
    // Cleared after storePick, which reads it to find the point. A miss disarms too, so another
    // try needs arming again.
    cpPicking = -1;
    app.viewToolService->leftClickTaken();  // the click goes no further: no orbit starts from it
    return true;
}

bool ControlPointsPart::clickMarker(const glm::vec2& mouse, bool doubleClick)
{
    if (!cpShowIn3d || cpPicking >= 0) return false;
    glm::dvec3 origin;
    const bool loaded = firstCloudOrigin(origin);
    int best = -1;
    // Sets the reach: a marker has to lie less than 9 pixels away, and of two equally near the
    // first one tested stays.
    float bestDistance = 9.0f;
    glm::dvec3 bestPoint(0.0);
    std::string name;
    {
        // The lock covers the search and the copy of the name, and is released before the panel
        // calls and pivotOn below.
        std::lock_guard lock(app.shared.controlPointsMutex);
        const std::vector<ControlPoint>& points = app.shared.controlPoints;
        const auto offer = [&](int index, const glm::dvec3& frame) {
            glm::vec2 s;
            if (!projectFrame(frame, s)) return;
            const float d = glm::length(s - mouse);
            if (d < bestDistance) best = index, bestDistance = d, bestPoint = frame;
        };
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Surveyed coordinates are absolute; subtracting the origin gives the frame, so known
            // x = 1003 with origin 1000 is tested at 3. With no cloud loaded there is no origin
            // and the cross cannot be hit.
            if (points[i].hasKnown && loaded) offer(int(i), points[i].known - origin);
            for (const ControlPointPick& pick : points[i].picks) {
                glm::dvec3 f;
                if (pickFramePosition(pick.cloudKey, pick.position, f)) offer(int(i), f);
            }
        }
        if (best >= 0) name = points[std::size_t(best)].name;
    }
    if (best < 0) return false;
    markerClickFrame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
    cpSelected = best;
    app.panelService->setPanelShown("Control points", true);
    app.panelService->focusPanel("Control points");
    // The pivot goes to the marker that was hit, cross or pick, not to the centroid of the picks.
    if (doubleClick) pivotOn(bestPoint, "'" + name + "'");
    else app.shared.setStatus("Control point '" + name + "' selected -- Shift+C picks it in any visible cloud.");
    return true;
}

void ControlPointsPart::drawInView(ImDrawList* list, const ImVec2& imageMin)
{
    const auto screen = [&](const glm::vec2& s) { return ImVec2(imageMin.x + s.x, imageMin.y + s.y); };
    glm::dvec3 origin;
    const bool loaded = firstCloudOrigin(origin);
    std::string armedName;
    {
        std::lock_guard lock(app.shared.controlPointsMutex);
        const std::vector<ControlPoint>& points = app.shared.controlPoints;
        // Copied under the lock for use after it; a stale index leaves the name empty, which ends
        // the function before the prompt.
        if (cpPicking >= 0 && std::size_t(cpPicking) < points.size()) armedName = points[std::size_t(cpPicking)].name;
        // Hiding the markers skips this loop alone; the hover ring and prompt of an armed pick
        // still appear.
        for (std::size_t i = 0; cpShowIn3d && i < points.size(); ++i) {
            const ControlPoint& p = points[i];
            const bool selected = int(i) == cpSelected;
            const ImU32 colour = pointColour(p, selected);
            glm::vec2 cross;
            const bool crossDrawn = p.hasKnown && loaded && projectFrame(p.known - origin, cross);
            if (crossDrawn) {
                const ImVec2 c = screen(cross);
                const float h = selected ? 9.0f : 7.0f;
                list->AddLine(ImVec2(c.x - h, c.y), ImVec2(c.x + h, c.y), colour, 1.7f);
                list->AddLine(ImVec2(c.x, c.y - h), ImVec2(c.x, c.y + h), colour, 1.7f);
                list->AddCircle(c, 0.7f * h, colour, 0, 1.4f);
                list->AddText(ImVec2(c.x + h + 3.0f, c.y - 8.0f), colour, p.name.c_str());
                ImGui::PushID(int(i));
                markerItem("Control point " + p.name, c, h);
                ImGui::PopID();
            }
            // The name is written once, at the cross or else at the first pick that can be drawn.
            bool named = crossDrawn;
            for (std::size_t k = 0; k < p.picks.size(); ++k) {
                glm::dvec3 f;
                glm::vec2 s;
                if (!pickFramePosition(p.picks[k].cloudKey, p.picks[k].position, f) || !projectFrame(f, s)) continue;
                const ImVec2 at = screen(s);
                const ImU32 dot = int(i) == cpPicking ? IM_COL32(255, 245, 150, 245) : IM_COL32(255, 200, 110, 230);
                if (crossDrawn) {
                    // Above 0.05 the line turns red; the -1 of a point without a residual gets the
                    // pale colour along with small residuals.
                    const ImU32 line = p.residual3d > 0.05 ? IM_COL32(255, 110, 110, 210) : IM_COL32(180, 220, 255, 150);
                    list->AddLine(at, screen(cross), line, 1.4f);
                }
                list->AddCircleFilled(at, selected ? 4.0f : 3.0f, dot);
                list->AddCircle(at, selected ? 7.5f : 6.0f, IM_COL32(60, 45, 15, 200), 0, 1.3f);
                if (!named) {
                    list->AddText(ImVec2(at.x + 9.0f, at.y - 8.0f), dot, p.name.c_str());
                    named = true;
                }
                // Gives the pick an ID of its own: the first pick of the point at index 2 has
                // 2001. The numbers stay distinct up to 1000 picks per point.
                ImGui::PushID(int(i * 1000 + k + 1));
                markerItem("Pick of " + p.name, at, 6.0f);
                ImGui::PopID();
            }
        }
    }
    if (cpPicking < 0 || armedName.empty()) return;
    // The point the click would take, found again once the pointer has moved.
    const ImVec2 mouse = ImGui::GetMousePos();
    const glm::vec2 pointer(mouse.x - imageMin.x, mouse.y - imageMin.y);
    // The search can go through several clouds, so it is repeated only beyond 2 pixels on an axis:
    // from 100, x = 102 keeps the result and 103 renews it.
    if (std::abs(pointer.x - cpProbePos.x) > 2.0f || std::abs(pointer.y - cpProbePos.y) > 2.0f) {
        cpProbePos = pointer;
        cpProbeHit = controlPickUnderCursor(pointer.x, pointer.y, cpPickAny, cpProbeCloud, cpProbePoint);
    }
    glm::vec2 s;
    // The hit may come from an earlier frame, so the cloud index is checked against the present
    // list, and the point is projected again to keep the ring on it as the camera moves.
    if (cpProbeHit && cpProbeCloud >= 0 && std::size_t(cpProbeCloud) < app.cloudList.clouds.size() &&
        projectFrame(cpProbePoint, s)) {
        const ImVec2 p = screen(s);
        list->AddCircle(p, 9.0f, kProbe, 0, 2.0f);
        list->AddCircleFilled(p, 3.0f, IM_COL32(120, 230, 255, 255));
        for (const ImVec2 d : {ImVec2(1, 0), ImVec2(-1, 0), ImVec2(0, 1), ImVec2(0, -1)})
            list->AddLine(ImVec2(p.x + d.x * 10, p.y + d.y * 10), ImVec2(p.x + d.x * 14, p.y + d.y * 14), kProbe, 2.0f);
        const std::string label = armedName + "  in " + app.cloudList.clouds[std::size_t(cpProbeCloud)].name;
        list->AddText(ImVec2(p.x + 16.0f, p.y - 8.0f), IM_COL32(170, 240, 255, 255), label.c_str());
    }
    drawPromptLine(list, ImVec2(imageMin.x + 8.0f, imageMin.y + 34.0f),
                   "PICK CONTROL POINT '" + armedName + "'   click a point of " +
                       (cpPickAny ? "any visible cloud" : "the active cloud") + "   |   Esc: cancel",
                   IM_COL32(120, 230, 255, 255));
}

}  // namespace zelt
