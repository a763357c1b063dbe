// The cloud transform tool over the App: the selected cloud slot, its pivots and the cloud list's gesture,
// projected through the view's last frame. Mouse positions are pixels of the view image.
#include "app/view/tools/cloud_gizmo.h"
#include "app/view/tools/gizmo_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/control_points/control_points.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/common/view_maths.h"
#include "app/view/overlays/notices.h"
#include "app/common/prompt_line.h"
#include "ui/keys.h"
#include "ui/label_spread.h"

namespace zelt {
namespace {

// Pixels of the view image, compared with <=. A named pivot's diamond reaches 6 px from its middle
// and a cloud hub's ring 8 px, so their reaches of 9 and 10 also take a press slightly outside the
// drawing; the gizmo centre's 10 is the radius of the ring drawn around it.
constexpr float kGizmoCentreReach = 10.0f, kNamedPivotReach = 9.0f, kCloudHubReach = 10.0f;

// Answers the state machine's questions from the App. Points pass through three spaces here:
// cloud-relative (how pivots are stored), world (what the interface speaks) and the view's render
// space (what is projected to pixels). Methods that dereference slot() without a test rely on the
// caller having seen hasCurrentCloud() return true.
class AppCloudGizmo final : public CloudGizmoServices {
public:
    explicit AppCloudGizmo(App& app) : app_(app) {}

