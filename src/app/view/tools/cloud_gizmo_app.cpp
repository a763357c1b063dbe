// The cloud transform tool over the App: the selected cloud slot, its pivots and the cloud list's gesture,
// projected through the view's last frame. Mouse positions are pixels of the view image.
#include "app/view/tools/cloud_gizmo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/view/maths.h"
#include "app/view/notices.h"
#include "ui/keys.h"

namespace zelt {
namespace {

constexpr float kGizmoCentreReach = 10.0f, kArrowReach = 7.0f, kArrowPixels = 70.0f;

float segmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    const glm::vec2 ab = b - a;
    const float t = glm::dot(ab, ab) > 0 ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

class AppCloudGizmo final : public CloudGizmoServices {
public:
    explicit AppCloudGizmo(App& app) : app_(app) {}

    CloudSlot* slot()
    {
        const int i = app_.cloudList.selectedCloud;
        if (i < 0 || std::size_t(i) >= app_.cloudList.clouds.size()) return nullptr;
        CloudSlot& s = app_.cloudList.clouds[std::size_t(i)];
        return s.octree && s.octree == app_.current ? &s : nullptr;
    }
    // The active pivot in world coordinates: pivots are cloud-relative, so the cloud's origin is added.
    glm::dvec3 pivotInFrame()
    {
        const CloudSlot& s = *slot();
        const auto p = s.activePivotPosition();
        return slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(p[0], p[1], p[2]));
    }
    bool hasCurrentCloud() override { return slot() != nullptr; }
    bool transformLocked() override { return slot() && slot()->locked; }
    bool cloudShown() override { return app_.view.cloudDisplay.shown; }
    bool drawingSelectionEmpty() override { return !app_.view.viewHasSelection(); }
    bool pivotsShown() override { return app_.shared.specShowCloudPivots.load() != 0; }
    int cloudsSelectedTogether() override
    {
        // The clouds Shift+clicked together count when the current cloud is among them.
        const CloudList& list = app_.cloudList;
        const std::uint64_t current = slot() ? slot()->id : 0;
        return list.multiSelectedClouds.count(current) ? std::max(1, int(list.multiSelectedClouds.size())) : 1;
    }
    bool pickCloudPoint(const glm::vec2& mouse, glm::dvec3& world) override
    {
        return app_.viewTools.pickCloudPoint(mouse.x, mouse.y, world);
    }
    std::string addPivotAtPoint(const glm::dvec3& world) override
    {
        CloudSlot& s = *slot();
        std::vector<std::string> names;
        for (const NamedPivot& p : s.pivots) names.push_back(p.name);
        const glm::dvec3 local = worldToSlotPoint(s.pose, s.octree.get(), world);
        s.pivots.push_back({nextPivotName(names), local.x, local.y, local.z});
        // The cloud stays where it is; its Transform's numbers are re-derived about the new pivot.
        const PoseMatrix pose = s.pose;
        s.activePivot = std::int32_t(s.pivots.size() - 1);
        s.setPoseMatrix(pose);
        return s.pivots.back().name;
    }
    std::vector<RotateCentre> rotateCentres() override
    {
        std::vector<RotateCentre> out;
        RotateCentre own;
        own.world = pivotInFrame();
        own.label = slot()->pivotAtScanner ? "the scanner" : "the cloud centre";
        if (projectToScreen(own.world, own.screen)) out.push_back(own);
        return out;
    }
    bool turnStart(const glm::vec2& mouse, const glm::dvec3& centre, glm::dvec3& start) override
    {
        ViewRay ray, middle;
        const int w = app_.view.targets().width, h = app_.view.targets().height;
        if (!screenRay(app_.view.frame, w, h, mouse.x, mouse.y, ray) ||
            !screenRay(app_.view.frame, w, h, float(w) * 0.5f, float(h) * 0.5f, middle))
            return false;
        glm::vec3 hit;
        if (!rayPlaneHit(ray, worldToRender(app_.view.frame, app_.current.get(), centre), middle.direction, hit))
            return false;
        start = renderToWorld(app_.view.frame, app_.current.get(), hit);
        return true;
    }
    bool projectToScreen(const glm::dvec3& world, glm::vec2& screen) override
    {
        const glm::vec3 r = worldToRender(app_.view.frame, app_.current.get(), world);
        return renderToScreen(app_.view.frame, app_.view.targets().width, app_.view.targets().height, r, screen.x, screen.y);
    }
    // The arrows: from the pivot along the frame's axes, a fixed length on screen.
    bool arrow(int axis, glm::vec2& from, glm::vec2& to)
    {
        const glm::dvec3 p = pivotInFrame();
        glm::dvec3 step(0.0);
        step[axis] = 0.01 * double(app_.view.camera.orbitDistance);
        glm::vec2 tip;
        if (!projectToScreen(p, from) || !projectToScreen(p + step, tip)) return false;
        const float length = glm::length(tip - from);
        if (!(length > 1e-3f)) return false;
        to = from + (tip - from) / length * kArrowPixels;
        return true;
    }
    int gizmoHandleAt(const glm::vec2& mouse) override
    {
        for (int a = 0; a < 3; ++a) {
            glm::vec2 from, to;
            if (arrow(a, from, to) && segmentDistance(mouse, from, to) <= kArrowReach) return a;
        }
        return -1;
    }
    bool onGizmoCentre(const glm::vec2& mouse) override
    {
        glm::vec2 c;
        return slot() && projectToScreen(pivotInFrame(), c) && glm::length(c - mouse) <= kGizmoCentreReach;
    }
    void beginGesture(int mode, const glm::dvec3* rotateCentre) override
    {
        CloudList& list = app_.cloudList;
        const int i = list.selectedCloud;
        if (list.gestureCloud == i) {
            // A restart (a new axis lock): from the Transform the gesture began with.
            CloudSlot& s = *slot();
            for (int a = 0; a < 3; ++a) {
                s.position[a] = list.gestureStart.position[a];
                s.rotation[a] = list.gestureStart.rotation[a];
            }
            s.scale = list.gestureStart.scale;
        }
        list.beginCloudGesture(i);
        const glm::dvec3 centre = rotateCentre ? *rotateCentre : pivotInFrame();
        if (rotateCentre) {
            // The gesture turns the pose, whose frame has no cloud origin in it.
            const LoadedOctree& cloud = *list.clouds[std::size_t(i)].octree;
            for (int a = 0; a < 3; ++a) list.gestureStart.pivot[a] = centre[a] - cloud.cloudMin[a];
        }
        glm::vec2 onScreen;
        if (projectToScreen(centre, onScreen)) {
            list.gestureCentre[0] = onScreen.x;
            list.gestureCentre[1] = onScreen.y;
        }
        (void)mode;
    }
    bool gestureStep(int kind, int axis, const glm::vec2& mouse, bool fine) override
    {
        const int i = app_.cloudList.selectedCloud;
        if (!app_.cloudList.cloudGestureStep(i, kind, axis, mouse.x, mouse.y, fine)) return false;
        app_.cloudList.applyCloudTransform(i, true);
        return true;
    }
    void endGesture(bool cancel) override { app_.cloudList.finishCloudGesture(!cancel); }
    void savePivot() override
    {
        const auto p = slot()->activePivotPosition();
        savedPivot_ = {p[0], p[1], p[2]};
    }
    void movePivotOnly(int axis, const glm::vec2& mouse, bool fine) override
    {
        CloudSlot& s = *slot();
        const PoseMatrix pose = s.pose;
        const int i = app_.cloudList.selectedCloud;
        if (!app_.cloudList.cloudGestureStep(i, 1, axis, mouse.x, mouse.y, fine)) return;
        const glm::dvec3 change(s.position[0] - app_.cloudList.gestureStart.position[0],
                                s.position[1] - app_.cloudList.gestureStart.position[1],
                                s.position[2] - app_.cloudList.gestureStart.position[2]);
        // The cloud stays: the movement goes to the pivot, in the cloud's own axes.
        const glm::dmat3 turnAndScale(glm::make_mat4(pose.data()));
        setPivot(savedPivot_ + glm::inverse(turnAndScale) * change, pose);
    }
    void restorePivot() override { setPivot(savedPivot_, slot()->pose); }
    void setStatus(const std::string& text) override { app_.shared.setStatus(text); }

private:
    void setPivot(const glm::dvec3& p, const PoseMatrix& pose)
    {
        CloudSlot& s = *slot();
        if (s.activePivot >= 0 && std::size_t(s.activePivot) < s.pivots.size()) {
            NamedPivot& n = s.pivots[std::size_t(s.activePivot)];
            n.x = p.x, n.y = p.y, n.z = p.z;
        } else {
            for (int a = 0; a < 3; ++a) s.pivot[a] = p[a];
        }
        s.setPoseMatrix(pose);
        app_.cloudList.gestureStart.position[0] = s.position[0];
        app_.cloudList.gestureStart.position[1] = s.position[1];
        app_.cloudList.gestureStart.position[2] = s.position[2];
    }

