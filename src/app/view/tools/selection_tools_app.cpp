// The shape tools and the cloud pick over the App: the selected cloud, the view's point selection and crops,
// the drawing's selection through the command line's view, and the tools' prompt, shape and badge drawn over
// the view image. Mouse positions are pixels of the view image.
#include "app/view/tools.h"

#include <algorithm>
#include <mutex>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/registration/control_points/control_points.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools/transform_tool.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/view/tools/crop_tools.h"
#include "app/common/view_maths.h"
#include "app/common/prompt_line.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/keys.h"

namespace zelt {

// The view's own transform is asked first. Only when its repeatLast returns false does the
// console's last command run again, and with no last command the call ends in a status line.
void repeatLastOperation(App& app)
{
    // The last move, rotate, scale or extrude of the view, else the command line's last command.
    if (app.viewTransform.repeatLast()) return;
    CadConsole& console = app.document.console;
    if (console.lastCommand.empty()) {
        app.shared.setStatus("Repeat last: nothing to repeat yet");
        return;
    }
    CadCtx ctx = app.commands.commandContext();
    console.run(ctx, console.lastCommand);
}

namespace {

// pickCloudPoint passes this through uiScaledPx with ImGui's global font scale, so the reach of a
// pick grows with the UI.
constexpr float kPickRadius = 14.0f;  // pixels at a UI scale of 1

// Holds nothing but the App reference, so armShapeTool and runShapeTools each build one on the
// stack for a single call. Whatever has to last between frames belongs in ShapeToolState, not
// here.
class AppShapeTools final : public ShapeToolServices {
public:
    explicit AppShapeTools(App& app) : app_(app) {}