    // Null when nothing is selected, when the index is outside the list, or when the selected
    // slot's octree is missing or is not the one the list holds as current. The pointer leads into
    // the clouds vector, so it must not be kept across a change of that vector.
    CloudSlot* slot()
    {
        const int i = app_.cloudList.selectedCloud;
        if (i < 0 || std::size_t(i) >= app_.cloudList.clouds.size()) return nullptr;
        CloudSlot& s = app_.cloudList.clouds[std::size_t(i)];
        return s.octree && s.octree == app_.cloudList.current ? &s : nullptr;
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
        // With clouds 7 and 9 selected together the answer is 2 while 7 is current, and 1 while
        // cloud 3 is current, because a selection without the current cloud does not concern the
        // tool.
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
        // Stored relative to the cloud, so the pivot travels with the cloud when its pose changes
        // later.
        const glm::dvec3 local = worldToSlotPoint(s.pose, s.octree.get(), world);
        s.pivots.push_back({nextPivotName(names), local.x, local.y, local.z});
        // The cloud stays where it is; its Transform's numbers are re-derived about the new pivot.
        const PoseMatrix pose = s.pose;
        // The new pivot is the last of the list: with two pivots there before, its index is 2. The
        // pose is copied before this line and set again after it, so changing the pivot does not
        // shift the cloud.
        s.activePivot = std::int32_t(s.pivots.size() - 1);
        s.setPoseMatrix(pose);
        return s.pivots.back().name;
    }
    std::vector<RotateCentre> rotateCentres() override
    {
        std::vector<RotateCentre> out;
        // Adds a centre to the list if it projects into the view; one that does not has no screen
        // position to click and is dropped.
        const auto offer = [&](const glm::dvec3& world, std::string label) {
            RotateCentre c;
            c.world = world;
            c.label = std::move(label);
            if (projectToScreen(world, c.screen)) out.push_back(std::move(c));
        };
        const CloudSlot& current = *slot();
        const bool shown = pivotsShown();
        // The current cloud's own pivot is offered even with the pivots hidden, as long as the
        // gizmo is armed. Every other centre below needs the pivots shown.
        if (shown || app_.viewTools.gizmo.armed)
            offer(ownPivotInFrame(current), current.pivotAtScanner ? "the scanner" : "the cloud centre");
        if (!shown) return out;
        const auto named = [](const CloudSlot& s, const NamedPivot& n) {
            return slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(n.x, n.y, n.z));
        };
        for (const NamedPivot& n : current.pivots) offer(named(current, n), "pivot '" + n.name + "'");
        // hubShown leaves out the current cloud, whose pivots were offered above, so none of them
        // is listed twice.
        for (const CloudSlot& s : app_.cloudList.clouds) {
            if (!hubShown(s)) continue;
            offer(ownPivotInFrame(s), "the pivot of " + s.name);
            for (const NamedPivot& n : s.pivots) offer(named(s, n), "pivot '" + n.name + "' of " + s.name);
        }
        return out;
    }
    bool turnStart(const glm::vec2& mouse, const glm::dvec3& centre, glm::dvec3& start) override
    {
        // The plane the pointer's ray is cut with faces the view: its normal is the direction of
        // the ray through the middle of the image. The hit is found in render space and turned
        // back into world coordinates, so the start can lie in empty space as well as on a cloud.
        ViewRay ray, middle;
        const int w = app_.view.targets().width, h = app_.view.targets().height;
        if (!screenRay(app_.view.frame, w, h, mouse.x, mouse.y, ray) ||
            !screenRay(app_.view.frame, w, h, float(w) * 0.5f, float(h) * 0.5f, middle))
            return false;
        glm::vec3 hit;
        if (!rayPlaneHit(ray, worldToRender(app_.view.frame, app_.cloudList.current.get(), centre), middle.direction, hit))
            return false;
        start = renderToWorld(app_.view.frame, app_.cloudList.current.get(), hit);
        return true;
    }
    bool projectToScreen(const glm::dvec3& world, glm::vec2& screen) override
    {
        // Clouds other than the current one are projected through here too: their points arrive as
        // world coordinates, and the current octree only serves the step from world to render
        // space. On false the caller must not use the screen position.
        const glm::vec3 r = worldToRender(app_.view.frame, app_.cloudList.current.get(), world);
        return renderToScreen(app_.view.frame, app_.view.targets().width, app_.view.targets().height, r, screen.x, screen.y);
    }
    // The gizmo at the active pivot, with the world's axes turned into the view's render space.
    GizmoGeometry geometry()
    {
        // Returned when there is no current cloud or an axis has no direction. Users of the result
        // test its valid flag before they read the points.
        GizmoGeometry none;
        if (!slot()) return none;
        const glm::dvec3 p = pivotInFrame();
        const glm::vec3 centre = worldToRender(app_.view.frame, app_.cloudList.current.get(), p);
        std::array<glm::vec3, 3> axes;
        for (int a = 0; a < 3; ++a) {
            glm::dvec3 step(0.0);
            step[a] = 1.0;
            // The axis direction is the difference between two mapped points, the pivot and the
            // pivot one unit further along the axis. This way an offset in the mapping cancels out
            // and a turn in it carries over.
            const glm::vec3 d = worldToRender(app_.view.frame, app_.cloudList.current.get(), p + step) - centre;
            // Written as a negated comparison so that a NaN length is turned away along with zero;
            // normalising either would spoil the whole gizmo.
            if (!(glm::length(d) > 0.0f)) return none;
            axes[std::size_t(a)] = glm::normalize(d);
        }
        return gizmoScreenGeometry(app_.view.frame.viewProjection, app_.view.targets().width,
                                   app_.view.targets().height, centre, axes, app_.view.camera.orbitDistance);
    }
    // Read by both the handle test and the drawing, so cubes that are switched off are neither
    // drawn nor taken by a press.
    bool scaleCubes() { return app_.shared.spec2dPivotScale.load() != 0; }
    int gizmoHandleAt(const glm::vec2& mouse) override { return zelt::gizmoHandleAt(geometry(), mouse, scaleCubes()); }
    bool onGizmoCentre(const glm::vec2& mouse) override
    {
        const GizmoGeometry g = geometry();
        return g.valid && glm::length(g.centre - mouse) <= kGizmoCentreReach;
    }
    int namedPivotAt(const glm::vec2& mouse) override
    {
        const CloudSlot& s = *slot();
        int best = -1;
        // The best distance starts at the reach, so one comparison tests both for near enough and
        // for nearer than the last. At equal distances the later pivot of the list wins.
        float bestDistance = kNamedPivotReach;
        for (std::size_t i = 0; i < s.pivots.size(); ++i) {
            // The active pivot sits under the gizmo's centre and is not a candidate, since
            // activating it again would change nothing.
            if (std::int32_t(i) == s.activePivot) continue;
            const NamedPivot& n = s.pivots[i];
            glm::vec2 at;
            if (!projectToScreen(slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(n.x, n.y, n.z)), at)) continue;
            const float d = glm::length(at - mouse);
            if (d <= bestDistance) bestDistance = d, best = int(i);
        }
        return best;
    }
    std::string activatePivot(int index) override
    {
        CloudSlot& s = *slot();
        if (index < 0 || std::size_t(index) >= s.pivots.size()) return {};
        // Goes through the cloud list rather than writing activePivot here, so the change of pivot
        // follows the list's own handling.
        app_.cloudList.setActivePivot(app_.cloudList.selectedCloud, index);
        return s.pivots[std::size_t(index)].name;
    }
    // The other clouds whose own pivots are drawn: loaded, shown and on a shown layer.
    bool hubShown(const CloudSlot& s)
    {
        // The same test as for the hubs drawn in drawCloudGizmo; the two must stay alike, or a
        // click would select a cloud whose pivot is not on screen.
        return s.octree && &s != slot() && s.style.visible && app_.cloudList.layerVisibleOf(s.layer);
    }
    // The current cloud's eye is the view's own.
    bool cloudDrawn(const CloudSlot& s)
    {
        // For the current cloud the view's shown flag takes the place of style.visible, which
        // hubShown reads for the others.
        if (&s == slot()) return s.octree && app_.view.cloudDisplay.shown && app_.cloudList.layerVisibleOf(s.layer);
        return hubShown(s);
    }
    glm::dvec3 ownPivotInFrame(const CloudSlot& s)
    {
        return slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(s.pivot[0], s.pivot[1], s.pivot[2]));
    }
    int otherCloudHubAt(const glm::vec2& mouse) override { return nearestHub(mouse, false); }
    int cloudHubAt(const glm::vec2& mouse) override { return nearestHub(mouse, true); }
    // The shared search behind both hub queries. The flag decides whether the current cloud takes
    // part, and the result is an index into the cloud list, or -1 when no hub lies within reach.
    int nearestHub(const glm::vec2& mouse, bool withCurrent)
    {
        int best = -1;
        float bestDistance = kCloudHubReach;
        const std::vector<CloudSlot>& clouds = app_.cloudList.clouds;
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            if (!(withCurrent ? cloudDrawn(clouds[i]) : hubShown(clouds[i]))) continue;
            glm::vec2 at;
            if (!projectToScreen(ownPivotInFrame(clouds[i]), at)) continue;
            const float d = glm::length(at - mouse);
            if (d <= bestDistance) bestDistance = d, best = int(i);
        }
        return best;
    }
    int toggleSelectedTogether(int index) override
    {
        CloudList& list = app_.cloudList;
        const std::uint64_t id = list.clouds[std::size_t(index)].id;
        // erase returns the number removed, so a cloud that was in goes out, and one that was not
        // there gives 0 and is inserted.
        if (!list.multiSelectedClouds.erase(id)) list.multiSelectedClouds.insert(id);
        // Puts the current cloud back if it was the one just toggled out, and adds it when the
        // selection was empty. Toggling cloud 9 with 7 current gives {7, 9}, and toggling it again
        // gives {7}.
        list.multiSelectedClouds.insert(slot()->id);
        return int(list.multiSelectedClouds.size());
    }
    std::string selectCloudByHub(int index) override
    {
        CloudList& list = app_.cloudList;
        CloudSlot& chosen = list.clouds[std::size_t(index)];
        // Copied before the selection changes, so the returned name does not depend on what
        // selectCloud does.
        const std::string name = chosen.name;
        list.multiSelectedClouds = {chosen.id};
        list.selectCloud(index);
        // The view's shown flag stands for the current cloud, so it has to take over the newly
        // chosen cloud's own visibility; otherwise the previous cloud's state would carry over to
        // this one.
        app_.view.cloudDisplay.shown = chosen.style.visible;
        return name;
    }
    void beginGesture(int mode, const glm::dvec3* rotateCentre) override
    {
        CloudList& list = app_.cloudList;
        const int i = list.selectedCloud;
        // gestureCloud equal to the selected index means a gesture on this cloud is already
        // running. Its start values are put back first, so a new axis lock does not build on the
        // movement made under the old one.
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
            // Written after beginCloudGesture so that call cannot overwrite it. With the centre at
            // x = 105 and cloudMin at x = 100 the gesture turns about x = 5.
            for (int a = 0; a < 3; ++a) list.gestureStart.pivot[a] = centre[a] - cloud.cloudMin[a];
        }
        glm::vec2 onScreen;
        // A centre that does not project leaves gestureCentre as it stands.
        if (projectToScreen(centre, onScreen)) {
            list.gestureCentre[0] = onScreen.x;
            list.gestureCentre[1] = onScreen.y;
        }
        (void)mode;
    }
    bool gestureStep(int kind, int axis, const glm::vec2& mouse, bool fine) override
    {
        const int i = app_.cloudList.selectedCloud;
        // The step changes the slot's Transform numbers, and applyCloudTransform then brings the
        // cloud after them. A step that reports no change skips that work. movePivotOnly takes the
        // same step without applying it, which is how the cloud stays in place there.
        if (!app_.cloudList.cloudGestureStep(i, kind, axis, mouse.x, mouse.y, fine)) return false;
        app_.cloudList.applyCloudTransform(i, true);
        return true;
    }
    // The flags are opposite: the interface says whether to cancel, the cloud list whether to
    // keep.
    void endGesture(bool cancel) override { app_.cloudList.finishCloudGesture(!cancel); }
    void savePivot() override
    {
        const auto p = slot()->activePivotPosition();
        savedPivot_ = {p[0], p[1], p[2]};
    }
    void movePivotOnly(int axis, const glm::vec2& mouse, bool fine) override
    {
        CloudSlot& s = *slot();
        // A copy, taken before the step alters the Transform, so the exact pose can be set again
        // afterwards.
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
    bool controlPointAt(const glm::vec2& mouse) override
    {
        return app_.controlPointsPart.clickMarker(mouse, ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left));
    }

