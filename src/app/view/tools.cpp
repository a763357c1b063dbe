// The 3D view's toolbar, navigation and wheel for the window swapped into the view, and its late overlays.
#include "app/common/chrome_services.h"
#include "app/view/tools.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/common/camera_ops.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/registration/control_points/control_points.h"
#include "app/registration/guided/guided.h"
#include "app/view/shell.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/objects/gizmo.h"
#include "app/clouds/global_shift.h"
#include "app/view/overlays/late_pass.h"
#include "app/common/view_maths.h"
#include "app/view/overlays/notices.h"
#include "app/view/overlays/text_notes.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// The marker's alpha falls in a straight line to nothing over this time; see drawZoomMarker.
constexpr double kZoomMarkerSeconds = 0.6;
// Unlike the zoom marker, the hint does not fade: it is drawn at full strength until this time has
// passed, then disappears at once.
constexpr double kWheelHintSeconds = 1.2;

// Returns false and leaves axes untouched when the work plane is off or the active index is
// outside the list, so a caller may read axes only after true.
bool activeWorkPlaneAxes(VrShared& shared, std::array<glm::dvec3, 3>& axes)
{
    if (!shared.workPlaneOn.load()) return false;
    // The lock covers the index, its bounds check and the copy, so the list cannot change between
    // them under code that takes the same mutex.
    std::lock_guard lock(shared.workPlanesMutex);
    const int active = shared.activePlane;
    if (active < 0 || std::size_t(active) >= shared.workPlanes.size()) return false;
    const auto& f = shared.workPlanes[std::size_t(active)].frame;
    // The frame is a flat array with four numbers to an axis, of which three are read: axis 1
    // comes from elements 4, 5 and 6.
    for (int i = 0; i < 3; ++i) axes[std::size_t(i)] = {f[std::size_t(i * 4)], f[std::size_t(i * 4 + 1)], f[std::size_t(i * 4 + 2)]};
    return true;
}

// The toolbar's parts are items of the window, so the UI automation finds them by label like any button.
void registerItem(const char* id, const char* label, const ImVec2& min, const ImVec2& max, int statusFlags)
{
    // ImGui::GetID hashes the text with the current window's ID stack, so this must run while the
    // view's window is the current one. ItemAdd is called without ItemSize, so the layout cursor
    // stays where it was and the image's layout is not disturbed. Clicks are not handled here;
    // toolbarClick does its own hit test.
    const ImGuiID itemId = ImGui::GetID(id);
    ImGui::ItemAdd(ImRect(min, max), itemId, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(itemId, label, statusFlags);
}

// Checkable is set in both states, so a test can tell a switch that is off from a plain button
// such as ISO, which passes 0.
int toggleStatus(bool on) { return ImGuiItemStatusFlags_Checkable | (on ? ImGuiItemStatusFlags_Checked : 0); }

}  // namespace

// The service points at this object from here until the destructor unbinds it, so the App must
// outlive the tools.
ViewTools::ViewTools(App& owner) : app(owner) { owner.viewToolService.bind(*this); }

ViewTools::~ViewTools() { app.viewToolService.unbind(*this); }

glm::dvec3 ViewTools::workAxis(int axis) { return draw.workAxis(axis); }
bool ViewTools::drawModeOn() const { return draw.state.drawModeOn; }
void ViewTools::toggleDrawMode() { draw.toggle(); }
void ViewTools::drawModeOff() { draw.state.drawModeOn = false; }
bool ViewTools::shapeToolArmed() const { return shapes.armed(); }
bool ViewTools::shapeToolArmedFor(int shape, int target) const
{
    return shapes.selectShape == shape && shapes.selectTarget == target;
}
// Hands out the field itself: what a caller writes is the radius that wheel() reads and changes
// next.
float& ViewTools::brushRadius() { return shapes.brushRadius; }
void ViewTools::rightClickTaken() { gizmoTookRightClick = true; }
// Ends the current left press as a camera drag. navigate() sees no left drag until a new press
// begins over the view.
void ViewTools::leftClickTaken() { dragFromView[0] = false; }
// Restarts the zoom marker's clock. ImGui::GetTime needs a context, so without one the time falls
// back to 0.
void ViewTools::markOrbitCentre() { lastZoomTime = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }
bool& ViewTools::smoothEditSwitch() { return smoothEdit; }
float ViewTools::sculptBrushRadius() const { return sculptRadius; }