    // Null when no cloud is selected (a negative index) or the index lies past the end of the
    // list. The pointer goes into the clouds vector, so use it at once and don't keep it across a
    // change of the list.
    const CloudSlot* slot()
    {
        const int i = app_.cloudList.selectedCloud;
        if (i < 0 || std::size_t(i) >= app_.cloudList.clouds.size()) return nullptr;
        return &app_.cloudList.clouds[std::size_t(i)];
    }
    // A cloud that is present but has no points counts as not loaded.
    bool cloudLoaded() override { return app_.cloudList.current && !app_.cloudList.current->points.empty(); }
    bool cloudUsable() override { return app_.cloudList.selectedCloudUsable(); }
    bool cloudLayerLocked() override
    {
        // Without a selected slot the answer is "not locked"; a missing cloud is for the other
        // queries to report.
        const CloudSlot* s = slot();
        return s && app_.cloudList.cloudLayerLocked(*s);
    }
    bool pickAdd() override { return app_.document.console.pickAdd; }
    bool drawingSelected() override
    {
        // selectedLines is shared state, so even this short look at it is taken under the edit
        // lock.
        std::lock_guard lock(app_.shared.editMutex);
        return !app_.shared.selectedLines.empty();
    }
    void applyCrop(const std::vector<glm::vec2>& polygon, bool hideInside) override
    {
        if (!app_.cloudList.current) return;
        const CloudSlot* s = slot();
        static constexpr double kNoShift[3] = {0, 0, 0};
        // The crop travels with the matrix from the cloud's file coordinates to the view, built
        // from cloudMin and the slot's shift and pose. With no slot, a zero shift and the identity
        // pose stand in, so the cloud is taken where its file puts it.
        const glm::dmat4 fileToView = cropFileToView(app_.cloudList.current->cloudMin, s ? s->shift : kNoShift,
                                                     s ? s->pose : kIdentityPose);
        app_.view.applyCrop(app_.shared, app_.cloudList.current, polygon, hideInside, fileToView);
    }
    bool selectPoints(const std::vector<glm::vec2>& polygon, int mode) override
    {
        // With no current cloud this gives false, which by the interface means that no reason has
        // been put on the status line yet.
        return app_.cloudList.current && app_.view.selectInScreenPolygon(app_.shared, *app_.cloudList.current, polygon, mode);
    }
    void selectDrawingCrossing(const glm::vec2& a, const glm::vec2& b, int mode) override
    {
        CadCtx ctx = app_.commands.commandContext();
        selectCrossing(app_.document.console, ctx, a, b, mode);
    }
    void selectDrawingInside(const std::vector<glm::vec2>& polygon, int mode) override
    {
        app_.commands.cadView.selectLinesInShape(polygon, mode);
    }
    bool selectMeshInShape(const std::vector<glm::vec2>& polygon, int mode) override
    {
        // This test has to come before any work: false promises the caller that nothing was
        // selected, so the shape can still go to another target.
        if (!app_.view.viewEditModeOn()) return false;
        std::vector<ImVec2> shape;
        for (const glm::vec2& p : polygon) shape.emplace_back(p.x, p.y);
        app_.meshEdit.selectMeshInShape(shape, mode);
        return true;
    }
    bool surfacesSelected() override { return !app_.view.surfaceSelection.empty(); }
    int selectSurfacePointsInShape(const std::vector<glm::vec2>& polygon, int mode) override
    {
        return app_.viewSurfaces.selectSurfacePointsInShape(polygon, mode);
    }
    std::size_t selectedSurfacePointCount() override { return app_.viewSurfaces.selectedSurfacePoints.size(); }
    std::uint64_t brushStroke(const glm::vec2& a, const glm::vec2& b, float radius, bool erase) override
    {
        if (!app_.cloudList.current) return 0;
        std::vector<std::uint32_t> changed;
        // brushSelect fills `changed` with the points of this step alone, and the highlight is
        // patched with just those. A step that changes nothing skips the patch. The generation is
        // not raised here; brushStrokeEnded does that.
        const std::uint64_t n = app_.view.brushSelect(app_.shared, *app_.cloudList.current, a, b, radius, erase, &changed);
        // Painting stays interactive: the highlight takes the step's points instead of being rebuilt.
        if (n > 0) app_.view.patchSelectionHighlight(app_.shared, *app_.cloudList.current, changed, erase);
        return n;
    }
    void brushStrokeEnded() override
    {
        // The generation is guarded by the same mutex as the mask and the count, here as in
        // clearPointSelection.
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        ++app_.shared.selectionGeneration;
    }
    std::int64_t selectedPointCount() override
    {
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        return app_.shared.selectedPointCount;
    }
    void undoLastCrop() override { app_.view.undoLastCrop(app_.shared, app_.cloudList.current); }
    bool pickControlPointByKey() override
    {
        // False leaves the key free for its other use, so nothing may be started before this
        // check.
        if (!app_.controlPointsPart.controlPointSelected()) return false;
        app_.controlPointsPart.pickControlPoint();
        return true;
    }
    void clearCrops() override { app_.view.clearCrops(app_.shared, app_.cloudList.current); }
    void invertSelection() override { app_.view.invertSelection(app_.shared, app_.cloudList.current); }
    void clearPointSelection() override
    {
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        // The mask is zeroed in place and keeps its size. Mask, count and generation change under
        // one lock, so a reader holding it never meets an empty mask with the old count.
        std::fill(app_.shared.pointSelectionMask.begin(), app_.shared.pointSelectionMask.end(), std::uint8_t(0));
        app_.shared.selectedPointCount = 0;
        ++app_.shared.selectionGeneration;
    }
    void repeatLast() override { repeatLastOperation(app_); }
    void setStatus(const std::string& text) override { app_.shared.setStatus(text); }

private:
    App& app_;
};

struct ShapeColours {
    ImU32 prompt, fill, frame;
};

// Within a target the three colours share one hue and differ in alpha: 235 for the prompt, 30 for
// the fill, 220 for the frame. The default case serves the drawing and any other value.
ShapeColours coloursOf(int target)
{
    switch (target) {
    case kTargetCrop: return {IM_COL32(255, 160, 40, 235), IM_COL32(255, 160, 40, 30), IM_COL32(255, 160, 40, 220)};
    case kTargetPoints: return {IM_COL32(255, 120, 210, 235), IM_COL32(255, 120, 210, 30), IM_COL32(255, 120, 210, 220)};
    default: return {IM_COL32(0, 230, 255, 235), IM_COL32(0, 230, 255, 30), IM_COL32(0, 230, 255, 220)};
    }
}

constexpr ImU32 kDark = IM_COL32(10, 12, 16, 200);

// The dark line must go first: at 4 pixels against 1.5 it leaves a rim of 1.25 pixels on each
// side, which keeps the edge readable on a bright cloud. Drawn second, it would cover the colour.
void outlinedEdge(ImDrawList* list, const ImVec2& a, const ImVec2& b, ImU32 colour)
{
    list->AddLine(a, b, kDark, 4.0f);
    list->AddLine(a, b, colour, 1.5f);
}

}  // namespace

// `world` is written only on success; on false the caller's value is left as it was.
bool ViewTools::pickCloudPoint(float x, float y, glm::dvec3& world) const
{
    const LoadedOctree* cloud = app.cloudList.current.get();
    if (!cloud || cloud->points.empty()) return false;
    // Without an ImGui context the scale falls back to 1, since GetIO needs a context.
    const float radius = uiScaledPx(kPickRadius, ImGui::GetCurrentContext() ? ImGui::GetIO().FontGlobalScale : 1.0f);
    glm::vec3 relative;
    if (!app.view.nearestVisibleCloudPointRel(app.shared, *cloud, x, y, radius, relative)) return false;
    // The pick comes back as floats relative to cloudMin, and the sum is made in doubles. A float
    // near 5,000,000 can only step by 0.5, so adding in float would ruin large map coordinates.
    world = glm::dvec3(relative) + glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]);
    return true;
}

