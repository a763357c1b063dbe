// Delete over the view: the selected drawing lines and points go, together with the faces that had an edge
// along a deleted line and the surfaces' copies of those lines, in one undo step. A selected point that is a
// vertex of a polyline or spline long enough to lose one leaves only that vertex; any other entity using it goes.
#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/drafting/command_host.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools/object_tools.h"
#include "scene/vr_shared.h"
#include "app/view/shell.h"
#include "model/surface_lines.h"
#include "scene/undo_stack.h"

namespace zelt {

namespace {

constexpr double kFaceEdgeMatch = 0.001;

// Drops the point from the entities that use it: a polyline or spline keeping enough points loses the vertex,
// any other entity is deleted. True when the drawing changed.
bool deletePointFromEntities(draw::Drawing& d, std::uint32_t point)
{
    draw::DrawPoint* p = d.findPoint(point);
    if (!p) return false;
    p->f &= std::uint8_t(~draw::kPointStandalone);
    std::vector<std::uint32_t> gone;
    for (std::uint32_t id : d.entitiesUsingPoint(point)) {
        draw::Entity* e = d.findEntity(id);
        if (!e) continue;
        const bool vertexList = e->k == draw::KindPolyline || e->k == draw::KindSpline;
        const std::size_t least = e->isClosed() ? 3 : 2;
        if (vertexList && e->pts.size() > least) {
            e->pts.erase(std::remove(e->pts.begin(), e->pts.end(), point), e->pts.end());
            if (e->pts.size() >= least) continue;
        }
        gone.push_back(id);
    }
    if (!gone.empty()) d.removeEntities(gone);
    return true;
}

}  // namespace

bool ViewShell::deleteSelection()
{
    VrShared& s = app_.shared;
    AppCadView& view = app_.commands.cadView;
    const std::string refusal = view.deleteRefusal();
    if (!refusal.empty()) {
        s.setStatus(refusal);
        return false;
    }
    const std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    std::vector<SurfaceSegment> segments;
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        for (std::int32_t i : s.selectedLines)
            if (i >= 0 && std::size_t(i) < s.lines.size()) segments.push_back({s.lines[std::size_t(i)].a, s.lines[std::size_t(i)].b});
    }
    std::vector<Face> facesBefore;
    bool facesChanged = false;
    {
        std::lock_guard lock(s.facesMutex);
        facesBefore = s.faces;
        if (!segments.empty()) facesChanged = removeFacesOnLines(s.faces, segments, kFaceEdgeMatch) > 0;
    }
    if (facesChanged) s.facesRevision.fetch_add(1);
    const SurfaceSnapshot surfacesBefore = snapshotSurfaces(s);
    if (!segments.empty()) surfacesForgetLines(s, segments, std::max(app_.viewSurfaces.settings.spacing, 0.01f));
    const bool surfacesChanged = s.surfacesRevision.load() != surfacesBefore.revision;

    const std::vector<std::uint32_t> points = view.selectedPointIds();
    const bool changed = s.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>& entities) {
        bool any = false;
        if (!entities.empty()) {
            d.removeEntities(entities);
            any = true;
        }
        for (std::uint32_t id : points) any = deletePointFromEntities(d, id) || any;
        if (any) d.dropUnusedPoints();
        return any;
    });
    view.selectedPointIds().clear();
    if (!changed && !facesChanged && !surfacesChanged) return false;
    app_.viewObjects.selectedFaces.clear();
    if (facesChanged || surfacesChanged)
        recordDrawingUndoWithFaces(s, history, before, std::move(facesBefore), surfacesChanged ? &surfacesBefore : nullptr);
    else
        recordDrawingUndo(s, history, before);
    return true;
}

}  // namespace zelt