private:
    // Writes the active named pivot, or the cloud's own pivot when activePivot is not an index of
    // the list, then re-derives the Transform's numbers about it for the given pose.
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
        // Re-deriving about another pivot changes the position although the cloud has not moved.
        // The gesture's start follows it, so the next difference between the two in movePivotOnly
        // holds the drag alone.
        app_.cloudList.gestureStart.position[0] = s.position[0];
        app_.cloudList.gestureStart.position[1] = s.position[1];
        app_.cloudList.gestureStart.position[2] = s.position[2];
    }

    App& app_;
    glm::dvec3 savedPivot_{0.0};
};

}  // namespace

// Collects one frame's input and hands it to the state machine, whose answer tells the caller
// whether the input is taken.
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
    // A tool of the view or an armed shape tool counts as another tool in charge.
    in.otherToolActive = app.view.viewToolActive() || shapes.armed();
    const ImVec2 mouse = ImGui::GetMousePos();
    // From ImGui's screen coordinates to pixels of the view image, which the projections and
    // reaches above work in: a mouse at (500, 300) over an image starting at (200, 40) becomes
    // (300, 260).
    in.mouse = glm::vec2(mouse.x - imageMin.x, mouse.y - imageMin.y);
    in.frame = ImGui::GetFrameCount();
    return runCloudGizmo(gizmo, in, services);
}