    App& app_;
    glm::dvec3 savedPivot_{0.0};
};

}  // namespace

bool ViewTools::runCloudTools(const ImVec2& imageMin)
{
    AppCloudGizmo services(app);
    CloudGizmoInput in;
    in.escape = ui::isKeyPressed(ui::Key::Escape);
    in.enter = ui::isKeyPressed(ui::Key::Enter);
    in.rightClick = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    in.leftClick = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    in.leftRelease = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    in.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    in.g = ui::isKeyPressed(ui::Key::G);
    in.r = ui::isKeyPressed(ui::Key::R);
    in.s = ui::isKeyPressed(ui::Key::S);
    in.x = ui::isKeyPressed(ui::Key::X);
    in.y = ui::isKeyPressed(ui::Key::Y);
    in.z = ui::isKeyPressed(ui::Key::Z);
    in.ctrl = ui::ctrlHeld();
    in.alt = ui::altHeld();
    in.shift = ui::shiftHeld();
    in.textFocus = ImGui::GetIO().WantTextInput;
    in.overToolbar = overToolbar;
    in.otherToolActive = app.view.viewToolActive() || shapes.armed();
    const ImVec2 mouse = ImGui::GetMousePos();
    in.mouse = glm::vec2(mouse.x - imageMin.x, mouse.y - imageMin.y);
    return runCloudGizmo(gizmo, in, services);
}

