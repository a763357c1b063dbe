// The polyline and spline vertices of the view's menu: the vertex under the cursor with "Remove this Point", and
// "Add Point here" on the curve under the cursor.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "app/view/tools/object_tools.h"
#include "model/surface_lines.h"
#include "scene/polygon.h"
#include "scene/undo_stack.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {

// Returns the id of the polyline or spline vertex nearest the cursor, or 0 when none is in reach,
// and puts the curve it belongs to in entity if that is given. On a miss entity is set to 0 too.
std::uint32_t ViewObjectTools::pickPolylineVertex(const ImVec2& at, std::uint32_t* entity)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return 0;
    double radius = uiScaledPx(14.0f, ImGui::GetCurrentContext() ? ImGui::GetIO().FontGlobalScale : 1.0f);
    std::uint32_t best = 0, owner = 0;
    // Held over the whole scan, because d refers to the shared drawing itself and not to a copy.
    std::lock_guard lock(app.shared.stateMutex);
    const draw::Drawing& d = app.shared.drawing;
    for (const draw::Entity& e : d.entities) {
        if (e.k != draw::KindPolyline && e.k != draw::KindSpline) continue;
        if (e.ob != 0 && e.ob != d.openObject) continue;
        for (std::uint32_t id : e.pts) {
            const draw::DrawPoint* p = d.findPoint(id);
            ImVec2 s;
            // A vertex whose point is missing or that does not project to the screen cannot be
            // picked.
            if (!p || !worldToImVec2(view, p->p, s)) continue;
            const double distance = std::hypot(double(s.x - at.x), double(s.y - at.y));
            // The radius shrinks to each hit, so the nearest wins: at 10, 6 and 8 pixels the
            // second is kept and the third fails. The strict comparison lets the earlier entity
            // keep a vertex that two curves share.
            if (distance < radius) {
                radius = distance;
                best = id;
                owner = e.id;
            }
        }
    }
    if (entity) *entity = owner;
    return best;
}

// Removes the vertex under the cursor and leaves its curve selected. The status and the undo
// record are written only after the edit succeeded; no vertex in reach returns false without a
// message.
bool ViewObjectTools::removePolylinePoint(const ImVec2& at)
{
    std::uint32_t entity = 0;
    const std::uint32_t point = pickPolylineVertex(at, &entity);
    if (point == 0) return false;
    VrShared& s = app.shared;
    // Has to be taken before editDrawing, as it is the state the undo record goes back to.
    const std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    const bool removed = s.editDrawing([&](draw::Drawing& d) { return d.removeVertex(entity, point); });
    if (!removed) {
        s.setStatus("It keeps too few Points to lose one");
        return false;
    }
    {
        // editMutex first, then stateMutex, the same order as in the other edits here; taking them
        // the other way round in one place could deadlock. The block frees both before the undo is
        // recorded.
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        s.selectEntities({entity});
    }
    std::vector<std::uint32_t>& points = app.commands.cadView.selectedPointIds();
    // The removed id must leave the selected points, or later commands would still be given a
    // vertex the curve no longer has.
    points.erase(std::remove(points.begin(), points.end(), point), points.end());
    s.editCounter.fetch_add(1);
    recordDrawingUndo(s, app.document.history, before);
    s.setStatus("Point removed");
    return true;
}

}  // namespace zelt

namespace zelt {
// Picks whatever entity is under the cursor and accepts it only if it is a polyline or spline.
// Another kind gives 0, with no search for a curve behind it. onCurve and segment are written only
// on success.
std::uint32_t ViewObjectTools::curveUnderCursor(const ImVec2& at, glm::dvec3* onCurve, std::size_t* segment)
{
    AppCadView& view = app.commands.cadView;
    std::uint32_t id = 0;
    glm::dvec3 q(0.0);
    std::size_t k = 0;
    if (!view.hasCamera() || !view.pickEntityPoint(toScreenPoint(at), id, q, &k)) return 0;
    {
        // Taken after the pick, so the drawing may have changed in between; that is why the entity
        // is looked up again and may be null.
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Entity* e = app.shared.drawing.findEntity(id);
        if (!e || (e->k != draw::KindPolyline && e->k != draw::KindSpline)) return 0;
    }
    if (onCurve) *onCurve = q;
    if (segment) *segment = k;
    return id;
}

bool ViewObjectTools::addPolylinePoint(const ImVec2& at)
{
    AppCadView& view = app.commands.cadView;
    double t = 0.0;
    // With nothing under the cursor this returns quietly. An entity of the wrong kind passes here
    // and gets the status message further down.
    if (!view.hasCamera() || view.pickLine(toScreenPoint(at), t) < 0) return false;
    glm::dvec3 q(0.0);
    std::size_t k = 0;
    const std::uint32_t entity = curveUnderCursor(at, &q, &k);
    VrShared& s = app.shared;
    std::uint32_t added = 0;
    const std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    if (entity != 0)
        s.editDrawing([&](draw::Drawing& d) {
            // insertVertex gives the new point's id, or 0 when it added none, and the edit reports
            // success by the same test.
            added = d.insertVertex(entity, k, q);
            return added != 0;
        });
    if (added == 0) {
        s.setStatus("Add Point works on a polyline or a spline");
        return false;
    }
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        s.selectEntities({entity});
    }
    // Replaces the whole point selection, so the G that the status line offers moves just the new
    // point.
    view.selectedPointIds() = {added};
    s.editCounter.fetch_add(1);
    recordDrawingUndo(s, app.document.history, before);
    s.setStatus("Point added -- G moves it, Properties edits it");
    return true;
}

}  // namespace zelt