namespace {

constexpr ImU32 kAmber = IM_COL32(255, 200, 80, 255);

// A part of the gizmo as an item of the window named by its label, so the UI automation finds it where it is
// drawn; `checked` reads like a toggle's state.
void gizmoItem(const char* id, const std::string& label, const ImVec2& at, float reach, bool checked)
{
    // The id is hashed with ImGui's current ID stack, so items that share an id string, such as
    // the hubs, need a PushID around the call. ItemAdd alone registers the rectangle without
    // moving the layout cursor, and NoNav keeps keyboard navigation from stopping on it.
    const ImGuiID item = ImGui::GetID(id);
    ImGui::ItemAdd(ImRect(ImVec2(at.x - reach, at.y - reach), ImVec2(at.x + reach, at.y + reach)), item, nullptr,
                   ImGuiItemFlags_NoNav);
    // Unused in a build without ImGui's test engine, where the macro below expands to nothing.
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(item, label.c_str(),
                                ImGuiItemStatusFlags_Checkable | (checked ? ImGuiItemStatusFlags_Checked : 0));
}

// The hover pick of set pivot and the rotate centre, made again once the pointer has moved more than 2 px.
void refreshHoverPick(CloudGizmoState& gizmo, AppCloudGizmo& services, const glm::vec2& pointer)
{
    // Each axis is tested by itself: a move of (2, 2) keeps the old pick, a move of (3, 0) makes a
    // new one. The state's initial -1e9 is far from any real pointer, so the first call picks.
    if (std::abs(pointer.x - gizmo.hoverPointer.x) <= 2.0f && std::abs(pointer.y - gizmo.hoverPointer.y) <= 2.0f) return;
    // Recorded whether or not the pick finds a point, so a miss is also remembered and not tried
    // again while the pointer rests.
    gizmo.hoverPointer = pointer;
    gizmo.hoverFound = services.pickCloudPoint(pointer, gizmo.hoverPoint);
}

// The ring and dot at a point being picked, and the line from a chosen centre to the pointer.
void pickRing(ImDrawList* list, const ImVec2& p, float radius)
{
    list->AddCircle(p, radius, IM_COL32(255, 200, 80, 240), 0, 2.0f);
}

void lineToPointer(ImDrawList* list, const ImVec2& centre, const ImVec2& pointer)
{
    // The wider dark line goes under the light one and shows as an edge on both sides, which keeps
    // it readable over bright and dark points alike.
    list->AddLine(centre, pointer, IM_COL32(10, 12, 18, 200), 3.5f);
    list->AddLine(centre, pointer, IM_COL32(255, 230, 160, 230), 1.5f);
    pickRing(list, centre, 7.0f);
    list->AddCircleFilled(centre, 2.5f, kAmber);
}

// Draws the markers of one phase at a time: the hovered point while a point is picked, the line to
// the pointer while the turn's start is awaited, and both lines during a running turn. The state
// is not const because the hover pick is cached in it.
void drawPickMarkers(App& app, AppCloudGizmo& services, ImDrawList* list, const ImVec2& imageMin)
{
    CloudGizmoState& gizmo = app.viewTools.gizmo;
    const ImVec2 mouse = ImGui::GetMousePos();
    const glm::vec2 pointer(mouse.x - imageMin.x, mouse.y - imageMin.y);
    const auto at = [&](const glm::dvec3& world, ImVec2& screen) {
        glm::vec2 s;
        if (!services.projectToScreen(world, s)) return false;
        screen = ImVec2(imageMin.x + s.x, imageMin.y + s.y);
        return true;
    };
    if (gizmo.setPivotArmed || gizmo.rotatePickCentre) {
        refreshHoverPick(gizmo, services, pointer);
        ImVec2 p;
        if (!gizmo.hoverFound || !at(gizmo.hoverPoint, p)) return;
        pickRing(list, p, 9.0f);
        list->AddCircleFilled(p, 3.0f, kAmber);
        if (gizmo.setPivotArmed) {
            std::vector<std::string> names;
            // slot() can be dereferenced because drawCloudGizmo returns before this call when
            // there is no current cloud.
            for (const NamedPivot& n : services.slot()->pivots) names.push_back(n.name);
            // The name comes from the same function and list as in addPivotAtPoint, so the label
            // shows what a click will create.
            list->AddText(ImVec2(p.x + 12.0f, p.y - 8.0f), IM_COL32(255, 220, 140, 255), nextPivotName(names).c_str());
        }
        return;
    }
    if (gizmo.rotatePickStart) {
        ImVec2 c;
        if (at(gizmo.centre, c)) lineToPointer(list, c, mouse);
        return;
    }
    if (gizmo.mode != 2) return;
    // A running turn: from its centre to where it started, and to the pointer.
    ImVec2 c, s;
    // A turn begun without choosing a centre goes about the active pivot.
    if (!at(gizmo.centreChosen ? gizmo.centre : services.pivotInFrame(), c)) return;
    if (gizmo.startChosen && at(gizmo.start, s)) {
        list->AddLine(c, s, IM_COL32(10, 12, 18, 170), 3.0f);
        list->AddLine(c, s, IM_COL32(205, 210, 220, 215), 1.3f);
        list->AddCircleFilled(s, 3.0f, IM_COL32(205, 210, 220, 235));
    }
    lineToPointer(list, c, mouse);
}

// What the running mode of the tool expects, on one line under the view's top-left corner.
void drawGizmoPrompt(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    const CloudGizmoState& gizmo = app.viewTools.gizmo;
    const ImVec2 at(imageMin.x + 8.0f, imageMin.y + 34.0f);
    if (gizmo.setPivotArmed) return drawPromptLine(list, at, "SET PIVOT   click a cloud point   |   Esc: cancel", kAmber);
    if (gizmo.rotatePickCentre)
        return drawPromptLine(list, at, "ROTATE   click the centre: a pivot point, or any cloud point   |   Esc: cancel", kAmber);
    if (gizmo.rotatePickStart)
        return drawPromptLine(list, at, "ROTATE   click where the turn starts: any point, on a cloud or not   |   Esc: cancel",
                              kAmber);
    if (gizmo.mode == 0 && gizmo.handle == -1) return;
    const CloudList& clouds = app.cloudList;
    const int i = clouds.selectedCloud;
    if (i < 0 || std::size_t(i) >= clouds.clouds.size()) return;
    int kind = gizmo.mode, axis = gizmo.axis;
    // A handle drag leaves mode at 0, so kind and axis are read from the handle number: 1 is a
    // move along Y, 4 gives kind 2 and axis 4 % 3 = 1, the turn about Y, and 6 gives kind 3 with
    // no axis.
    if (gizmo.mode == 0) {
        kind = gizmo.handle < 3 ? 1 : gizmo.handle < 6 ? 2 : 3;
        axis = gizmo.handle < 6 ? gizmo.handle % 3 : -1;
    }
    char tail[96], line[160];
    std::snprintf(tail, sizeof tail, "%s   %s",
                  gizmo.mode != 0 ? "click / Enter: set   Esc: cancel" : "release: set   Esc: cancel",
                  ui::altHeld() ? "FINE (Alt)" : "Alt: fine");
    const CloudSlot& slot = clouds.clouds[std::size_t(i)];
    const CloudGestureStart& g = clouds.gestureStart;
    const char letters[3] = {'X', 'Y', 'Z'};
    const LengthText lengths = app.shared.lengthText();
    // A free move shows its three components, a locked one its own axis. The string returned by
    // lengths is a temporary that lives until the end of the snprintf statement, so its c_str()
    // must not be kept beyond it.
    if (kind == 1 && axis < 0)
        std::snprintf(line, sizeof line, lengths("MOVE   %+.3f  %+.3f  %+.3f m   |   %s").c_str(),
                      slot.position[0] - g.position[0], slot.position[1] - g.position[1],
                      slot.position[2] - g.position[2], tail);
    else if (kind == 1)
        std::snprintf(line, sizeof line, lengths("MOVE %c   %+.3f m   |   %s").c_str(), letters[axis],
                      slot.position[axis] - g.position[axis], tail);
    else if (kind == 2)
        std::snprintf(line, sizeof line, "ROTATE about %c   %+.2f deg   |   %s", letters[axis < 0 ? 2 : axis], g.degrees, tail);
    else
        std::snprintf(line, sizeof line, "SCALE   x %.4f   |   %s", g.scaleFactor, tail);
    drawPromptLine(list, at, line, kAmber);
}

}  // namespace