// Gives world-based axes when the switch is off, and also when it is on but there is no active
// work plane to follow.
std::array<glm::vec3, 3> ViewTools::orientation() const
{
    // Left unset unless activeWorkPlaneAxes succeeds, which is why a null pointer is passed in the
    // other case.
    std::array<glm::dvec3, 3> plane;
    const bool onPlane = viewsRelativeToWorkPlane && activeWorkPlaneAxes(app.shared, plane);
    return orientationAxes(app.view.frame.base, onPlane, onPlane ? plane.data() : nullptr);
}

// Must run before finishViewInput in a frame, because the toolbar rectangles and overToolbar set
// here decide there who may have the click.
void ViewTools::beginViewInput(const ImVec2& imageMin, const ImVec2& imageSize, bool hovered)
{
    // Cleared before the free-flight return, so no rectangle or hit of an earlier frame survives
    // into flight.
    toolbar = {};
    overToolbar = false;
    if (app.view.camera.freeFly) return;  // first-person flight has no toolbar
    const float widest = std::max({ImGui::CalcTextSize("ISO").x, ImGui::CalcTextSize("WP").x,
                                   ImGui::CalcTextSize("ORTHO").x});
    toolbar = layoutViewToolbar(imageMin, imageSize, app.overlayService->overlayRightMargin(imageMin.x + imageSize.x), app.view.camera, orientation(),
                                app.shared.sectionEnabled.load() != 0, ImGui::GetFrameHeight(), widest);
    registerToolbarItems();
    // The hit test needs this frame's layout, so it comes after layoutViewToolbar. With the image
    // not hovered, overToolbar stays false.
    if (hovered) overToolbar = toolbarHit(toolbar, ImGui::GetMousePos()) != ToolbarHit::None;
}

void ViewTools::registerToolbarItems()
{
    registerItem("##viewIso", "ISO", toolbar.isoMin, toolbar.isoMax, 0);
    registerItem("##viewWp", "WP", toolbar.wpMin, toolbar.wpMax, toggleStatus(viewsRelativeToWorkPlane));
    registerItem("##viewOrtho", "ORTHO", toolbar.orthoMin, toolbar.orthoMax, toggleStatus(app.view.camera.orthographic));
    // The SECT item is registered under the same condition as it is drawn, so no invisible button
    // can be found by label.
    if (toolbar.sectShown)
        registerItem("##viewSect", "SECT", toolbar.sectMin, toolbar.sectMax, toggleStatus(app.view.sectionClipsThisView));
    static const char* const ids[3] = {"##axisX", "##axisY", "##axisZ"};
    static const char* const labels[3] = {"X axis", "Y axis", "Z axis"};
    for (int i = 0; i < 3; ++i) {
        // Entries 0, 2 and 4 of ends serve the X, Y and Z items. Each item is a square of 18
        // pixels centred on its point.
        const ImVec2 at = toolbar.ends[std::size_t(i * 2)].at;
        registerItem(ids[i], labels[i], ImVec2(at.x - 9, at.y - 9), ImVec2(at.x + 9, at.y + 9), 0);
    }
}

