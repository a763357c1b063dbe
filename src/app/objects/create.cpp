// Create object: everything selected in the 3D view (lines and curves, Points, objects, faces, 3D surfaces and
// the selected dimension) is grouped into one new object in one edit transaction, and the object is selected.
#include <algorithm>
#include <unordered_map>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/common/view_tool_service.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cad/cad_view.h"
#include "scene/vr_shared.h"
#include "app/objects/edits.h"
#include "scene/object_frame.h"
#include "scene/placement_delta.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// A copy of one selected face, so the edit transaction can work on it without holding facesMutex.
struct SelectedFace {
    int index = -1;
    std::vector<std::uint32_t> ids;
    std::vector<glm::dvec3> corners;
    // True when each corner has its own point id. A face with no corners passes too, so callers
    // also check for at least three corners.
    bool tied() const { return ids.size() == corners.size(); }
};

// Starts inside out, so the first point added sets both ends, and lo above hi means nothing was
// added.
struct Box {
    glm::dvec3 lo{1e300}, hi{-1e300};
    // widen pushes the box out on all three axes: a circle centred at (5,5,0) with radius 2 gives
    // (3,3,-2) to (7,7,2).
    void add(const glm::dvec3& p, double widen = 0.0)
    {
        lo = glm::min(lo, p - glm::dvec3(widen));
        hi = glm::max(hi, p + glm::dvec3(widen));
    }
    bool empty() const { return lo.x > hi.x; }
};

// Mode 1 is the centre at the lowest height, mode 2 the lowest corner, and any other mode the
// centre. For a box from (1,1,1) to (5,3,7) these are (3,2,1), (1,1,1) and (3,2,4).
glm::dvec3 pivotOf(const Box& box, int mode)
{
    glm::dvec3 pivot = (box.lo + box.hi) * 0.5;
    if (mode == 1) pivot.z = box.lo.z;
    if (mode == 2) pivot = box.lo;
    return pivot;
}

}  // namespace