void ViewTools::takeSharedSelectionSettings()
{
    shapes.stickyAdd = app.shared.spec2dStickySel.load() != 0;
    // Clamped to the four modes the state knows: a stored 7 becomes 3 and a stored -1 becomes 0.
    shapes.gestureCombine = std::clamp(int(app.shared.spec2dPselCombine.load()), 0, 3);
}

// Goes through armSelectionTool rather than setting the fields, so its refusals and its switching
// off of an already armed shape hold here too.
void ViewTools::armShapeTool(int shape, int target)
{
    AppShapeTools services(app);
    armSelectionTool(shapes, shape, target, services);
}

bool ViewTools::runShapeTools(const ImVec2& imageMin, bool hovered)
{
    AppShapeTools services(app);
    // Copied from the view before keys and mouse are handled, so a crop finished in this frame
    // already uses the current setting.
    shapes.cropInside = app.view.cropHidesInside;
    const ImGuiIO& io = ImGui::GetIO();
    bool used = false;
    // Esc turns the UI's keyboard navigation on, which hides the image's hover in that frame: the keys go by
    // the pointer over the image.
    const ImVec2 imageMax(imageMin.x + float(app.view.targets().width), imageMin.y + float(app.view.targets().height));
    // The rectangle test knows nothing of windows lying on top of the image; IsWindowHovered rules
    // those out.
    const bool pointerOnImage = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(imageMin, imageMax);
    if (hovered || pointerOnImage) {
        using ui::Key;
        ShapeToolKeys k;
        k.b = ui::isKeyPressed(Key::B);
        k.p = ui::isKeyPressed(Key::P);
        k.c = ui::isKeyPressed(Key::C);
        k.v = ui::isKeyPressed(Key::V);
        k.u = ui::isKeyPressed(Key::U);
        k.i = ui::isKeyPressed(Key::I);
        k.x = ui::isKeyPressed(Key::X);
        k.l = ui::isKeyPressed(Key::L);
        k.r = ui::isKeyPressed(Key::R);
        k.escape = ui::isKeyPressed(Key::Escape);
        k.enter = ui::isKeyPressed(Key::Enter);
        k.shift = io.KeyShift;
        k.ctrl = io.KeyCtrl;
        k.alt = io.KeyAlt;
        k.textFocus = io.WantTextInput;
        // Any one of these being busy sets the flag, so a new tool that owns the keyboard or the
        // mouse has to be added here.
        k.otherToolBusy = gizmo.running() || gizmo.armed || app.view.viewToolActive() || app.commandService->commandRunning() ||
                          app.viewTransform.busy();
        k.meshEditMode = app.view.viewEditModeOn();
        // The crop keys are tried only when the shape keys used nothing, so one press can't act
        // twice. The mouse below is handled after both and sees a shape armed by a key in this
        // same frame.
        used = runShapeToolKeys(shapes, k, services) || runCropToolKeys(shapes, k, services);
    }
    ShapeToolMouse m;
    const ImVec2 mouse = ImGui::GetMousePos();
    // Screen to image pixels: with the image at (200, 80), a mouse at (260, 130) becomes (60, 50).
    m.at = glm::vec2(mouse.x - imageMin.x, mouse.y - imageMin.y);
    // Over the toolbar the mouse doesn't count as hovering, so pressing a button there starts no
    // shape.
    m.hovered = hovered && !overToolbar;
    m.leftPressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    m.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    m.leftReleased = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    m.leftDoubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    m.rightClicked = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    m.shift = io.KeyShift;
    m.ctrl = io.KeyCtrl;
    // Read before runShapeToolMouse, which gets the state by reference and may change the shape
    // while finishing it.
    const bool polygonBefore = shapes.selectShape == kShapePolygon;
    if (runShapeToolMouse(shapes, m, services)) {
        used = true;
        // The right-click that closed a polygon opens no menu.
        if (polygonBefore && m.rightClicked) gizmoTookRightClick = true;
    }
    return used;
}