// Offers the frame's input to the tools in a fixed order of priority. Most branches that take the
// clicks still run navigate() and wheel() before returning, so the camera can be moved while a
// tool is active; the exceptions are a running cloud gesture and the work-plane drags. A new
// tool's place in this order decides which tools it can take clicks from.
void ViewTools::finishViewInput(const ImVec2& imageMin, const ImVec2& imageSize, bool hovered)
{
    // The flag is decided at the press and holds until release: a drag that began on a panel or
    // the toolbar does not steer the camera when it crosses the image, and one that began over the
    // image goes on outside it. This runs before the free-flight return, so the flags do not go
    // stale in flight.
    for (int b = 0; b < 3; ++b) {
        if (ImGui::IsMouseClicked(b)) dragFromView[std::size_t(b)] = hovered && !overToolbar;
        if (!ImGui::IsMouseDown(b)) dragFromView[std::size_t(b)] = false;
    }
    if (app.view.camera.freeFly) return;
    // No return follows a toolbar click. The handlers below are kept off it by overToolbar, and
    // dragFromView was left false for this press.
    if (hovered && overToolbar && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) toolbarClick(ImGui::GetMousePos());
    // A running cloud gesture owns the mouse until it is set or cancelled (its right click cancels, and opens
    // no menu).
    // An armed control-point pick takes the clicks before the cloud tools. Esc hides the image's hover in its
    // frame: the pointer over the image counts.
    const bool overImage = hovered || (ImGui::IsWindowHovered() &&
                                       ImGui::IsMouseHoveringRect(imageMin, ImVec2(imageMin.x + imageSize.x, imageMin.y + imageSize.y)));
    if (overImage && app.controlPointsPart.cpPicking >= 0 && app.controlPointsPart.runPickMode(imageMin, overToolbar)) {
        navigate(hovered);
        if (hovered) wheel();
        return;
    }
    // Read before runCloudTools, because a right click that cancels the gesture has already ended
    // it by the time that call returns.
    const bool gestureBefore = gizmo.running();
    // A running gesture gets its input even with the pointer off the image; otherwise it could not
    // be set or cancelled there.
    const bool gizmoTook = (hovered || gizmo.running()) && runCloudTools(imageMin);
    // While the gesture goes on, neither the camera nor the wheel runs, so the view stays still
    // under the moving cloud.
    if (gizmoTook && gizmo.running()) return;
    // For example, a right click cancels a rotation: gestureBefore is true, running() is now
    // false, so the return above is passed and the click is marked as used up.
    if (gestureBefore && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) gizmoTookRightClick = true;
    // Kept for navigate(), which turns window positions into image pixels when it starts a
    // selection box.
    viewImageMin = imageMin;
    // The instant section's two clicks are its own; drags still orbit and pan.
    if (!gizmoTook && app.view.runInstantSection(imageMin, hovered && !overToolbar)) {
        navigate(hovered);
        if (hovered) wheel();
        return;
    }
    // In draw mode clicks place the tool's points; drags still orbit and pan.
    if (!gizmoTook) draw.runInput(imageMin, hovered && !overToolbar, gizmo.running() || gizmo.armed);
    // Tests the mode, not whether runInput used the click: as long as draw mode is on, the tools
    // further down get no input.
    if (draw.state.drawModeOn) {
        navigate(hovered);
        if (hovered) wheel();
        return;
    }
    // Mesh edit mode takes Tab, its keys and the clicks over the view (its grab moves run as the transforms).
    if (!gizmoTook && app.meshEdit.viewInput(imageMin, hovered && !overToolbar)) {
        navigate(hovered);
        if (hovered) wheel();
        return;
    }
    // A grab, rotate, scale or extrude of the selection, or the two-point Move / Copy, owns the keys and clicks.
    if (!gizmoTook && app.viewTransform.runInput(imageMin, hovered && !overToolbar, false)) {
        navigate(hovered);
        if (hovered) wheel();
        return;
    }
    // The work-plane sphere and handle drags own the mouse while they run.
    if (!gizmoTook && !overToolbar &&
        workPlane.runInput(imageMin, hovered,
                           shapes.armed() || app.viewObjects.autoPlaneArmed || app.view.viewToolActive() ||
                               app.commandService->commandRunning())) {
        // navigate() is left out on purpose here, since the same left drag would move the plane
        // and the camera together. The wheel still works.
        if (hovered) wheel();
        return;
    }
    // Stored in a member because navigate() reads it later in the frame and starts no box for a
    // drag the shape tools have taken.
    shapesTookMouse = !gizmoTook && runShapeTools(imageMin, hovered);
    // An armed selection or crop shape owns the clicks; otherwise a click selects what lies under it.
    // A press a control-point marker took selects nothing and sets no pivot of its own.
    const bool markerTook = app.controlPointsPart.markerClickFrame == ImGui::GetFrameCount();
    // The last argument holds back click selection for any of four reasons: the toolbar, a shape
    // tool's input, an armed shape or a marker's press.
    app.viewObjects.runInput(imageMin, hovered, overToolbar || shapesTookMouse || shapes.armed() || markerTook);
    // A dimension handle's drag owns the left button: the camera does not turn under it.
    if (app.viewObjects.dimensionDrag.handle >= 0) dragFromView[0] = false;
    // Must follow the dimension test, which clears the left button's flag that navigate() reads.
    navigate(hovered);
    if (hovered) wheel();
}

