// Click selection in the 3D view: a drawing point, a line, a dimension or a face, combined with the selection by
// the modifier keys; a click on empty space clears the selection unless a double-click follows.
#include "app/common/chrome_services.h"
#include "app/view/tools/object_tools.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <GLFW/glfw3.h>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/objects/gizmo.h"
#include "app/view/tools/line_chains.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/layers_panel.h"

namespace zelt {
namespace {

constexpr float kClickSlop = 4.0f;  // a press that moved less than this in both directions is a click

// The line selection changed by a click target's lines: 0 replaces, 1 adds, 2 removes.
void combineLines(std::vector<std::int32_t>& selection, const std::vector<std::int32_t>& target, int mode)
{
    if (mode == 2) {
        const std::unordered_set<std::int32_t> drop(target.begin(), target.end());
        selection.erase(std::remove_if(selection.begin(), selection.end(), [&](std::int32_t i) { return drop.count(i) > 0; }),
                        selection.end());
        return;
    }
    if (mode == 0) selection.clear();
    std::unordered_set<std::int32_t> have(selection.begin(), selection.end());
    for (std::int32_t i : target)
        if (have.insert(i).second) selection.push_back(i);
}

}  // namespace

ViewObjectTools::ViewObjectTools(App& owner) : app(owner) { owner.objectToolService.bind(*this); }

ViewObjectTools::~ViewObjectTools() { app.objectToolService.unbind(*this); }

int ViewObjectTools::combineMode(bool shift, bool ctrl, int toolDefault) const
{
    return shapeCombineMode(shift, ctrl, toolDefault, app.document.console.pickAdd, app.viewTools.shapes.stickyAdd);
}

void ViewObjectTools::clearSelection()
{
    CadView& view = app.commands.cadView;
    view.selectedPointIds().clear();
    view.selectedDimension = -1;
    app.viewTools.selectedDimension = -1;
    app.view.surfaceSelection.clear();
    app.viewSurfaces.selectedSurfacePoints.clear();
    if (app.shared.selectedObjectId.load() != 0) app.shared.setSelectedObject(0);
    std::lock_guard lock(app.shared.editMutex);
    if (!app.shared.selectedLines.empty()) {
        app.shared.selectedLines.clear();
        app.shared.editCounter.fetch_add(1);
    }
}

void ViewObjectTools::leftPress(double now, bool doubleClick, double doubleClickSeconds)
{
    if (doubleClick) {
        deselectTime_ = -1.0;
        return;
    }
    if (deselectTime_ >= 0.0 && now - deselectTime_ > doubleClickSeconds) clearSelection();
    deselectTime_ = -1.0;
}

void ViewObjectTools::clickSelect(const ViewClick& click)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    // A drawing point, or else (after a selected surface's vertex) the Points of the line end's vertex; the
    // one under the cursor first.
    std::vector<std::uint32_t> picked;
    if (const std::uint32_t point = view.pickDrawingPoint(toScreenPoint(click.at))) picked.push_back(point);
    const int mode = combineMode(click.shift, click.ctrl, 0);
    // Off a drawing point, a vertex of a selected surface comes first: the first selected surface with one.
    if (picked.empty()) {
        const std::vector<int> editable = app.view.surfaceSelection;
        for (int surface : editable) {
            const int vertex = view.pickSurfaceVertex(toScreenPoint(click.at), surface);
            if (vertex < 0) continue;
            app.viewSurfaces.selectSurfacePoint(surface, vertex, mode);
            app.shared.setStatus("Selected " + std::to_string(app.viewSurfaces.selectedSurfacePoints.size()) +
                                 " surface point(s) -- press G to grab");
            return;
        }
    }
    if (int endLine = -1, end = 0; picked.empty() && view.pickLineEnd(toScreenPoint(click.at), endLine, end))
        picked = view.lineEndVertexPoints(endLine, end);
    double t = 0.0;
    const int line = picked.empty() ? view.pickLine(toScreenPoint(click.at), t) : -1;
    int dimension = -1, face = -1, surface = -1;
    if (picked.empty() && line < 0) {
        dimension = view.pickDimension(toScreenPoint(click.at));
        if (dimension < 0) {
            // The nearer of the face and the 3D surface under the cursor; the surface where they meet.
            double faceDepth = 1e30, surfaceDepth = 1e30;
            face = pickFace(click.at, &faceDepth);
            surface = view.pickSurface(toScreenPoint(click.at), &surfaceDepth);
            if (surface >= 0 && (face < 0 || faceDepth >= surfaceDepth)) face = -1;
            else surface = -1;
        }
    }