void drawCloudGizmo(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    const CloudGizmoState& gizmo = app.viewTools.gizmo;
    AppCloudGizmo services(app);
    const bool shown = services.pivotsShown();
    const auto at = [&](const glm::dvec3& world, ImVec2& screen) {
        glm::vec2 s;
        if (!services.projectToScreen(world, s)) return false;
        screen = ImVec2(imageMin.x + s.x, imageMin.y + s.y);
        return true;
    };
    CloudList& clouds = app.cloudList;
    const CloudSlot* current = services.slot();
    if (shown) {
        // The other clouds' own pivots: a click on one selects that cloud.
        for (const CloudSlot& s : clouds.clouds) {
            if (!s.octree || &s == current || !s.style.visible || !clouds.layerVisibleOf(s.layer)) continue;
            ImVec2 p;
            if (!at(slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(s.pivot[0], s.pivot[1], s.pivot[2])), p)) continue;
            list->AddCircleFilled(p, 4.5f, s.locked ? IM_COL32(200, 190, 170, 200) : IM_COL32(255, 220, 140, 220));
            list->AddCircle(p, 8.0f, IM_COL32(60, 45, 15, 200), 0, 1.5f);
            list->AddText(ImVec2(p.x + 11.0f, p.y - 7.0f), IM_COL32(255, 235, 190, 230), s.name.c_str());
        }
    }
    if (!current) return;
    if (shown) {
        for (std::size_t i = 0; i < current->pivots.size(); ++i) {
            if (std::int32_t(i) == current->activePivot) continue;
            const NamedPivot& n = current->pivots[i];
            ImVec2 p;
            if (!at(slotPointToWorld(current->pose, current->octree.get(), glm::dvec3(n.x, n.y, n.z)), p)) continue;
            const ImVec2 d[4] = {{p.x - 6, p.y}, {p.x, p.y + 6}, {p.x + 6, p.y}, {p.x, p.y - 6}};
            list->AddConvexPolyFilled(d, 4, IM_COL32(50, 38, 12, 210));
            list->AddPolyline(d, 4, IM_COL32(255, 210, 120, 230), ImDrawFlags_Closed, 1.5f);
            list->AddText(ImVec2(p.x + 9.0f, p.y - 8.0f), IM_COL32(255, 210, 120, 230), n.name.c_str());
        }
    }
    ImVec2 hub;
    if (!(shown || gizmo.armed) || !at(services.pivotInFrame(), hub)) return;
    if (gizmo.armed) {
        // The arrows, half strength on a locked cloud; the dragged or locked axis white.
        static const ImU32 axisColours[3] = {IM_COL32(235, 95, 95, 255), IM_COL32(95, 215, 115, 255),
                                             IM_COL32(95, 155, 255, 255)};
        static const char* const letters[3] = {"X", "Y", "Z"};
        const float opacity = current->locked ? 0.5f : 1.0f;
        for (int a = 0; a < 3; ++a) {
            glm::vec2 from, to;
            if (!services.arrow(a, from, to)) continue;
            const bool active = gizmo.handle == a || (gizmo.mode == 1 && gizmo.axis == a);
            ImVec4 c = ImGui::ColorConvertU32ToFloat4(active ? IM_COL32(255, 255, 255, 255) : axisColours[a]);
            c.w *= opacity;
            const ImU32 colour = ImGui::ColorConvertFloat4ToU32(c);
            const ImVec2 f(imageMin.x + from.x, imageMin.y + from.y), t(imageMin.x + to.x, imageMin.y + to.y);
            list->AddLine(f, t, colour, active ? 4.0f : 2.4f);
            const glm::vec2 dir = glm::normalize(to - from), side(-dir.y, dir.x);
            list->AddTriangleFilled(ImVec2(t.x + dir.x * 10.0f, t.y + dir.y * 10.0f), ImVec2(t.x + side.x * 5.0f, t.y + side.y * 5.0f),
                                    ImVec2(t.x - side.x * 5.0f, t.y - side.y * 5.0f), colour);
            list->AddText(ImVec2(t.x + dir.x * 14.0f - 3.0f, t.y + dir.y * 14.0f - 7.0f), colour, letters[a]);
        }
    }
    const ImU32 dot = gizmo.armed ? IM_COL32(255, 165, 40, 255) : IM_COL32(255, 220, 140, 255);
    list->AddCircleFilled(hub, gizmo.armed ? 7.0f : 5.5f, dot);
    list->AddCircle(hub, 10.0f, gizmo.armed ? IM_COL32(255, 230, 180, 240) : IM_COL32(60, 45, 15, 220), 0, 2.0f);
    const bool named = current->activePivot >= 0 && std::size_t(current->activePivot) < current->pivots.size();
    const std::string suffix = gizmo.armed && current->locked ? "  (locked)" : "";
    const std::string label = named ? current->pivots[std::size_t(current->activePivot)].name + suffix
                                    : std::string(current->pivotAtScanner ? "Scanner" : "Cloud centre") + " (" +
                                          current->name + ")" + suffix;
    list->AddText(ImVec2(hub.x + 13.0f, hub.y - 8.0f), dot, label.c_str());
    // The hub is an item of the window named by its label, checked while the gizmo is armed, so the UI
    // automation finds it and reads its state like a toggle.
    const ImGuiID id = ImGui::GetID("##pivotHub");
    ImGui::ItemAdd(ImRect(ImVec2(hub.x - 10.0f, hub.y - 10.0f), ImVec2(hub.x + 10.0f, hub.y + 10.0f)), id, nullptr,
                   ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(id, label.c_str(),
                                ImGuiItemStatusFlags_Checkable | (gizmo.armed ? ImGuiItemStatusFlags_Checked : 0));
}

}  // namespace zelt