// Uses the layout beginViewInput made this frame. The toggles return without turning the camera;
// the ball and ISO are the hits that do.
void ViewTools::toolbarClick(const ImVec2& mouse)
{
    CameraSettings& camera = app.view.camera;
    switch (toolbarHit(toolbar, mouse)) {
    case ToolbarHit::Section: app.view.sectionClipsThisView = !app.view.sectionClipsThisView; return;
    // Changes the axes that orientation() gives, not the camera. The new axes take effect at the
    // next click on the ball or ISO.
    case ToolbarHit::WorkPlane: viewsRelativeToWorkPlane = !viewsRelativeToWorkPlane; return;
    case ToolbarHit::Ortho:
        setOrtho(camera, app.view.cloudDisplay.biggerWhenClose, app.view.cloudDisplay.referenceDistance,
                 !camera.orthographic);
        return;
    case ToolbarHit::Ball:
    case ToolbarHit::Iso: {
        // Held in a local because lookAlong may receive a pointer to its first axis, which must
        // stay valid for the call.
        const std::array<glm::vec3, 3> axes = orientation();
        const LookRequest look = toolbarLook(toolbar, mouse, axes);
        lookAlong(camera, look.direction, look.useReference ? &axes[0] : nullptr);
        return;
    }
    case ToolbarHit::None: return;
    }
}

// Turns this frame's mouse movement into one camera action. A button counts when its press began
// over the view and the pointer has passed ImGui's drag threshold, so a slightly shaky click does
// not move the camera.
void ViewTools::navigate(bool hovered)
{
    (void)hovered;
    const ImGuiIO& io = ImGui::GetIO();
    DragButtons drag;
    drag.left = dragFromView[0] && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    drag.right = dragFromView[1] && ImGui::IsMouseDragging(ImGuiMouseButton_Right);
    drag.middle = dragFromView[2] && ImGui::IsMouseDragging(ImGuiMouseButton_Middle);
    drag.shift = io.KeyShift;
    drag.ctrl = io.KeyCtrl;
    drag.alt = io.KeyAlt;
    if (!drag.left && !drag.right && !drag.middle) return;
    const CadConsole& console = app.document.console;
    // Built afresh on each drag frame, so a changed navigation setting applies at once, even in
    // the middle of a drag.
    NavigationScheme scheme{console.blenderNav, console.emulate3, orbitButton, panButton};
    const float dx = io.MouseDelta.x, dy = io.MouseDelta.y;
    if (dx == 0.0f && dy == 0.0f) return;
    CameraSettings& camera = app.view.camera;
    // Shift means fine motion outside the Blender scheme. Within that scheme it reaches
    // chooseViewDrag as a modifier and must not slow the drag as well.
    const bool fine = drag.shift && !scheme.blenderNav;
    switch (chooseViewDrag(scheme, drag, false)) {
    case ViewDrag::Orbit:
        // A running tool or an armed selection shape keeps the camera's turn (panning still goes).
        if (app.view.viewToolActive() || shapes.blocksOrbit()) return;
        orbitCamera(camera, dx, dy, fine);
        // Stamped on each frame of movement, so the marker stays bright while the camera turns and
        // starts to fade when the movement stops. Panning does not stamp it.
        lastZoomTime = ImGui::GetTime();
        return;
    case ViewDrag::Pan: panCamera(camera, dx, dy, fine); return;
    case ViewDrag::Zoom:
        zoomCameraByDrag(camera, dy);
        lastZoomTime = ImGui::GetTime();
        return;
    case ViewDrag::SelectionBox:
        // Blender navigation: a left drag on empty space draws the drawing's box from where it began.
        if (!drag.alt && !shapes.armed() && !shapesTookMouse && !gizmo.running() && !app.view.viewToolActive() &&
            !app.commandService->commandRunning()) {
            // The box starts at the press, not at the present position, because the pointer has
            // already crossed the drag threshold. With the image at (300, 80), a press at (350,
            // 100) gives the corner (50, 20).
            const ImVec2 from = io.MouseClickedPos[ImGuiMouseButton_Left], at = ImGui::GetMousePos();
            startBoxFromDrag(shapes, glm::vec2(from.x - viewImageMin.x, from.y - viewImageMin.y),
                             glm::vec2(at.x - viewImageMin.x, at.y - viewImageMin.y));
        }
        return;
    case ViewDrag::None: return;
    }
}