    if (dimension >= 0) {
        const bool deselect = mode == 2 && view.selectedDimension == dimension;
        if (mode == 0) clearSelection();
        view.selectedDimension = deselect ? -1 : dimension;
        app.viewTools.selectedDimension = view.selectedDimension;
        app.shared.setStatus(deselect ? "Dimension deselected" : "Dimension selected -- drag its handles, Del removes it");
        return;
    }
    if (face >= 0) {
        if (toggleFaceSelection(face, mode)) {
            app.view.surfaceSelection.clear();
            app.viewSurfaces.selectedSurfacePoints.clear();
        }
        return;
    }
    if (surface >= 0) {
        app.viewSurfaces.selectedSurfacePoints.clear();
        selectSurface(surface, mode);
        return;
    }
    // Alt picks a part of the object under the cursor on its own; with no object there it is a plain click.
    if (click.alt && app.objectEdits.selectObjectPart(toScreenPoint(click.at), mode)) return;
    if (picked.empty() && line < 0) {
        // A plain click on nothing clears the selection once the double-click time has passed without a second.
        if (mode == 0) deselectTime_ = click.now;
        return;
    }
    if (mode == 0) app.viewSurfaces.selectedSurfacePoints.clear();
    if (!picked.empty()) {
        if (mode == 0) clearSelection();
        // Whether the Point under the cursor is selected decides, for the whole vertex.
        std::vector<std::uint32_t>& points = view.selectedPointIds();
        const bool listed = std::find(points.begin(), points.end(), picked.front()) != points.end();
        if (mode == 2 && listed)
            points.erase(std::remove_if(points.begin(), points.end(),
                                        [&](std::uint32_t id) {
                                            return std::find(picked.begin(), picked.end(), id) != picked.end();
                                        }),
                         points.end());
        if (mode != 2 && !listed)
            for (std::uint32_t id : picked)
                if (std::find(points.begin(), points.end(), id) == points.end()) points.push_back(id);
        app.shared.editCounter.fetch_add(1);
        app.shared.setStatus(points.empty() ? "Point deselected"
                                            : "Point selected -- G moves it, Properties edits it, Del removes it");
        return;
    }
    if (mode == 0) {
        view.selectedPointIds().clear();
        view.selectedDimension = -1;
        app.viewTools.selectedDimension = -1;
        app.view.surfaceSelection.clear();
        if (app.shared.selectedObjectId.load() != 0) app.shared.setSelectedObject(0);
    }
    std::size_t count = 0;
    {
        std::lock_guard editLock(app.shared.editMutex);
        std::lock_guard stateLock(app.shared.stateMutex);
        combineLines(app.shared.selectedLines, app.shared.linesOfClickTarget(line), mode);
        count = app.shared.selectedLines.size();
    }
    app.shared.editCounter.fetch_add(1);
    app.shared.setStatus(std::to_string(count) + " line(s) selected");
}

void ViewObjectTools::drawingDoubleClick(const ImVec2& at)
{
    if (const std::uint32_t object = app.objectEdits.pickObject(toScreenPoint(at))) {
        app.objectEdits.editObject(object);
        return;
    }
    double t = 0.0;
    if (app.commands.cadView.pickLine(toScreenPoint(at), t) < 0) return;
    // The first click of the pair selected the line: what shares its Points joins it.
    const std::size_t n = app.drawingPanelService->growSelection(0);
    app.shared.setStatus("Selected " + std::to_string(n) + " connected line(s) and curve(s) (double-click)");
}

// The lines join the selection (after emptying it unless adding), each once.
static void takeLines(VrShared& shared, const std::vector<std::int32_t>& lines, bool add)
{
    {
        std::lock_guard lock(shared.editMutex);
        combineLines(shared.selectedLines, lines, add ? 1 : 0);
    }
    shared.editCounter.fetch_add(1);
}

bool ViewObjectTools::selectChainAt(const ImVec2& at, bool add)
{
    AppCadView& view = app.commands.cadView;
    double t = 0.0;
    const int line = view.hasCamera() ? view.pickLine(toScreenPoint(at), t) : -1;
    if (line < 0) return false;
    std::vector<std::int32_t> chain;
    {
        std::lock_guard lock(app.shared.stateMutex);
        chain = connectedLineChain(app.shared.lines, line);
    }
    takeLines(app.shared, chain, add);
    app.shared.setStatus("Selected a connected chain of " + std::to_string(chain.size()) + " line(s)");
    return true;
}

int ViewObjectTools::selectLoopAt(const ImVec2& at, bool add)
{
    AppCadView& view = app.commands.cadView;
    double t = 0.0;
    const int line = view.hasCamera() ? view.pickLine(toScreenPoint(at), t) : -1;
    std::vector<std::int32_t> loop;
    if (line >= 0) {
        std::lock_guard lock(app.shared.stateMutex);
        loop = closedLoopThrough(app.shared.lines, line);
    }
    if (loop.empty()) {
        app.shared.setStatus("No closed loop through that line (it dead-ends or runs into a junction)");
        return 0;
    }
    takeLines(app.shared, loop, add);
    app.shared.setStatus("Selected a closed loop of " + std::to_string(loop.size()) + " line(s)");
    return int(loop.size());
}

