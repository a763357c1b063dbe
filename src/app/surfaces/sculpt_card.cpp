// The Surfaces panel's Sculpt card: the smooth edit switch and radius, the pinned outline, the height smoothing,
// a contour datum from one known point, and the break lines with their snap distance, each applied to every
// selected surface.
#include "app/surfaces/part.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/common/view_tool_service.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/surfaces/cards.h"
#include "model/surface_lines.h"
#include "scene/undo_stack.h"
#include "ui/skin.h"

namespace zelt {
namespace {

// Selections keep plain indices into the surface list, and that list can change between two locks.
// Each use therefore tests the index against the list as it stands under the current lock; an
// index equal to the list's size is already out.
bool validSurface(const std::vector<Surface3d>& surfaces, int i) { return i >= 0 && std::size_t(i) < surfaces.size(); }

}  // namespace

// The floor keeps a zero or negative spacing setting from reaching the mesher: 0 becomes 0.01,
// while 0.5 passes unchanged.
double SurfacesPanel::remeshSpacing() const { return std::max(app.viewSurfaces.settings.spacing, 0.01f); }

// Meshes the surface in place and puts the old one back when triangulation fails, so a failure
// never leaves a half-built mesh. The surface usually lives in the shared list, so the caller
// holds surfacesMutex.
bool SurfacesPanel::remeshSurface(Surface3d& surface) const
{
    // The copy is taken on entry, so whatever the caller changed before the call survives a failed
    // mesh. A caller that wants its own change undone as well needs an earlier copy, as
    // clearBreakLines makes.
    const Surface3d kept = surface;
    if (surface.triangulate(remeshSpacing())) return true;
    surface = kept;
    return false;
}

void SurfacesPanel::setBoundaryLocked(bool locked)
{
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selectedSurfaces())
            if (validSurface(app.shared.surfaces, i)) app.shared.surfaces[std::size_t(i)].boundaryLocked = locked;
    }
    // Raised only after the flags are written and the lock is released, so code that notices the
    // new revision finds the new flags in the list.
    app.shared.surfacesRevision.fetch_add(1);
    // Locked outline points may not stay selected, so the point selection is emptied rather than
    // sifted. Unlocking empties it too.
    app.viewSurfaces.selectedSurfacePoints.clear();
    app.shared.setStatus(locked ? "Surface boundary points locked" : "Surface boundary points unlocked");
}

void SurfacesPanel::setSmoothPasses(int passes)
{
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selectedSurfaces())
            if (validSurface(app.shared.surfaces, i)) {
                Surface3d& s = app.shared.surfaces[std::size_t(i)];
                // Held to the slider's range whatever the caller passes: 12 is stored as 8 and -1
                // as 0.
                s.heightSmoothPasses = std::clamp(passes, 0, 8);
                // The pass count has to be stored first, since smooth() takes no argument and
                // works from the surface's own fields.
                s.smooth();
            }
    }
    app.shared.surfacesRevision.fetch_add(1);
}

// Finds the one selected surface point and keeps the Custom height field in step with it. Returns
// false, with shift and z at 0, unless exactly one point is selected. If its surface or vertex no
// longer exists, both numbers also stay 0 but the result is true, which is why setCustomHeight
// checks the indices again.
bool SurfacesPanel::customHeightPoint(SurfacePointRef& point, double& shift, double& z)
{
    const std::vector<SurfacePointRef>& points = app.viewSurfaces.selectedSurfacePoints;
    shift = z = 0.0;
    if (points.size() != 1) {
        // Forgetting the key makes the next single selection load its height afresh, even when it
        // is the same point as before.
        customHeightKey = {-1, -1};
        return false;
    }
    point = points.front();
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        if (validSurface(app.shared.surfaces, point.surface)) {
            const Surface3d& s = app.shared.surfaces[std::size_t(point.surface)];
            if (point.vertex >= 0 && std::size_t(point.vertex) < s.vertices.size()) {
                shift = s.contourDatumShift;
                z = s.vertices[std::size_t(point.vertex)].z;
            }
        }
    }
    // The card calls this every frame, so the field is loaded only when the point differs from the
    // last one. Loading it each time would overwrite what the user is typing.
    if (!(point == customHeightKey)) {
        // The field shows the height in the contour datum, not the stored one: a shift of 100 and
        // a vertex at z 2.5 give 102.5.
        customHeight = float(shift + z);
        customHeightKey = point;
    }
    return true;
}