// Later items are drawn over earlier ones: hubs of the other clouds, the current cloud's named
// pivots, pick markers and prompt, then the gizmo. Without a current cloud the hubs are the whole
// picture. Markers and prompt do not depend on the pivots being shown, since a tool can run while
// they are hidden.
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
        // The other clouds' own pivots: a click on one selects that cloud. A name that would cover one drawn
        // before it waits for the pointer over its hub.
        std::vector<std::pair<const CloudSlot*, ImVec2>> hubs;
        // Runs in step with hubs: both grow after the last test of the loop, so entry k of one
        // belongs to entry k of the other and to named[k].
        std::vector<ui::LabelBox> names;
        for (const CloudSlot& s : clouds.clouds) {
            if (!s.octree || &s == current || !s.style.visible || !clouds.layerVisibleOf(s.layer)) continue;
            ImVec2 p;
            if (!at(slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(s.pivot[0], s.pivot[1], s.pivot[2])), p)) continue;
            const ImVec2 text(p.x + 11.0f, p.y - 7.0f), size = ImGui::CalcTextSize(s.name.c_str());
            hubs.emplace_back(&s, p);
            names.push_back({text.x, text.y, text.x + size.x, text.y + size.y});
        }
        const std::vector<bool> named = ui::labelsStandingClear(names);
        for (std::size_t k = 0; k < hubs.size(); ++k) {
            const CloudSlot& s = *hubs[k].first;
            const ImVec2 p = hubs[k].second;
            list->AddCircleFilled(p, 4.5f, s.locked ? IM_COL32(200, 190, 170, 200) : IM_COL32(255, 220, 140, 220));
            list->AddCircle(p, 8.0f, IM_COL32(60, 45, 15, 200), 0, 1.5f);
            // The hubs share one id string, so the cloud's id tells their items apart, independent
            // of the cloud's place in the list.
            ImGui::PushID(int(s.id));
            gizmoItem("##cloudHub", s.name, p, 8.0f, clouds.multiSelectedClouds.count(s.id) != 0);
            // IsItemHovered asks about the last item added, so gizmoItem has to come directly
            // before it.
            if (named[k] || ImGui::IsItemHovered())
                list->AddText(ImVec2(names[k].x0, names[k].y0), IM_COL32(255, 235, 190, 230), s.name.c_str());
            ImGui::PopID();
        }
    }
    if (!current) return;
    if (shown) {
        for (std::size_t i = 0; i < current->pivots.size(); ++i) {
            // The active pivot is drawn as the gizmo's hub further down.
            if (std::int32_t(i) == current->activePivot) continue;
            const NamedPivot& n = current->pivots[i];
            ImVec2 p;
            if (!at(slotPointToWorld(current->pose, current->octree.get(), glm::dvec3(n.x, n.y, n.z)), p)) continue;
            const ImVec2 d[4] = {{p.x - 6, p.y}, {p.x, p.y + 6}, {p.x + 6, p.y}, {p.x, p.y - 6}};
            list->AddConvexPolyFilled(d, 4, IM_COL32(50, 38, 12, 210));
            list->AddPolyline(d, 4, IM_COL32(255, 210, 120, 230), ImDrawFlags_Closed, 1.5f);
            list->AddText(ImVec2(p.x + 9.0f, p.y - 8.0f), IM_COL32(255, 210, 120, 230), n.name.c_str());
            ImGui::PushID(int(i));
            gizmoItem("##namedPivot", n.name, p, 6.0f, false);
            ImGui::PopID();
        }
    }
    drawPickMarkers(app, services, list, imageMin);
    drawGizmoPrompt(app, list, imageMin);
    const GizmoGeometry geometry = services.geometry();
    // With the pivots hidden and the gizmo not armed, or with no usable projection of the pivot,
    // nothing of the gizmo is drawn and no item is registered for it.
    if (!(shown || gizmo.armed) || !geometry.valid) return;
    const auto screen = [&](const glm::vec2& p) { return ImVec2(imageMin.x + p.x, imageMin.y + p.y); };
    const ImVec2 hub = screen(geometry.centre);
    if (gizmo.armed) {
        // The handles, half strength on a locked cloud; the dragged ring, arrow or cubes, or the axis a key
        // gesture works on, white.
        static const ImU32 axisColours[3] = {IM_COL32(235, 95, 95, 255), IM_COL32(95, 215, 115, 255),
                                             IM_COL32(95, 155, 255, 255)};
        static const char* const letters[3] = {"X", "Y", "Z"};
        static const char* const ringIds[3] = {"##ringX", "##ringY", "##ringZ"};
        static const char* const cubeIds[3] = {"##cubeX", "##cubeY", "##cubeZ"};
        const float opacity = current->locked ? 0.5f : 1.0f;
        const auto faded = [](ImU32 colour, float factor) {
            ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
            c.w *= factor;
            return ImGui::ColorConvertFloat4ToU32(c);
        };
        const ImU32 white = IM_COL32(255, 255, 255, 255);
        // A key turn without an axis lock highlights the Z ring; outside a turn the value is -1,
        // which matches no ring.
        const int turning = gizmo.mode == 2 ? (gizmo.axis < 0 ? 2 : gizmo.axis) : -1;
        for (int a = 0; a < 3; ++a) {
            const bool active = gizmo.handle == 3 + a || turning == a;
            const ImU32 colour = faded(active ? white : axisColours[a], 0.85f * opacity);
            const auto& ring = geometry.ring[std::size_t(a)];
            const auto& visible = geometry.ringVisible[std::size_t(a)];
            // The ring's item sits at its point furthest from the arrows, where a press takes the ring.
            float clearest = -1.0f;
            glm::vec2 grip{0.0f};
            for (int i = 0; i < GizmoGeometry::kRingPoints; ++i) {
                // The last point joins the first, which closes the ring. A segment with a hidden
                // end is left out, so the ring can appear as an arc.
                const int j = (i + 1) % GizmoGeometry::kRingPoints;
                if (!visible[std::size_t(i)] || !visible[std::size_t(j)]) continue;
                list->AddLine(screen(ring[std::size_t(i)]), screen(ring[std::size_t(j)]), colour, active ? 3.0f : 1.6f);
                const glm::vec2 mid = (ring[std::size_t(i)] + ring[std::size_t(j)]) * 0.5f;
                float clear = 1e9f;
                for (int k = 0; k < 3; ++k)
                    clear = std::min(clear, distanceToSegment2d(mid, geometry.centre, geometry.tip[std::size_t(k)]));
                // Keeps the segment middle whose nearest arrow is furthest away: middles 4, 12 and
                // 9 px from their nearest arrow give the second as the grip.
                if (clear > clearest) clearest = clear, grip = mid;
            }
            // clearest is still -1 when no segment was visible, and 0 when the visible ones lie on
            // the arrows; in both cases there is no point where the ring alone could be taken, so
            // it gets no item.
            if (clearest > 0.0f)
                gizmoItem(ringIds[a], std::string(letters[a]) + " ring", screen(grip), 3.0f, active);
        }
        for (int a = 0; a < 3; ++a) {
            const bool active = gizmo.handle == a || (gizmo.mode == 1 && gizmo.axis == a);
            const ImU32 colour = faded(active ? white : axisColours[a], opacity);
            const glm::vec2 from = geometry.centre, to = geometry.tip[std::size_t(a)];
            const ImVec2 t = screen(to);
            list->AddLine(hub, t, colour, active ? 4.0f : 2.4f);
            const float length = glm::length(to - from);
            // An arrow pointing at or away from the viewer shrinks to almost nothing on screen. It
            // gets no head or letter, and the division below is spared a length near zero.
            if (!(length > 1e-3f)) continue;
            const glm::vec2 dir = (to - from) / length, side(-dir.y, dir.x);
            // side is dir turned by a right angle: for dir (1, 0) it is (0, 1), which gives a head
            // 10 px long and 10 px wide. The letter sits 14 px beyond the tip, shifted to be
            // roughly centred there.
            list->AddTriangleFilled(ImVec2(t.x + dir.x * 10.0f, t.y + dir.y * 10.0f),
                                    ImVec2(t.x + side.x * 5.0f, t.y + side.y * 5.0f),
                                    ImVec2(t.x - side.x * 5.0f, t.y - side.y * 5.0f), colour);
            list->AddText(ImVec2(t.x + dir.x * 14.0f - 3.0f, t.y + dir.y * 14.0f - 7.0f), colour, letters[a]);
        }
        if (services.scaleCubes()) {
            // The three cubes are one handle, number 6, and scaling has a single factor, so they
            // light up together.
            const bool active = gizmo.handle == 6 || gizmo.mode == 3;
            for (int a = 0; a < 3; ++a) {
                const ImVec2 c = screen(geometry.cube[std::size_t(a)]);
                const ImVec2 lo(c.x - 5.0f, c.y - 5.0f), hi(c.x + 5.0f, c.y + 5.0f);
                list->AddRectFilled(lo, hi, faded(active ? white : axisColours[a], opacity), 1.5f);
                list->AddRect(lo, hi, faded(IM_COL32(10, 12, 18, 220), opacity), 1.5f, 0, 1.0f);
                gizmoItem(cubeIds[a], std::string(letters[a]) + " cube", c, 5.0f, active);
            }
        }
    }
    const ImU32 dot = gizmo.armed ? IM_COL32(255, 165, 40, 255) : IM_COL32(255, 220, 140, 255);
    // Drawn after the handles, so the hub covers the place where the arrows meet.
    list->AddCircleFilled(hub, gizmo.armed ? 7.0f : 5.5f, dot);
    list->AddCircle(hub, 10.0f, gizmo.armed ? IM_COL32(255, 230, 180, 240) : IM_COL32(60, 45, 15, 220), 0, 2.0f);
    // Without a valid index the cloud's own pivot is active, and the label then carries the
    // cloud's name, as in "Scanner (name)", with "  (locked)" added while an armed gizmo sits on a
    // locked cloud.
    const bool named = current->activePivot >= 0 && std::size_t(current->activePivot) < current->pivots.size();
    const std::string suffix = gizmo.armed && current->locked ? "  (locked)" : "";
    const std::string label = named ? current->pivots[std::size_t(current->activePivot)].name + suffix
                                    : std::string(current->pivotAtScanner ? "Scanner" : "Cloud centre") + " (" +
                                          current->name + ")" + suffix;
    list->AddText(ImVec2(hub.x + 13.0f, hub.y - 8.0f), dot, label.c_str());
    // The hub is named by its label and checked while the gizmo is armed.
    gizmoItem("##pivotHub", label, hub, 10.0f, gizmo.armed);
}

}  // namespace zelt