void ViewTools::drawShapeTool(ImDrawList* list, const ImVec2& imageMin)
{
    if (!shapes.armed()) return;
    const ShapeColours c = coloursOf(shapes.selectTarget);
    const ImVec2 mouse = ImGui::GetMousePos();
    // Stored points are image pixels and need imageMin added; `mouse` is already in screen
    // coordinates and must not go through this.
    auto screen = [&](const glm::vec2& p) { return ImVec2(imageMin.x + p.x, imageMin.y + p.y); };
    if (shapes.selectShape == kShapeBox && shapes.boxDragging) {
        const ImVec2 a = screen(shapes.boxStart), b = screen(shapes.boxEnd);
        // A drag may run in any direction, so the corners are sorted: start (300, 50) and end
        // (100, 200) give lo (100, 50) and hi (300, 200).
        const ImVec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
        // Tests the raw start and end, because the sorted corners no longer tell the direction of
        // the drag.
        if (shapes.selectTarget == kTargetDrawing && shapes.boxStart.x > shapes.boxEnd.x) {
            // Right to left on the drawing selects what it touches: the crossing look.
            list->AddRectFilled(lo, hi, IM_COL32(60, 200, 90, 40));
            // The corners are listed in order around the box, so each dashed edge joins neighbours
            // and the last returns to the first.
            const ImVec2 corners[4] = {lo, ImVec2(hi.x, lo.y), hi, ImVec2(lo.x, hi.y)};
            for (int i = 0; i < 4; ++i)
                drawDashedLine2d(list, corners[i], corners[(i + 1) % 4], IM_COL32(80, 230, 110, 230), 1.5f);
        } else {
            list->AddRectFilled(lo, hi, c.fill);
            list->AddRect(lo, hi, c.frame, 0.0f, 0, 1.5f);
        }
    } else if (shapes.selectShape == kShapeBrush) {
        const float r = shapes.brushRadius;
        const bool erase = ImGui::GetIO().KeyCtrl;
        list->AddCircle(mouse, r, IM_COL32(10, 12, 16, 200), 48, 4.0f);
        // At rest the ring has the target's colour; while painting it turns green, or red with
        // Ctrl held.
        const ImU32 ring = !shapes.brushPainting ? c.frame : erase ? IM_COL32(225, 80, 70, 255) : IM_COL32(60, 200, 90, 255);
        list->AddCircle(mouse, r, ring, 48, 1.75f);
        list->AddCircleFilled(mouse, 2.0f, c.prompt);
    } else if (shapes.selectShape == kShapePolygon) {
        const std::vector<glm::vec2>& pts = shapes.polygonPoints;
        // Starting at 1 keeps pts[i - 1] in range and draws no edge for an empty list or a single
        // point.
        for (std::size_t i = 1; i < pts.size(); ++i) outlinedEdge(list, screen(pts[i - 1]), screen(pts[i]), c.frame);
        for (const glm::vec2& p : pts) {
            list->AddCircleFilled(screen(p), 4.75f, kDark);
            list->AddCircleFilled(screen(p), 3.5f, c.prompt);
        }
        // back() and front() need at least one point. The strong edge runs from the last point to
        // the mouse; the faint one from the mouse to the first point previews how the polygon
        // would close.
        if (!pts.empty()) {
            outlinedEdge(list, screen(pts.back()), mouse, c.frame);
            list->AddLine(mouse, screen(pts.front()), IM_COL32(10, 12, 16, 90), 4.0f);
            list->AddLine(mouse, screen(pts.front()), c.fill, 1.5f);
        }
    }
    drawPromptLine(list, ImVec2(imageMin.x + 8.0f, imageMin.y + 34.0f), shapeToolPrompt(shapes), c.prompt);
    // The +/- badge tells whether the shape adds or removes.
    const int m = shapeBadgeMode(shapes, ImGui::GetIO().KeyShift, ImGui::GetIO().KeyCtrl, app.document.console.pickAdd);
    if (m == 1 || m == 2) {
        const ImVec2 at(mouse.x + 13.0f, mouse.y - 13.0f);
        list->AddCircleFilled(at, 7.0f, IM_COL32(12, 14, 18, 200));
        list->AddCircleFilled(at, 5.5f, m == 1 ? IM_COL32(60, 200, 90, 235) : IM_COL32(225, 80, 70, 235));
        list->AddLine(ImVec2(at.x - 3.5f, at.y), ImVec2(at.x + 3.5f, at.y), IM_COL32(255, 255, 255, 255), 2.0f);
        // The horizontal bar alone is the minus; this second stroke makes it a plus.
        if (m == 1) list->AddLine(ImVec2(at.x, at.y - 3.5f), ImVec2(at.x, at.y + 3.5f), IM_COL32(255, 255, 255, 255), 2.0f);
    }
}

}  // namespace zelt