bool SurfacesPanel::setCustomHeight()
{
    SurfacePointRef point;
    double shift = 0.0, z = 0.0;
    if (!customHeightPoint(point, shift, z)) return false;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        std::vector<Surface3d>& surfaces = app.shared.surfaces;
        // The mutex was released after customHeightPoint, so the surface or vertex may have gone
        // in between. The indices are tested again under this lock before z is read.
        if (!validSurface(surfaces, point.surface) || point.vertex < 0 ||
            std::size_t(point.vertex) >= surfaces[std::size_t(point.surface)].vertices.size())
            return false;
        z = surfaces[std::size_t(point.surface)].vertices[std::size_t(point.vertex)].z;
        // All selected surfaces get the same shift, worked out from the one picked point. With 50
        // typed and the point at z 12 the shift is 38, so a vertex at z 15 on another selected
        // surface reads 53. No vertex is moved.
        for (int i : selectedSurfaces())
            if (validSurface(surfaces, i)) surfaces[std::size_t(i)].contourDatumShift = double(customHeight) - z;
    }
    app.shared.surfacesRevision.fetch_add(1);
    char text[128];
    std::snprintf(text, sizeof text, app.shared.lengthText()("Contours now read this point as %.6f m").c_str(),
                  double(customHeight));
    app.shared.setStatus(text);
    return true;
}

void SurfacesPanel::clearDatumShift()
{
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selectedSurfaces())
            if (validSurface(app.shared.surfaces, i)) app.shared.surfaces[std::size_t(i)].contourDatumShift = 0.0;
    }
    app.shared.surfacesRevision.fetch_add(1);
    // With the key forgotten, customHeightPoint reloads the field on the next frame and shows the
    // plain z without the removed shift.
    customHeightKey = {-1, -1};
}

bool SurfacesPanel::applySnapDistance(float distance)
{
    // The complete list is copied before the first change, since the undo step needs the state
    // from before. The copy is simply dropped when nothing was re-meshed.
    std::vector<Surface3d> before = snapshotSurfaces(app.shared).surfaces;
    int remeshed = 0;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selectedSurfaces()) {
            if (!validSurface(app.shared.surfaces, i)) continue;
            Surface3d& s = app.shared.surfaces[std::size_t(i)];
            s.snapDistance = std::max(double(distance), 0.0);
            // A surface without break lines just stores the distance, as there is no line for its
            // points to snap to. Only successful meshes are counted.
            if (!s.breakLines.empty() && remeshSurface(s)) ++remeshed;
        }
    }
    if (remeshed == 0) return false;
    app.shared.surfacesRevision.fetch_add(1);
    // A new mesh may number its vertices differently, so the selected surface and vertex pairs
    // could now name other points.
    app.viewSurfaces.selectedSurfacePoints.clear();
    recordSurfacesUndo(app.shared, app.document.history, std::move(before));
    return true;
}

bool SurfacesPanel::clearBreakLines()
{
    std::vector<Surface3d> before = snapshotSurfaces(app.shared).surfaces;
    int remeshed = 0;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (int i : selectedSurfaces()) {
            if (!validSurface(app.shared.surfaces, i)) continue;
            Surface3d& s = app.shared.surfaces[std::size_t(i)];
            if (s.breakLines.empty()) continue;
            // This copy still holds the break lines. The one remeshSurface makes comes after the
            // clear, so on its own it would bring the old mesh back without its lines.
            const Surface3d kept = s;
            s.breakLines.clear();
            if (remeshSurface(s)) ++remeshed;
            else s = kept;
        }
    }
    if (remeshed == 0) return false;
    app.shared.surfacesRevision.fetch_add(1);
    recordSurfacesUndo(app.shared, app.document.history, std::move(before));
    app.viewSurfaces.selectedSurfacePoints.clear();
    app.shared.setStatus("Break lines cleared -- surface re-meshed");
    return true;
}