// Copies the settings the wheel can touch into a WheelState, lets applyWheel choose and change one
// copy, then writes the results back. The modifier keys and the tool in hand decide which value
// changes.
void ViewTools::wheel()
{
    const ImGuiIO& io = ImGui::GetIO();
    // The zero test comes first, so autoPlaneWheel is asked on real wheel movement alone. When it
    // takes the movement, nothing else changes.
    if (io.MouseWheel == 0.0f || app.viewObjects.autoPlaneWheel(io.MouseWheel, io.KeyShift)) return;
    CloudDisplay& display = app.view.cloudDisplay;
    CameraSettings& camera = app.view.camera;
    // applyWheel works on this copy. A further setting for the wheel needs a line in both halves:
    // one to fill it here and one to write it back after the call.
    WheelState s;
    s.lengths = app.shared.lengthText();
    s.selectShape = shapes.selectShape;
    s.brushRadius = shapes.brushRadius;
    s.smoothEdit = smoothEdit;
    s.sculptRadius = sculptRadius;
    s.biggerWhenClose = display.biggerWhenClose;
    s.orthographic = camera.orthographic;
    s.baseDistance = display.referenceDistance;
    s.pointSize = display.pointSize;
    s.orbitDistance = camera.orbitDistance;
    s.guidedRegistration = app.guided.state.active;
    const WheelOutcome out = applyWheel(s, io.MouseWheel, io.KeyShift, io.KeyCtrl, io.KeyAlt);
    // These five are written back unconditionally; those the wheel did not change simply receive
    // their old value again.
    shapes.brushRadius = s.brushRadius;
    sculptRadius = s.sculptRadius;
    display.referenceDistance = s.baseDistance;
    display.pointSize = s.pointSize;
    camera.orbitDistance = s.orbitDistance;
    // During a guided registration the pair's clouds are judged together: the size goes to every cloud.
    if (out.change == WheelChange::PointSizeEveryCloud)
        for (CloudSlot& slot : app.cloudList.clouds)
            if (slot.octree) slot.style.pointSize = s.pointSize;
    if (out.change == WheelChange::Zoom) lastZoomTime = ImGui::GetTime();
    // An empty hint leaves the previous one and its time alone, so a hint on screen runs out its
    // own time.
    if (!out.hint.empty()) {
        wheelHint = out.hint;
        wheelHintTime = ImGui::GetTime();
    }
    if (!out.status.empty()) app.shared.setStatus(out.status);
}