void ViewObjectTools::selectSurface(int surface, int mode)
{
    std::string name;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        if (surface < 0 || std::size_t(surface) >= app.shared.surfaces.size()) return;
        name = ui::surfaceLabel(app.shared.surfaces[std::size_t(surface)], surface);
    }
    if (mode == 0) clearSelection();
    std::vector<int>& picked = app.view.surfaceSelection;
    const auto it = std::find(picked.begin(), picked.end(), surface);
    if (mode == 2) {
        if (it != picked.end()) picked.erase(it);
    } else if (it == picked.end()) {
        picked.push_back(surface);
    }
    app.shared.setStatus("Surface '" + name + (mode == 2 ? "' deselected" : "' selected"));
}

void ViewObjectTools::runInput(const ImVec2& imageMin, bool hovered, bool overControls)
{
    const ImGuiIO& io = ImGui::GetIO();
    const int frame = ImGui::GetFrameCount();
    CadView& view = app.commands.cadView;
    // A running slide owns the view's clicks and Esc.
    if (slide.runInput(imageMin, hovered, overControls)) return;
    // A waiting Trim owns the view's clicks and Esc.
    if (trim.runInput(imageMin, hovered && !overControls)) return;
    // A press on a handle of the selected dimension drags it.
    if (dimensionDragInput(app, dimensionDrag, imageMin, hovered, overControls)) return;
    // The armed auto plane owns the view's clicks.
    if (!overControls && autoPlaneInput(imageMin, hovered)) return;
    // An object pick started in Properties (its pivot, its X axis) owns the next click.
    if (!overControls && app.objectEdits.viewPickInput(imageMin, hovered)) return;
    // So does a pending insert of an object file.
    if (!overControls && app.objectEdits.insertInput(imageMin, hovered)) return;
    // The object gizmo's handles come before the clicks on the drawing.
    if ((!overControls || app.objectEdits.gizmo->dragging()) && app.objectEdits.gizmo->input(imageMin, hovered)) return;
    // O: the object on the ground, combined by the held keys, while no other tool or text field has the keys.
    if (hovered && !io.WantTextInput && !io.KeyAlt && app.document.console.line.empty() && !app.commandService->commandRunning() &&
        !app.viewTools.gizmo.running() && !app.viewTools.gizmo.armed && !app.view.viewEditModeOn() &&
        !app.view.viewToolActive() && ImGui::IsKeyPressed(GLFW_KEY_O, false))
        objectSelectKey(io.KeyShift, io.KeyCtrl);
    if (hovered && !overControls && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        leftDownInView_ = true;
        leftPressAt_ = ImGui::GetMousePos();
        const bool doubleClick = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        leftPress(ImGui::GetTime(), doubleClick, io.MouseDoubleClickTime);
        // A double-click with no tool running puts the orbit pivot on the cloud point under it.
        if (doubleClick && !app.commandService->commandRunning() && !app.viewTools.gizmo.running() && !app.viewTools.gizmo.armed) {
            const ImVec2 m = ImGui::GetMousePos();
            const ImVec2 at(m.x - imageMin.x, m.y - imageMin.y);
            double t = 0.0;
            // A double-click on the drawing is the drawing's (an object opened, connected lines); elsewhere it
            // orbits about the cloud point there.
            if (!app.commands.cadView.hasCamera() || (view.pickDrawingPoint(toScreenPoint(at)) == 0 && view.pickLine(toScreenPoint(at), t) < 0)) {
                pivotAtCloudPoint(at);
            } else {
                drawingDoubleClick(at);
                skipRelease_ = true;  // the second click of the pair selects nothing more
            }
        }
    }
    if (leftDownInView_ && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        leftDownInView_ = false;
        const ImVec2 m = ImGui::GetMousePos();
        const bool click = std::fabs(m.x - leftPressAt_.x) < kClickSlop && std::fabs(m.y - leftPressAt_.y) < kClickSlop;
        // A command, a grip or a cloud gesture that used this click keeps it.
        const bool skip = skipRelease_;
        skipRelease_ = false;
        if (click && !skip && hovered && !app.commandService->commandRunning() && view.leftClickUsedFrame != frame &&
            !app.viewTools.gizmo.running()) {
            view.leftClickUsedFrame = frame;
            ViewClick c;
            c.at = ImVec2(m.x - imageMin.x, m.y - imageMin.y);
            c.shift = io.KeyShift;
            c.ctrl = io.KeyCtrl;
            c.alt = io.KeyAlt;
            c.now = ImGui::GetTime();
            clickSelect(c);
        }
    }
}

}  // namespace zelt