// Draws the card from values copied under short locks. The setters it calls lock surfacesMutex
// themselves, so no lock may be held while a widget can call one. With no surface selected it
// stops after the smooth edit switch and the hints.
void SurfacesPanel::drawSculptCard()
{
    const LengthText lengths = app.shared.lengthText();
    // A reference into the view tool service, so the checkbox switches the tool itself with no
    // step to apply it.
    bool& smoothEdit = app.viewToolService->smoothEditSwitch();
    const std::vector<int> selected = selectedSurfaces();
    ImGui::Checkbox("Smooth edit", &smoothEdit);
    if (smoothEdit) {
        ImGui::SameLine();
        surfaces_ui::line("%s", app.shared.lengthText().format("r = %.2f m", double(app.viewToolService->sculptBrushRadius())).c_str());
    }
    surfaces_ui::helpAfter("Moving a surface point drags its neighbours with a smooth falloff to nothing at the radius; "
                           "Ctrl and the wheel set the radius; pinned outline points stay.");
    if (smoothEdit && selected.empty()) ImGui::TextDisabled("Select a 3D surface to sculpt it.");
    if (selected.empty()) {
        ImGui::TextDisabled("Select a 3D surface to edit its break lines.");
        return;
    }
    ImGui::Separator();
    ImGui::TextDisabled("3D surface");

    bool locked = false;
    int passes = 0;
    std::size_t breaks = 0;
    float snap = 0.0f;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        const std::vector<Surface3d>& surfaces = app.shared.surfaces;
        // The controls show the values of the first selected surface, yet a change is written to
        // all the selected ones. The break line count further down is the sum over the selection
        // instead.
        if (validSurface(surfaces, selected.front())) {
            const Surface3d& first = surfaces[std::size_t(selected.front())];
            locked = first.boundaryLocked;
            passes = first.heightSmoothPasses;
            snap = float(first.snapDistance);
        }
        for (int i : selected)
            if (validSurface(surfaces, i)) breaks += surfaces[std::size_t(i)].breakLines.size();
    }
    if (ImGui::Checkbox("Lock boundary points", &locked)) setBoundaryLocked(locked);
    surfaces_ui::helpAfter("Pinned outline points cannot be selected or grabbed and a smooth edit does not drag them; "
                           "they are drawn as small grey dots.");
    if (ui::sliderIntScrub("Smooth samples", &passes, 0, 8, "%d")) setSmoothPasses(passes);
    surfaces_ui::helpAfter("Each pass averages a point's height along the plane normal toward its mesh neighbours; "
                           "positions in the plane and the outline stay; lowering the value brings the detail back.");

    ImGui::Separator();
    SurfacePointRef point;
    double shift = 0.0, z = 0.0;
    const bool one = customHeightPoint(point, shift, z);
    ImGui::BeginDisabled(!one);
    ui::propDragFloat("Custom height", &customHeight, 0.05f, -100000.0f, 100000.0f, lengths("%.2f m").c_str());
    if (ui::accentButton("Set custom height", surfaces_ui::kTeal, ImVec2(ui::helpMarkerReserve(), 0))) setCustomHeight();
    ImGui::EndDisabled();
    surfaces_ui::helpAfter("The geometry does not move; contour levels, their labels and \"Start at Z\" are read in "
                           "this datum, for every selected surface.");
    if (!one) ImGui::TextDisabled("Select exactly ONE surface point to set it.");
    // A shift this close to zero counts as none, which hides the row and its Clear button.
    if (one && std::fabs(shift) > 1e-9) {
        surfaces_ui::line("%s", app.shared.lengthText().format("Datum shift: %+.2f m", shift).c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear##czo")) clearDatumShift();
    }

    ImGui::Separator();
    std::size_t lines = 0;
    {
        std::lock_guard lock(app.shared.editMutex);
        lines = app.shared.selectedLines.size();
    }
    char label[96];
    std::snprintf(label, sizeof label, "Set break lines (%zu)##setbreak", lines);
    ImGui::BeginDisabled(lines == 0);
    if (ui::accentButton(label, surfaces_ui::kTeal, ImVec2(ui::helpMarkerReserve(), 0))) {
        std::string message;
        const std::size_t n = remeshWithBreakLines(app.shared, app.document.history, selected, remeshSpacing(), &message);
        // The count is of lines added. When it is zero, the message filled in by the call gives
        // the reason for the status line.
        if (n >= 1) app.shared.setStatus(std::to_string(n) + " break line(s) added -- surface re-meshed");
        else app.shared.setStatus("Break lines: " + message);
    }
    ImGui::EndDisabled();
    ui::disabledTooltip("Select the drawing lines to add as break lines first.");
    surfaces_ui::helpAfter("Points are sampled along each selected line at the surface's grid spacing (ends included), "
                           "added to the surface, and the mesh follows the lines exactly; moving or deleting such a line "
                           "updates the surface.");

    // The snap distance only re-meshes once the field is let go.
    float shown = snapDragging ? snapDragValue : snap;
    if (ui::propDragFloat("Snap points within##breaksnap", &shown, 0.01f, 0.0f, 50.0f, lengths("%.2f m").c_str())) {
        // The value is held here during the drag. The surface still carries the old distance, so
        // reading it back each frame would make the field jump to where it started.
        snapDragValue = std::max(shown, 0.0f);
        snapDragging = true;
    }
    // IsItemActive asks about the item drawn last, so this test has to follow the drag field
    // directly. The flag is cleared before applying, so one drag causes one re-mesh.
    if (snapDragging && !ImGui::IsItemActive()) {
        snapDragging = false;
        applySnapDistance(snapDragValue);
    }
    surfaces_ui::helpAfter("Surface points within this distance, measured in plan in the surface's own plane, move onto "
                           "the line; 0 leaves every point; lowering the value releases them again.");
    if (snapDragging) ImGui::TextDisabled("Release to re-mesh.");
    if (breaks > 0) {
        surfaces_ui::line("Break lines on this surface: %zu", breaks);
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear##breaks")) clearBreakLines();
    }
}

}  // namespace zelt