namespace {

// The late pass over the App: the steps of this view's own overlays; the statistics box and the tracking marks
// have no drawing in this view yet.
class AppLatePass final : public LatePassSteps {
public:
    // Holds a reference and a list pointer for a single pass. It is built on the stack in
    // drawLateOverlays and must not be kept beyond it.
    AppLatePass(ViewTools& tools, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
        : t_(tools), list_(list), min_(imageMin), size_(imageSize)
    {
    }
    void zoomMarker() override { t_.drawZoomMarker(list_, min_); }
    void firstPersonLine() override { drawFirstPersonLine(t_.app, list_, min_, size_); }
    void wheelHint() override { t_.drawWheelHint(list_, min_, size_); }
    void globalShiftBanner() override { drawGlobalShiftBanner(t_.app, list_, min_, size_); }
    void axisBall() override
    {
        // In free flight beginViewInput lays out no toolbar, so the ball needs this test before
        // its points are used.
        if (t_.toolbar.laidOut) drawAxisBall(list_, t_.toolbar, ImGui::GetMousePos());
    }
    void toolbarButtons() override { t_.drawToolbarButtons(list_); }
    void pointMarkers() override { t_.drawPointMarkers(list_, min_); }
    void selectionMarkers() override
    {
        // The order is the stacking order: ImGui paints later shapes over earlier ones, so the
        // gizmo lies over the selection markers and the insert preview over both.
        t_.drawSelectionMarkers(list_, min_, t_.app.viewTransform.busy());
        t_.app.objectEdits.gizmo->draw(list_, min_);
        t_.app.objectEdits.drawInsertPreview(list_, min_);
    }
    void transformLockPrompt() override { t_.app.viewTransform.drawOverlay(list_, min_); }
    void textNotes() override { drawTextNotesInView(t_.app, list_, min_); }
    void statistics() override {}
    void commandPreview() override { t_.app.commands.drawCommandPreview(list_, min_); }
    void trackingMarks() override { t_.app.commands.drawTrackingOverlay(list_, min_); }
    void dimensions() override { t_.drawDimensions(list_, min_); }
    void measureResult() override { t_.drawMeasureResult(list_, min_); }
    void areaResult() override { t_.drawArea(list_, min_); }
    void drawToolOverlay() override { t_.draw.drawOverlay(list_, min_); }
    void clearDrawToolCursor() override
    {
        // Drops the snapped cursor position and the axis lock (-1 is no axis), so neither is left
        // over when draw mode's overlay is next drawn.
        t_.draw.state.cursorValid = false;
        t_.draw.state.drawAxisLock = -1;
    }
    void selectionShape() override
    {
        t_.drawShapeTool(list_, min_);
        t_.app.viewObjects.drawAutoPlaneCursor(list_, min_);
        t_.app.viewObjects.slide.draw(list_, min_);
        t_.app.viewObjects.trim.draw(list_, min_);
    }

private:
    ViewTools& t_;
    ImDrawList* list_;
    ImVec2 min_, size_;
};

}  // namespace

// Gathers the facts about the view as plain values; runLatePass chooses the steps and their order
// from them, and AppLatePass does the drawing. A change to when an overlay appears belongs in that
// state, not in the steps.
void ViewTools::drawLateOverlays(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    LatePassState state;
    // The view draws its scene (and the drawing) with or without a cloud, so its overlays follow its image.
    state.hasCloud = app.view.hasPicture();
    state.firstPerson = app.view.camera.freeFly;
    state.mainView = app.view.activeWindow() == 0;
    state.drawModeOn = draw.state.drawModeOn;
    state.commandActive = app.commandService->commandRunning();
    state.drawingTransform = app.viewTransform.busy();
    // The automatic plane tool counts as an armed selection tool here, since its cursor is drawn
    // in the selectionShape step.
    state.selectionToolArmed = shapes.armed() || app.viewObjects.autoPlaneArmed;
    AppLatePass steps(*this, list, imageMin, imageSize);
    runLatePass(state, steps);
    // Comes after the pass, so the work plane's handles are painted over the other overlays.
    if (state.hasCloud && !state.firstPerson) workPlane.drawOverlay(list, imageMin);
}

void ViewTools::drawZoomMarker(ImDrawList* list, const ImVec2& imageMin)
{
    const double now = ImGui::GetTime();
    const CameraSettings& camera = app.view.camera;
    const int width = app.view.targets().width, height = app.view.targets().height;
    // The zoom marker: three circles about the orbit centre, one in each plane of the render frame.
    const double age = now - lastZoomTime;
    // lastZoomTime starts at -100, so no marker shows at start-up. The size test guards the
    // projection against a render target that does not exist yet.
    if (!camera.freeFly && age >= 0.0 && age < kZoomMarkerSeconds && width > 0 && height > 0) {
        // At 0.15 s the alpha is 176, at 0.3 s it is 117, and it reaches 0 as the marker ends.
        const int alpha = int(235.0 * (1.0 - age / kZoomMarkerSeconds));
        // Indexed by the axis the circle turns about: the red one lies in the YZ plane, the green
        // in ZX and the blue in XY.
        const ImU32 colours[3] = {IM_COL32(255, 80, 80, alpha), IM_COL32(90, 230, 110, alpha),
                                  IM_COL32(90, 150, 255, alpha)};
        // Grows with the orbit distance, so in perspective the marker keeps about the same size on
        // screen: 7 units at a distance of 50.
        const float r = 0.14f * camera.orbitDistance;
        for (int plane = 0; plane < 3; ++plane) {
            // 64 segments need 65 points. The last repeats the first, which closes the circle
            // without ImGui's closed flag.
            std::array<ImVec2, 65> points;
            int count = 0;
            for (int i = 0; i <= 64; ++i) {
                const float a = float(i) / 64.0f * 6.2831853f;
                glm::vec3 p = camera.orbitCentre;
                // The two other components by wrap-around: plane 0 moves components 1 and 2, plane
                // 1 moves 2 and 0, plane 2 moves 0 and 1.
                p[(plane + 1) % 3] += r * std::cos(a);
                p[(plane + 2) % 3] += r * std::sin(a);
                float x, y;
                if (!renderToScreen(app.view.frame, width, height, p, x, y)) {
                    // One point that cannot be projected drops the whole circle. Joining the
                    // remaining points would draw a false chord across the view.
                    count = 0;
                    break;
                }
                points[std::size_t(count++)] = ImVec2(imageMin.x + x, imageMin.y + y);
            }
            if (count > 1) list->AddPolyline(points.data(), count, colours[plane], 0, 2.0f);
        }
        float x, y;
        if (renderToScreen(app.view.frame, width, height, camera.orbitCentre, x, y))
            list->AddCircleFilled(ImVec2(imageMin.x + x, imageMin.y + y), 3.0f, IM_COL32(255, 255, 255, alpha));
    }
}

void ViewTools::drawWheelHint(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    const double now = ImGui::GetTime();
    if (!wheelHint.empty() && now - wheelHintTime >= 0.0 && now - wheelHintTime < kWheelHintSeconds) {
        const ImVec2 size = ImGui::CalcTextSize(wheelHint.c_str());
        // Placed from the bottom left corner. With text 14 high in an image 600 high, the box
        // starts at 572 and is 20 high, so it ends 8 pixels above the edge.
        const ImVec2 at(imageMin.x + 8.0f, imageMin.y + imageSize.y - size.y - 14.0f);
        // A corner radius of half the box's height gives it round ends.
        list->AddRectFilled(at, ImVec2(at.x + size.x + 18.0f, at.y + size.y + 6.0f), IM_COL32(8, 10, 16, 195),
                            (size.y + 6.0f) * 0.5f);
        list->AddText(ImVec2(at.x + 9.0f, at.y + 3.0f), IM_COL32(120, 220, 255, 235), wheelHint.c_str());
    }
}

// Draws and shows tooltips; the clicks are taken in toolbarClick. drawViewToggleButton's result
// decides here whether the tooltip appears.
void ViewTools::drawToolbarButtons(ImDrawList* list)
{
    if (!toolbar.laidOut) return;
    const ImVec2 mouse = ImGui::GetMousePos();
    const CameraSettings& camera = app.view.camera;
    drawViewToggleButton(list, toolbar.isoMin, toolbar.isoMax, "ISO", false, 0, 0, 0, mouse);
    // With the work plane off, WP passes a greyer first colour: the switch may be on, but
    // orientation() is then using the world axes.
    const bool planeActive = app.shared.workPlaneOn.load() != 0;
    if (drawViewToggleButton(list, toolbar.wpMin, toolbar.wpMax, "WP", viewsRelativeToWorkPlane,
                             planeActive ? IM_COL32(35, 110, 120, 235) : IM_COL32(60, 70, 66, 220),
                             IM_COL32(90, 220, 230, 235), IM_COL32(210, 250, 255, 255), mouse))
        ImGui::SetTooltip("%s", viewsRelativeToWorkPlane ? "Views relative to the WORK PLANE (click: world axes)"
                                                         : "Views relative to the world axes (click: work plane)");
    if (drawViewToggleButton(list, toolbar.orthoMin, toolbar.orthoMax, "ORTHO", camera.orthographic,
                             IM_COL32(120, 90, 35, 235), IM_COL32(240, 190, 90, 235), IM_COL32(255, 235, 190, 255),
                             mouse))
        ImGui::SetTooltip("%s", camera.orthographic ? "Orthographic projection (click: perspective)"
                                                    : "Perspective projection (click: orthographic)");
    if (toolbar.sectShown &&
        drawViewToggleButton(list, toolbar.sectMin, toolbar.sectMax, "SECT", app.view.sectionClipsThisView,
                             IM_COL32(140, 70, 25, 235), IM_COL32(255, 160, 40, 235), IM_COL32(255, 220, 180, 255),
                             mouse))
        ImGui::SetTooltip("%s", app.view.sectionClipsThisView
                                    ? "Section slab clips THIS view (click: show the whole cloud here; other views keep the slab)"
                                    : "This view shows the WHOLE cloud (click: apply the section slab here too)");
}

void ViewTools::drawDimensions(ImDrawList* list, const ImVec2& imageMin)
{
    std::vector<Dimension> dimensions;
    DimStyle style;
    {
        // The dimensions and their style are copied under one lock, so they belong together, and
        // the drawing below runs on the copies without holding other threads up.
        std::lock_guard lock(app.shared.dimensionsMutex);
        dimensions = app.shared.dimensions;
        style = styleInUnit(app.shared.dimStyle, app.shared.lengthText());
    }
    const AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    // Captures the view by reference, so the function must not be stored past this call.
    const ProjectToView project = [&view](const glm::dvec3& world, ImVec2& at) { return worldToImVec2(view, world, at); };
    double shift[3] = {0, 0, 0};
    // The shift goes to the drawing as a separate value; the copied dimensions keep their own
    // coordinates.
    globalShift(app, shift);
    drawViewDimensions(list, imageMin, project, dimensions, style, selectedDimension,
                       app.viewObjects.dimensionDrag.handle, glm::dvec3(shift[0], shift[1], shift[2]),
                       app.shared.lengthText());
}

void ViewTools::drawMeasureResult(ImDrawList* list, const ImVec2& imageMin)
{
    const AppCadView& view = app.commands.cadView;
    if (!measureShown || !view.hasCamera()) return;
    DimStyle style;
    {
        // The style is what the lock protects here. The two measured points are fields of this
        // object and are read without it.
        std::lock_guard lock(app.shared.dimensionsMutex);
        style = styleInUnit(app.shared.dimStyle, app.shared.lengthText());
    }
    const ProjectToView project = [&view](const glm::dvec3& world, ImVec2& at) { return worldToImVec2(view, world, at); };
    drawMeasureLabel(list, imageMin, project, measureA, measureB, IM_COL32(255, 170, 60, 240), style, "");
}

void ViewTools::drawArea(ImDrawList* list, const ImVec2& imageMin)
{
    const AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    const ProjectToView project = [&view](const glm::dvec3& world, ImVec2& at) { return worldToImVec2(view, world, at); };
    // Unlike the measure readout there is no switch here: the result is passed on as it is, and
    // drawAreaResult decides what there is to show.
    drawAreaResult(list, imageMin, project, areaResult, app.shared.lengthText());
}

}  // namespace zelt