namespace zelt {

// Inserts p into each face that has the edge a-b, in either direction, and returns how many faces
// changed. Both ends must match, so a face edge that only overlaps a-b is left alone.
std::size_t splitFaceEdgesAt(VrShared& shared, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& p)
{
    // Compares squared lengths, so 1e-6 stands for a distance of 0.001.
    auto meet = [](const glm::dvec3& u, const glm::dvec3& v) { return glm::dot(u - v, u - v) <= 1e-6; };
    std::size_t changed = 0;
    {
        std::lock_guard lock(shared.facesMutex);
        for (Face& f : shared.faces) {
            const std::size_t n = f.vertices.size();
            for (std::size_t i = 0; i < n; ++i) {
                // The modulo closes the outline: with 4 corners, i = 3 pairs corner 3 with corner
                // 0, and p is then inserted at the end.
                const glm::dvec3 &u = f.vertices[i], &v = f.vertices[(i + 1) % n];
                if (!((meet(u, a) && meet(v, b)) || (meet(u, b) && meet(v, a)))) continue;
                f.vertices.insert(f.vertices.begin() + std::ptrdiff_t(i + 1), p);
                // One id per corner would no longer line up after the insertion, so the list is
                // emptied. The break below is needed too: the insertion invalidates u and v and
                // makes n stale.
                f.cornerPointIds.clear();
                f.normal = newellNormal(f.vertices);
                ++changed;
                break;
            }
        }
    }
    if (changed > 0) shared.facesRevision.fetch_add(1);
    return changed;
}

// Cuts the entity under the cursor in two and carries a straight cut on into the faces and surface
// break lines along that span. The pieces end up selected, and one undo record covers it all.
bool ViewObjectTools::splitPolylineAt(const ImVec2& at)
{
    AppCadView& view = app.commands.cadView;
    VrShared& s = app.shared;
    std::uint32_t entity = 0;
    glm::dvec3 q(0.0), a(0.0), b(0.0);
    std::size_t k = 0;  // the span of a polyline or spline; 0 for other kinds
    if (!view.hasCamera() || !view.pickEntityPoint(toScreenPoint(at), entity, q, &k, &a, &b)) return false;
    // The drawing, the faces and the surfaces are all copied before the first edit, since each may
    // change below.
    const std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(s.facesMutex);
        facesBefore = s.faces;
    }
    const SurfaceSnapshot surfacesBefore = snapshotSurfaces(s);
    bool straight = false;
    std::vector<std::uint32_t> pieces;
    const bool cut = s.editDrawing([&](draw::Drawing& d) {
        const draw::Entity* e = d.findEntity(entity);
        if (!e) return false;
        // Read before the split, because splitting may add entities and move the storage that e
        // points into.
        straight = e->k == draw::KindLine || e->k == draw::KindPolyline;
        const std::size_t count = d.entities.size();
        if (d.splitEntityAt(entity, q, k) == 0) return false;
        if (d.findEntity(entity)) pieces.push_back(entity);
        // Entities past the old count are the ones the split appended: with 7 before and 8 after,
        // index 7 is collected. The original is listed first if its id still exists.
        for (std::size_t i = count; i < d.entities.size(); ++i) pieces.push_back(d.entities[i].id);
        return true;
    });
    if (!cut) {
        s.setStatus("Nothing to split there (at an end already?)");
        return false;
    }
    // Only a straight span coincides with the face edge or break line from a to b, so a cut
    // through a curve leaves those alone.
    if (straight) {
        splitFaceEdgesAt(s, a, b, q);
        splitSurfaceBreakLine(s, a, b, q, std::max(app.viewSurfaces.settings.spacing, 0.01f));
    }
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        s.selectEntities(pieces);
    }
    s.editCounter.fetch_add(1);
    // Compared after the break line split, so the surfaces join the undo record only if they
    // really changed.
    const bool surfacesMoved = s.surfacesRevision.load() != surfacesBefore.revision;
    recordDrawingUndoWithFaces(s, app.document.history, before, std::move(facesBefore), surfacesMoved ? &surfacesBefore : nullptr);
    s.setStatus("Split there");
    return true;
}

}  // namespace zelt
