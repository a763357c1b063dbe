/*
 * Moves, commits and deletes the selected dimension directly in the shared dimension list. A press
 * near a handle stores a copy of the whole list. Each later frame writes the snapped cursor into
 * the live entry, and the release compares that entry with the copy to decide whether an undo step
 * is due. Reads and writes of the live list hold dimensionsMutex, while projection, snapping and
 * undo recording run outside the locks taken here.
 */
#include "app/view/tools/dimension_handles.h"

#include <cmath>
#include <mutex>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/view/overlays/dimensions.h"
#include "app/common/view_maths.h"
#include "scene/undo_stack.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

constexpr float kHandlePx = 10.0f;  // a press this near a handle takes it

}  // namespace

int pickDimensionHandle(App& app, const ImVec2& at)
{
    CadView& view = app.commands.cadView;
    const int index = view.selectedDimension;
    Dimension d;
    {
        // The entry is copied under the lock and projected after it is released. The index is
        // checked here because the list may have become shorter than the selection.
        std::lock_guard lock(app.shared.dimensionsMutex);
        if (index < 0 || std::size_t(index) >= app.shared.dimensions.size()) return -1;
        d = app.shared.dimensions[std::size_t(index)];
    }
    int best = -1;
    float nearest = kHandlePx;
    for (int handle = 0; handle < 3; ++handle) {
        ImVec2 screen;
        if (!d.hasGrip(handle) || !worldToImVec2(view, dimensionHandlePoint(d, handle), screen)) continue;
        const float distance = std::hypot(screen.x - at.x, screen.y - at.y);
        // With <= a tie goes to the later handle: distances 6, 4 and 4 px pick handle 2.
        if (distance <= nearest) {
            nearest = distance;
            best = handle;
        }
    }
    return best;
}

bool dimensionDragInput(App& app, DimensionHandleDrag& drag, const ImVec2& imageMin, bool hovered, bool overControls)
{
    AppCadView& view = app.commands.cadView;
    const ImVec2 m = ImGui::GetMousePos();
    const ImVec2 at(m.x - imageMin.x, m.y - imageMin.y);
    if (drag.handle < 0) {
        if (!hovered || overControls || !ImGui::IsMouseClicked(ImGuiMouseButton_Left) || view.selectedDimension < 0 ||
            app.commandService->commandRunning() || app.viewTools.gizmo.running() || !view.hasCamera())
            return false;
        const int handle = pickDimensionHandle(app, at);
        if (handle < 0) return false;
        drag.handle = handle;
        // The copy must be taken before the first move, since the drag overwrites the shared
        // entry.
        drag.before = app.shared.copyDimensions();
        view.leftClickUsedFrame = ImGui::GetFrameCount();
        return true;
    }
    const int index = view.selectedDimension;
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        commitDimensionDrag(app, index, std::move(drag.before));
        drag = DimensionHandleDrag{};
        view.leftClickUsedFrame = ImGui::GetFrameCount();  // the release is no click
        return true;
    }
    glm::dvec3 p;
    int snapKind = 0;
    // With nothing to snap to, the dimension stays where it is but the drag keeps the mouse.
    if (!view.snapCursor(toScreenPoint(at), p, snapKind)) return true;
    std::lock_guard lock(app.shared.dimensionsMutex);
    if (index < 0 || std::size_t(index) >= app.shared.dimensions.size()) return true;
    Dimension& d = app.shared.dimensions[std::size_t(index)];
    if (d.kind < 2) {
        // The aligned dimension and the point label keep their dimension line where it was when a point moves.
        if (drag.handle == 2) {
            d.off = perpendicularFromMidpoint(d.a, d.b, p);
        } else {
            // The line's middle has to be worked out before the point moves. For a = (0,0,0), b =
            // (4,0,0) and off = (0,2,0) it is (2,2,0), and the new offset is then measured against
            // that.
            const glm::dvec3 line = (d.a + d.b) * 0.5 + d.off;
            (drag.handle == 0 ? d.a : d.b) = p;
            d.off = perpendicularFromMidpoint(d.a, d.b, line);
        }
    } else if (drag.handle == 2) {
        d.placeAt(p);
    } else {
        (drag.handle == 0 ? d.a : d.b) = p;
    }
    ++app.shared.dimensionRevision;
    return true;
}

void commitDimensionDrag(App& app, int index, std::vector<Dimension> before)
{
    bool moved = false;
    // An index outside either list, such as -1 after a deselection, leaves moved false and records
    // nothing.
    if (index >= 0 && std::size_t(index) < before.size()) {
        std::lock_guard lock(app.shared.dimensionsMutex);
        if (std::size_t(index) < app.shared.dimensions.size()) {
            const Dimension& now = app.shared.dimensions[std::size_t(index)];
            const Dimension& was = before[std::size_t(index)];
            // The comparison is exact, so a handle brought back to its very start leaves no undo
            // step.
            moved = now.a != was.a || now.b != was.b || now.off != was.off;
        }
    }
    if (moved) recordDimensionUndo(app.shared, app.document.history, std::move(before));
}

bool deleteSelectedDimension(App& app)
{
    CadView& view = app.commands.cadView;
    const int index = view.selectedDimension;
    if (index < 0) return false;
    std::vector<Dimension> before = app.shared.copyDimensions();
    {
        std::lock_guard lock(app.shared.dimensionsMutex);
        if (std::size_t(index) >= app.shared.dimensions.size()) return false;
        app.shared.dimensions.erase(app.shared.dimensions.begin() + index);
        ++app.shared.dimensionRevision;
    }
    recordDimensionUndo(app.shared, app.document.history, std::move(before));
    // The selection is held in two places; both are reset, or one would point at the entry that
    // took the erased index.
    view.selectedDimension = -1;
    app.viewTools.selectedDimension = -1;
    app.shared.setStatus("Dimension deleted.");
    return true;
}

}  // namespace zelt