// Copies the faces, surfaces and dimensions for undo, groups the geometry in one transaction, and
// then ties the faces, surfaces and dimension to the new object. Those last steps need its id, so
// they run only once the transaction has succeeded. On failure, message says why.
bool ObjectEdits::createObject(const std::string& name, int pivotMode, std::string& message)
{
    VrShared& s = app.shared;
    CadView& view = *app.commandService->commandView();
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(s.facesMutex);
        facesBefore = s.faces;
    }
    SurfaceSnapshot surfacesBefore = snapshotSurfaces(s);
    std::vector<Dimension> dimensionsBefore = s.copyDimensions();
    const std::vector<std::uint32_t> objects = selectedObjects();
    std::vector<SelectedFace> faces;
    {
        std::lock_guard lock(s.facesMutex);
        for (std::int32_t i : app.objectToolService->faceSelection()) {
            SelectedFace f;
            f.index = i;
            // An index outside the list still gets an entry, but an empty one, which the corner
            // checks below pass over.
            if (i >= 0 && std::size_t(i) < s.faces.size()) {
                const draw::PointIds& ids = s.faces[std::size_t(i)].cornerPointIds;
                f.ids.assign(ids.begin(), ids.end());
                f.corners = s.faces[std::size_t(i)].vertices;
            }
            faces.push_back(std::move(f));
        }
    }
    const std::vector<std::uint32_t> points = view.selectedPointIds();

    std::uint32_t made = 0;
    std::string error;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> split;
    std::shared_ptr<const draw::Drawing> before;
    s.editDrawing(
        [&](draw::Drawing& d, const std::vector<std::uint32_t>& selected) {
            Box box;
            std::vector<std::uint32_t> loose, facePoints;
            for (std::uint32_t id : selected) {
                const draw::Entity* e = d.findEntity(id);
                if (!e) continue;
                // Only entities of the open object are handed over as loose; the others still
                // count towards the box and so the pivot.
                if (e->ob == d.openObject) loose.push_back(id);
                for (std::uint32_t p : e->pts)
                    if (const draw::DrawPoint* point = d.findPoint(p))
                        box.add(point->p, e->k == draw::KindCircle ? e->r : 0.0);
            }
            std::vector<std::uint32_t> loosePoints;
            for (std::uint32_t id : points)
                if (const draw::DrawPoint* p = d.findPoint(id)) {
                    box.add(p->p);
                    if (p->ob == d.openObject) loosePoints.push_back(id);
                }
            for (const SelectedFace& f : faces) {
                if (f.corners.size() < 3) continue;
                for (const glm::dvec3& c : f.corners) box.add(c);
                // Faces lacking corner points cannot be grouped by id yet; they get their points
                // after the object exists.
                if (f.tied()) facePoints.insert(facePoints.end(), f.ids.begin(), f.ids.end());
            }
            for (std::uint32_t o : objects) {
                glm::dvec3 lo, hi;
                if (d.objectBounds(o, lo, hi)) {
                    box.add(lo);
                    box.add(hi);
                }
            }
            // Surfaces and dimensions add nothing to the box, so a selection of only those ends
            // here too.
            if (box.empty()) {
                error = "select lines, curves, Points, faces or objects first";
                return false;
            }
            made = d.createObject(loose, loosePoints, name.c_str(), pivotOf(box, pivotMode), &error, objects,
                                  facePoints, &split);
            if (!made) return false;
            // Faces without corner points get them now that the grouping stands, inside the new object.
            const draw::Object* object = d.findObject(made);
            const draw::Object frame = object ? *object : draw::Object{};
            for (SelectedFace& f : faces) {
                if (f.corners.size() < 3 || f.tied()) continue;
                f.ids.clear();
                for (const glm::dvec3& c : f.corners) {
                    // The point is made at the corner's position, then given to the object and
                    // converted to its frame. Every corner gets a new point, so two such faces
                    // meeting at a corner do not share one.
                    const std::uint32_t id = d.createPoint(c, "0", nullptr, draw::kPointColourByLayer | draw::kPointKeep);
                    if (draw::DrawPoint* p = d.findPoint(id)) {
                        p->ob = made;
                        draw::pointToLocal(frame, *p);
                    }
                    f.ids.push_back(id);
                }
            }
            return true;
        },
        &before);
    if (!made) {
        message = "Create object: " + error;
        return false;
    }
    glm::dvec3 pivot(0.0);
    {
        std::lock_guard lock(s.stateMutex);
        if (const draw::Object* o = s.drawing.findObject(made)) pivot = o->pv;
    }
    // Maps a point's old id to the one that takes its place in the new object. With a pair (12,
    // 40), a face corner on point 12 is moved to 40 below; ids without a pair stay.
    std::unordered_map<std::uint32_t, std::uint32_t> splitMap(split.begin(), split.end());
    {
        std::lock_guard lock(s.facesMutex);
        for (const SelectedFace& f : faces) {
            // The range is checked again because the lock was released since the faces were
            // copied.
            if (f.index < 0 || std::size_t(f.index) >= s.faces.size() || f.ids.empty()) continue;
            Face& face = s.faces[std::size_t(f.index)];
            face.cornerPointIds = f.ids;
            for (std::uint32_t& id : face.cornerPointIds)
                if (const auto it = splitMap.find(id); it != splitMap.end()) id = it->second;
            face.objectId = made;
        }
    }
    s.facesRevision.fetch_add(1);
    // Attached surfaces and the dimension start from the new object's placement: its pivot, unturned, scale 1.
    const std::array<double, 9> placement = placementToArray({pivot, glm::dvec3(0.0), glm::dvec3(1.0)});
    const std::vector<int> surfaces = app.document.surfaceSelection;
    if (!surfaces.empty()) {
        {
            std::lock_guard lock(s.surfacesMutex);
            for (int i : surfaces)
                if (i >= 0 && std::size_t(i) < s.surfaces.size()) {
                    s.surfaces[std::size_t(i)].sourceObject = made;
                    s.surfaces[std::size_t(i)].sourcePlacement = placement;
                }
        }
        // This is also what the comparison with surfacesBefore.revision further down sees, so the
        // surface snapshot joins the undo step.
        s.surfacesRevision.fetch_add(1);
    }
    bool dimensionJoined = false;
    {
        std::lock_guard lock(s.dimensionsMutex);
        const int dim = view.selectedDimension;
        if (dim >= 0 && std::size_t(dim) < s.dimensions.size()) {
            s.dimensions[std::size_t(dim)].object = std::int32_t(made);
            s.dimensions[std::size_t(dim)].placement = placement;
            ++s.dimensionRevision;
            dimensionJoined = true;
        }
    }
    // Recorded after the dimensions lock is released, and only if a dimension really joined.
    if (dimensionJoined) recordDimensionUndo(s, app.document.history, std::move(dimensionsBefore));
    const bool surfacesChanged = s.surfacesRevision.load() != surfacesBefore.revision;
    recordDrawingUndoWithFaces(s, app.document.history, before, std::move(facesBefore),
                               surfacesChanged ? &surfacesBefore : nullptr);

    // These selections are cleared before the object is selected, so its parts do not stay
    // selected beside it.
    app.objectToolService->faceSelection().clear();
    app.document.surfaceSelection.clear();
    selectObject(made);
    std::string madeName;
    {
        std::lock_guard lock(s.stateMutex);
        if (const draw::Object* o = s.drawing.findObject(made)) madeName = o->nm;
    }
    message = "Object '" + madeName + "' made -- it is listed under its layer in the Layers panel";
    // Mode 3 has already made a complete object with its pivot at the centre, so abandoning the
    // pick leaves a usable result.
    if (pivotMode == 3) {
        startPivotPick(made);
        app.viewToolService->drawModeOff();
        message = "Object '" + madeName + "' made -- now click where its pivot goes (snaps work; Esc keeps it at the centre)";
    }
    return true;
}

}  // namespace zelt
