/*
 * Applies property changes to the drawing, dimensions, surfaces and faces, and records the ones
 * that take effect for undo. Most setters only wrap a small lambda and pass it to a runner, which
 * copies the old state, makes the change and then records the step. For the drawing, a lambda that
 * returns false means nothing changed, and no step is recorded. Dimensions, surfaces and faces are
 * found by index, so their runners first compare the live item with the copy the user was shown
 * and leave it alone if it differs. Layer locks are checked before the change, in the runner or in
 * the setter, for the edits they apply to.
 */
#include "ui/property_edits.h"

#include "cad/cad_edit_ops.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_set>

namespace zelt::ui {
namespace {

// Each caller here asks for the names while holding none of the mutexes this code takes, and then
// works from the returned copy.
std::unordered_set<std::string> lockedLayerNames(VrShared& shared)
{
    std::unordered_set<std::string> names;
    for (const LayerInfo& l : shared.copyLayers())
        if (l.locked) names.insert(l.name);
    return names;
}

// The first locked layer an existing target lies on, else empty.
std::string lockedLayerOfTargets(VrShared& shared, const EditTargets& targets)
{
    // The names are copied out as strings because pointers into the drawing must not be used once
    // stateMutex is released.
    std::vector<std::string> layers;
    {
        std::lock_guard lock(shared.stateMutex);
        const draw::Drawing& d = shared.drawing;
        for (std::uint32_t id : targets.entities)
            if (const draw::Entity* e = d.findEntity(id)) layers.emplace_back(e->li);
        for (std::uint32_t id : targets.points)
            if (const draw::DrawPoint* p = d.findPoint(id)) layers.emplace_back(p->li);
    }
    // Ids that no longer exist add no name, so they cannot cause a refusal; the edit itself has to
    // notice that they are gone.
    if (layers.empty()) return {};
    const std::unordered_set<std::string> locked = lockedLayerNames(shared);
    for (const std::string& name : layers)
        if (locked.count(name)) return name;
    return {};
}

// An exact comparison without tolerance: the smallest shift counts as a move.
bool samePosition(const glm::dvec3& a, const glm::dvec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }


// Runs fn on one entity as a property edit. A missing entity, or fn returning false, makes the
// whole edit false, so no undo step is recorded.
template <class Fn>
bool editEntity(const PropertyEditContext& ctx, std::uint32_t entityId, Fn&& fn)
{
    return propertyEdit(ctx, {{entityId}, {}}, [entityId, &fn](draw::Drawing& d) {
        draw::Entity* e = d.findEntity(entityId);
        if (!e) return false;
        return bool(fn(d, *e));
    });
}

// Unlike editEntity this ignores what fn returns: once the point exists the edit counts as done,
// even if the new value equals the old one.
template <class Fn>
bool editPoint(const PropertyEditContext& ctx, std::uint32_t pointId, Fn&& fn)
{
    return propertyEdit(ctx, {{}, {pointId}}, [pointId, &fn](draw::Drawing& d) {
        draw::DrawPoint* p = d.findPoint(pointId);
        if (!p) return false;
        fn(*p);
        return true;
    });
}

// Every point of the entity goes through `move`; true when at least one exists.
template <class Fn>
bool movePointsOf(draw::Drawing& d, const draw::Entity& e, Fn&& move)
{
    // An entity may list a point twice, for instance as its first and last. Without this set a
    // move by 1 would shift such a point by 2.
    std::unordered_set<std::uint32_t> seen;
    bool any = false;
    for (std::uint32_t id : e.pts)
        if (seen.insert(id).second)
            if (draw::DrawPoint* p = d.findPoint(id)) {
                p->p = move(p->p);
                any = true;
            }
    return any;
}

// The object and every object inside it (its parent chain reaches the object within 64 steps).
std::unordered_set<std::uint32_t> objectSet(const draw::Drawing& d, std::uint32_t objectId)
{
    // Walks up from every object through its parents until it meets objectId or runs out at 0.
    // With 7 inside 5 inside 3 and objectId 3, object 7 tries 7, 5, 3 and joins the set; 3 itself
    // matches at once. The step limit ends the walk if parents form a loop. Id 0 never enters the
    // set, so items that belong to no object are never caught by it.
    std::unordered_set<std::uint32_t> set;
    for (const draw::Object& o : d.objects) {
        std::uint32_t at = o.id;
        for (int step = 0; step <= 64 && at != 0; ++step) {
            if (at == objectId) {
                set.insert(o.id);
                break;
            }
            const draw::Object* up = d.findObject(at);
            at = up ? up->pa : 0;
        }
    }
    return set;
}

}  // namespace

// Tells whether the dimension at an index is still the one the panel showed. The name is compared
// over its whole array, so bytes after the terminator count too.
bool sameDimension(const Dimension& a, const Dimension& b)
{
    return a.serial == b.serial && a.kind == b.kind && samePosition(a.a, b.a) && samePosition(a.b, b.b) &&
           samePosition(a.c, b.c) && samePosition(a.off, b.off) && std::memcmp(a.name, b.name, sizeof a.name) == 0 &&
           a.refs == b.refs && a.flags == b.flags;
}

// Empty means either that the layer is not locked or that the object is gone; the edit that
// follows must handle the second case by returning false.
std::string lockedLayerOfObject(VrShared& shared, std::uint32_t objectId)
{
    std::string layer;
    {
        std::lock_guard lock(shared.stateMutex);
        const draw::Object* o = shared.drawing.findObject(objectId);
        if (!o) return {};
        layer = o->li;
    }
    return lockedLayerNames(shared).count(layer) ? layer : std::string();
}

// The common path for edits of entities and points. It refuses if an existing target lies on a
// locked layer, copies faces and surfaces, runs the edit, passes the moved points to
// followPointMoves and records everything as one undo step. Returns true only once that step is
// recorded.
bool propertyEdit(const PropertyEditContext& ctx, const EditTargets& targets, const DrawingEdit& edit)
{
    VrShared& vr = ctx.shared;
    // The layer lock holds for the Properties panel as it does for every other editor of the drawing.
    const std::string locked = lockedLayerOfTargets(vr, targets);
    if (!locked.empty()) {
        vr.setStatus("That item is on the locked layer '" + locked + "' -- unlock the layer to change it");
        return false;
    }
    // Faces and surfaces must be copied before the edit, since following the moved points can
    // change them and undo has to bring them back together with the drawing.
    const SurfaceSnapshot surfacesBefore = snapshotSurfaces(vr);
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(vr.facesMutex);
        facesBefore = vr.faces;
    }
    std::shared_ptr<const draw::Drawing> before;
    // A false result ends here, before anything is followed or recorded. On success, before holds
    // the drawing as it was.
    if (!vr.editDrawing([&edit](draw::Drawing& d) { return edit(d); }, &before)) return false;

    // Parallel lists: from[i] and to[i] are the old and new place of one point. Points the edit
    // has added have no old place and are left out.
    std::vector<glm::dvec3> from, to;
    {
        std::lock_guard lock(vr.stateMutex);
        for (const draw::DrawPoint& p : vr.drawing.points) {
            const draw::DrawPoint* old = before->findPoint(p.id);
            if (old && !samePosition(old->p, p.p)) {
                from.push_back(old->p);
                to.push_back(p.p);
            }
        }
    }
    // Called after the stateMutex block has closed, and before the step is recorded so that the
    // surface revision below reflects it. Edits that move no point, such as a new text, skip it.
    if (!from.empty()) vr.followPointMoves(from, to);
    // The surface copy joins the undo step only if the revision has moved on since the snapshot;
    // otherwise the step leaves surfaces out.
    const bool surfacesChanged = vr.surfacesRevision.load() != surfacesBefore.revision;
    recordDrawingUndoWithFaces(vr, ctx.history, before, std::move(facesBefore),
                               surfacesChanged ? &surfacesBefore : nullptr);
    return true;
}

// Checks only the layer of the object itself. Edits that reach into its contents, such as
// setObjectLayer and setObjectColour, must skip items on locked layers themselves. Moved points
// are not passed to followPointMoves here, so an edit that moves points belongs in propertyEdit.
// Pass withFaces when undo must restore the faces as well.
bool objectEdit(const PropertyEditContext& ctx, std::uint32_t objectId, const DrawingEdit& edit, bool withFaces)
{
    VrShared& vr = ctx.shared;
    const std::string locked = lockedLayerOfObject(vr, objectId);
    if (!locked.empty()) {
        vr.setStatus("That object is on the locked layer '" + locked + "' -- unlock the layer to change it");
        return false;
    }
    std::vector<Face> facesBefore;
    if (withFaces) {
        std::lock_guard lock(vr.facesMutex);
        facesBefore = vr.faces;
    }
    std::shared_ptr<const draw::Drawing> before;
    if (!vr.editDrawing([&edit](draw::Drawing& d) { return edit(d); }, &before)) return false;
    if (withFaces) recordDrawingUndoWithFaces(vr, ctx.history, before, std::move(facesBefore), nullptr);
    else recordDrawingUndo(vr, ctx.history, before);
    return true;
}

// Goes straight to editDrawing without the layer check, so an object on a locked layer can still
// be hidden or shown. False means that the object is missing or already in the wanted state.
bool setObjectShown(const PropertyEditContext& ctx, std::uint32_t objectId, bool shown)
{
    VrShared& vr = ctx.shared;
    std::shared_ptr<const draw::Drawing> before;
    const bool found = vr.editDrawing([&](draw::Drawing& d) {
        draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        const std::uint8_t flags =
            shown ? std::uint8_t(o->f & ~draw::kObjectHidden) : std::uint8_t(o->f | draw::kObjectHidden);
        // Already so: no step, or the redo list would be cleared for nothing.
        if (flags == o->f) return false;
        o->f = flags;
        return true;
    }, &before);
    if (found) recordDrawingUndo(vr, ctx.history, before);
    return found;
}

// Changes the dimension at ctx.selectedDimension, but only while it still equals expected. The
// list may have changed since the snapshot, and the same index could then name another dimension.
bool dimensionEdit(const PropertyEditContext& ctx, const Dimension& expected,
                   const std::function<void(Dimension&)>& change)
{
    VrShared& vr = ctx.shared;
    std::vector<Dimension> before = vr.copyDimensions();
    bool written = false;
    {
        std::lock_guard lock(vr.dimensionsMutex);
        const int i = ctx.selectedDimension;
        // The bounds are tested first, so the list is not read at -1 or past its end.
        if (i >= 0 && std::size_t(i) < vr.dimensions.size() && sameDimension(vr.dimensions[std::size_t(i)], expected)) {
            change(vr.dimensions[std::size_t(i)]);
            // Raised while dimensionsMutex is still held, so the new revision and the new content
            // appear together to a reader that takes the lock.
            ++vr.dimensionRevision;
            written = true;
        }
    }
    // Nothing written: no step, so the redo list is not cleared for an identical list.
    if (!written) return false;
    recordDimensionUndo(vr, ctx.history, std::move(before));
    return true;
}

// Compares whole vertex and triangle lists, so the cost grows with the mesh. Of the contours only
// the show switch counts: a change to their other settings does not turn an edit away.
bool sameSurface(const Surface3d& a, const Surface3d& b)
{
    return a.name == b.name && a.layer == b.layer && a.vertices == b.vertices && a.triangles == b.triangles &&
           a.facesShown == b.facesShown && a.wireframe == b.wireframe && a.contours.show == b.contours.show &&
           a.hidden == b.hidden && a.locked == b.locked;
}

// Covers outline, layer, colour, fill, hatch and object. A difference in one of these makes
// faceEdit pass the face over.
bool sameFace(const Face& a, const Face& b)
{
    return a.vertices == b.vertices && std::memcmp(a.layer, b.layer, sizeof a.layer) == 0 && a.colour == b.colour &&
           a.fill == b.fill && a.hatch == b.hatch && a.hatchSpacing == b.hatchSpacing &&
           a.hatchAngle == b.hatchAngle && a.colourByLayer == b.colourByLayer && a.objectId == b.objectId;
}

// Changes one surface if the index is valid and the live surface still equals shown. It does not
// look at locks; setters that must respect them call surfaceLockRefuses first. The undo step holds
// the whole list of surfaces from before.
bool surfaceEdit(const PropertyEditContext& ctx, int index, const Surface3d& shown,
                 const std::function<void(Surface3d&)>& change)
{
    VrShared& vr = ctx.shared;
    SurfaceSnapshot before = snapshotSurfaces(vr);
    {
        std::lock_guard lock(vr.surfacesMutex);
        if (index < 0 || std::size_t(index) >= vr.surfaces.size()) return false;
        if (!sameSurface(vr.surfaces[std::size_t(index)], shown)) return false;
        change(vr.surfaces[std::size_t(index)]);
    }
    // Reached only after a write: the early returns above leave both the revision and the undo
    // list untouched.
    vr.surfacesRevision.fetch_add(1);
    recordSurfacesUndo(vr, ctx.history, std::move(before.surfaces));
    return true;
}

// Applies one change to all shown faces in two passes. One face on a locked layer refuses the
// whole edit, whereas a face that has changed since it was shown is merely skipped. With three
// faces shown and one changed meanwhile, two are written and the result is true.
bool faceEdit(const PropertyEditContext& ctx, const ShownFaces& shown, const std::function<void(Face&)>& change)
{
    VrShared& vr = ctx.shared;
    const std::unordered_set<std::string> locked = lockedLayerNames(vr);
    std::vector<Face> before;
    {
        std::lock_guard lock(vr.facesMutex);
        before = vr.faces;
    }
    for (const auto& [i, copy] : shown)
        if (i >= 0 && std::size_t(i) < before.size()) {
            // The layer name sits in a fixed array, and the bound keeps the read inside it even if
            // no terminator is found.
            const std::string layer(before[std::size_t(i)].layer, strnlen(before[std::size_t(i)].layer, sizeof before[0].layer));
            if (locked.count(layer)) {
                vr.setStatus("That face is on the locked layer '" + layer + "' -- unlock the layer to change it");
                return false;
            }
        }
    bool written = false;
    {
        std::lock_guard lock(vr.facesMutex);
        // The index is tested again because the lock was released after the copy, and the list may
        // have become shorter.
        for (const auto& [i, copy] : shown)
            if (i >= 0 && std::size_t(i) < vr.faces.size() && sameFace(vr.faces[std::size_t(i)], copy)) {
                change(vr.faces[std::size_t(i)]);
                written = true;
            }
    }
    if (!written) return false;
    vr.facesRevision.fetch_add(1);
    // One step for the whole group, so a single undo restores every face changed here.
    recordFacesUndo(vr, ctx.history, std::move(before));
    return true;
}

// ---- entity and drawing point edits ----

bool moveEntityBy(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& delta)
{
    // The move acts on the entity's points, so another entity that lists one of them changes shape
    // with it. An entity with no existing point gives false and no undo step.
    return editEntity(ctx, entityId, [&](draw::Drawing& d, draw::Entity& e) {
        const draw::Entity copy = e;
        return movePointsOf(d, copy, [&](const glm::dvec3& p) { return p + delta; });
    });
}

bool scaleEntityAbout(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& centre, double factor)
{
    // Each point keeps its direction from the centre: with the centre at 10 and a factor of 1.5, a
    // point at 14 goes to 16. Only points are scaled; a stored radius or text height stays as it
    // is.
    return editEntity(ctx, entityId, [&](draw::Drawing& d, draw::Entity& e) {
        const draw::Entity copy = e;
        return movePointsOf(d, copy, [&](const glm::dvec3& p) { return centre + (p - centre) * factor; });
    });
}

bool setEntityText(const PropertyEditContext& ctx, std::uint32_t entityId, const std::string& text)
{
    // The comma makes the lambda assign first and then return true, which editEntity needs to
    // count the edit as done. The short setters below use the same form.
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.tx = text, true; });
}

bool setTextHeight(const PropertyEditContext& ctx, std::uint32_t entityId, double height)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.th = height, true; });
}

// Takes the angle as the panel shows it, in degrees from the reference, and stores radians with
// the reference added back. 90 degrees with a reference of 0.5 is stored as about 2.071. The
// reference must be the one used for display, or the note turns by the difference.
bool setTextRotation(const PropertyEditContext& ctx, std::uint32_t entityId, double degrees, double referenceAngle)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        e.ta = degrees * std::numbers::pi / 180.0 + referenceAngle;
        return true;
    });
}

bool setTextJustify(const PropertyEditContext& ctx, std::uint32_t entityId, int horizontal, int vertical)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        // Packs both choices into one number, vertical times 4 plus horizontal: vertical 2 and
        // horizontal 1 give 9. The clamps stop one part from spilling into the other.
        e.jt = std::uint8_t(std::clamp(vertical, 0, 3) * 4 + std::clamp(horizontal, 0, 2));
        return true;
    });
}

// Uses the packing of setTextJustify, but its rows 0 to 2 are stored as vertical 1 to 3, so
// vertical 0 is never written here. Row 0 with horizontal 2 gives 6.
bool setMTextVertical(const PropertyEditContext& ctx, std::uint32_t entityId, int horizontal, int row)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        e.jt = std::uint8_t((std::clamp(row, 0, 2) + 1) * 4 + std::clamp(horizontal, 0, 2));
        return true;
    });
}

bool setMTextWidth(const PropertyEditContext& ctx, std::uint32_t entityId, double width)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.bw = width, true; });
}

bool setRectangleCorners(const PropertyEditContext& ctx, std::uint32_t entityId,
                         const std::array<glm::dvec3, 4>& corners)
{
    // corners[i] goes to the i-th listed point, so the caller must keep the entity's own order or
    // the outline will cross itself. Any number of points other than four refuses the edit.
    return editEntity(ctx, entityId, [&](draw::Drawing& d, draw::Entity& e) {
        if (e.pts.size() != 4) return false;
        const std::vector<std::uint32_t> ids = e.pts;
        for (std::size_t i = 0; i < 4; ++i)
            if (draw::DrawPoint* p = d.findPoint(ids[i])) p->p = corners[i];
        return true;
    });
}

// The new position goes through propertyEdit, which sees that the point has moved and calls
// followPointMoves for it.
bool setPointPosition(const PropertyEditContext& ctx, std::uint32_t pointId, const glm::dvec3& position)
{
    return editPoint(ctx, pointId, [&](draw::DrawPoint& p) { p.p = position; });
}

bool setPointName(const PropertyEditContext& ctx, std::uint32_t pointId, const std::string& name)
{
    return editPoint(ctx, pointId, [&](draw::DrawPoint& p) { copyFixedText(p.nm, name); });
}

bool setPointCode(const PropertyEditContext& ctx, std::uint32_t pointId, const std::string& code)
{
    return editPoint(ctx, pointId, [&](draw::DrawPoint& p) { copyFixedText(p.cd, code); });
}

bool setCircleRadius(const PropertyEditContext& ctx, std::uint32_t entityId, double radius)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.r = radius, true; });
}

// Only the radius is stored, so a diameter of 3 is kept as 1.5.
bool setCircleDiameter(const PropertyEditContext& ctx, std::uint32_t entityId, double diameter)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.r = diameter / 2.0, true; });
}

// The caller supplies the vector's length, which must be its real length and not 0, or the stored
// normal is not a unit vector. (0, 0, 5) with length 5 gives (0, 0, 1).
bool setCircleNormal(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& vector, double length)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.n = vector / length, true; });
}

// Plane and angle change in one edit, so one undo restores both. The angle is stored unchanged and
// must already be in radians, unlike the degrees setTextRotation takes.
bool alignTextToPlane(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& unitNormal,
                      double angle)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        e.n = unitNormal;
        e.ta = angle;
        return true;
    });
}

// The minor radius is kept as a fraction of the major: 2 against 4 is stored as 0.5. A minor
// radius above the major is capped at 1, a circle, so the two never swap roles. The major radius
// must not be 0.
bool setEllipseMinorRadius(const PropertyEditContext& ctx, std::uint32_t entityId, double minor, double major)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        e.ra = std::min(1.0, minor / major);
        return true;
    });
}

// A whole ellipse is written as start and end both 0, an arc as 0 to half a turn. Either way the
// earlier start and end are lost, and only undo brings them back.
bool setEllipseWhole(const PropertyEditContext& ctx, std::uint32_t entityId, bool whole)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        e.a0 = 0.0;
        e.a1 = whole ? 0.0 : std::numbers::pi;
        return true;
    });
}

// Degrees come in and radians are stored, so 90 becomes about 1.571. The value is not wrapped into
// one turn.
bool setEllipseStart(const PropertyEditContext& ctx, std::uint32_t entityId, double degrees)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        return e.a0 = degrees * std::numbers::pi / 180.0, true;
    });
}

bool setEllipseEnd(const PropertyEditContext& ctx, std::uint32_t entityId, double degrees)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        return e.a1 = degrees * std::numbers::pi / 180.0, true;
    });
}

bool setEntityFill(const PropertyEditContext& ctx, std::uint32_t entityId, bool fill)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.fl = fill ? 1 : 0, true; });
}

bool setHatchPattern(const PropertyEditContext& ctx, std::uint32_t entityId, int pattern)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        return e.hp = std::uint8_t(std::clamp(pattern, 0, 2)), true;
    });
}

// Stored as given, without a range check, so limits have to be applied by the caller.
bool setHatchSpacing(const PropertyEditContext& ctx, std::uint32_t entityId, float spacing)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.hs = spacing, true; });
}

bool setHatchAngle(const PropertyEditContext& ctx, std::uint32_t entityId, float degrees)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) { return e.ha = degrees, true; });
}

// Fewer than three points refuse both closing and opening. Only the closed bit changes; the other
// flags in the same byte are kept.
bool setEntityClosed(const PropertyEditContext& ctx, std::uint32_t entityId, bool closed)
{
    return editEntity(ctx, entityId, [&](draw::Drawing&, draw::Entity& e) {
        if (e.pts.size() < 3) return false;
        e.f = closed ? std::uint8_t(e.f | draw::kEntityClosed) : std::uint8_t(e.f & ~draw::kEntityClosed);
        return true;
    });
}

// Moves entities and points to a layer in one undo step. The lock check in propertyEdit covers the
// layers the items are on now, not the layer they are going to.
bool setEntitiesLayer(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                      const std::string& layer, const std::vector<std::uint32_t>& pointIds)
{
    return propertyEdit(ctx, {entityIds, pointIds}, [&](draw::Drawing& d) {
        if (!entityIds.empty()) {
            std::vector<std::uint32_t> ids = entityIds;
            draw::EditRequest request;
            request.op = draw::EditSetLayer;
            // The request holds only a pointer to the text, so layer must outlive the call, as it
            // does here.
            request.text = layer.c_str();
            draw::applyEdit(d, ids, request);
        }
        for (std::uint32_t id : pointIds)
            if (draw::DrawPoint* p = d.findPoint(id)) copyFixedText(p->li, layer);
        return true;
    });
}

// Three cases: a picked colour is written and ends By layer, ticking the box only sets the bit,
// and clearing it fixes the layer's colour on the item. The fourth byte of the colour, the
// transparency, is not touched.
bool setEntitiesColour(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                       const std::vector<std::uint32_t>& pointIds, const ColourChange& change,
                       const std::vector<LayerInfo>& layers)
{
    // If no layer has this name, the colour stays as it was.
    auto layerColour = [&layers](const char* name, draw::Rgba& rgba) {
        for (const LayerInfo& l : layers)
            if (l.name == name) {
                rgba[0] = l.r, rgba[1] = l.g, rgba[2] = l.b;
                return;
            }
    };
    auto apply = [&](std::uint8_t& flags, std::uint8_t byLayerBit, draw::Rgba& rgba, const char* layer) {
        if (change.mode == ColourMode::Picked) {
            rgba[0] = change.rgb[0], rgba[1] = change.rgb[1], rgba[2] = change.rgb[2];
            flags = std::uint8_t(flags & ~byLayerBit);
        } else if (change.byLayer) {
            // The item's own colour stays stored beneath the bit.
            flags = std::uint8_t(flags | byLayerBit);
        } else {
            // Leaving By layer keeps the colour the item showed: its layer's.
            if (flags & byLayerBit) layerColour(layer, rgba);
            flags = std::uint8_t(flags & ~byLayerBit);
        }
    };
    return propertyEdit(ctx, {entityIds, pointIds}, [&](draw::Drawing& d) {
        for (std::uint32_t id : entityIds)
            if (draw::Entity* e = d.findEntity(id)) apply(e->f, draw::kEntityColourByLayer, e->rgba, e->li);
        for (std::uint32_t id : pointIds)
            if (draw::DrawPoint* p = d.findPoint(id)) apply(p->f, draw::kPointColourByLayer, p->rgba, p->li);
        return true;
    });
}

bool setEntitiesTransparency(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                             const std::vector<std::uint32_t>& pointIds, std::uint8_t alpha)
{
    // Only the fourth byte is written, so the colour and the By layer bit are kept, and lines and
    // points share one undo step.
    return propertyEdit(ctx, {entityIds, pointIds}, [&](draw::Drawing& d) {
        for (std::uint32_t id : entityIds)
            if (draw::Entity* e = d.findEntity(id)) e->rgba[3] = alpha;
        for (std::uint32_t id : pointIds)
            if (draw::DrawPoint* p = d.findPoint(id)) p->rgba[3] = alpha;
        return true;
    });
}

bool setEntitiesLineStyle(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds, int style)
{
    return propertyEdit(ctx, {entityIds, {}}, [&](draw::Drawing& d) {
        // The clamp keeps the stored style within the four entries that the line style list
        // offers.
        for (std::uint32_t id : entityIds)
            if (draw::Entity* e = d.findEntity(id)) e->ds = std::uint8_t(std::clamp(style, 0, 3));
        return true;
    });
}

bool setEntitiesDashLength(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds, float length)
{
    return propertyEdit(ctx, {entityIds, {}}, [&](draw::Drawing& d) {
        for (std::uint32_t id : entityIds)
            if (draw::Entity* e = d.findEntity(id)) e->dl = length;
        return true;
    });
}

// ---- object edits ----

bool setObjectName(const PropertyEditContext& ctx, std::uint32_t objectId, const std::string& name)
{
    return objectEdit(ctx, objectId, [&](draw::Drawing& d) {
        draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        copyFixedText(o->nm, name);
        return true;
    });
}

// objectEdit looks at the layer's lock and not at this flag, so a locked object can be unlocked
// again. Setting the state it already has gives false and no undo step.
bool setObjectLocked(const PropertyEditContext& ctx, std::uint32_t objectId, bool locked)
{
    return objectEdit(ctx, objectId, [&](draw::Drawing& d) {
        draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        const std::uint8_t flags =
            locked ? std::uint8_t(o->f | draw::kObjectLocked) : std::uint8_t(o->f & ~draw::kObjectLocked);
        if (flags == o->f) return false;
        o->f = flags;
        return true;
    });
}

bool setObjectAttributes(const PropertyEditContext& ctx, std::uint32_t objectId,
                         const std::vector<draw::ObjectAttribute>& attributes)
{
    return objectEdit(ctx, objectId, [&](draw::Drawing& d) {
        draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        // The sizes are compared first because std::equal reads as many items from the second list
        // as the first one has. Order counts: the same pairs in another order are a change.
        const bool same = o->at.size() == attributes.size() &&
                          std::equal(o->at.begin(), o->at.end(), attributes.begin(), [](const auto& a, const auto& b) {
                              return a.k == b.k && a.v == b.v;
                          });
        if (same) return false;
        o->at = attributes;
        return true;
    });
}

// Moves the object, the objects inside it and their entities and points. Items on a locked layer
// stay where they are, while a lock on the top object's own layer has already refused the edit in
// objectEdit.
bool setObjectLayer(const PropertyEditContext& ctx, std::uint32_t objectId, const std::string& layer)
{
    const std::unordered_set<std::string> locked = lockedLayerNames(ctx.shared);
    return objectEdit(ctx, objectId, [&](draw::Drawing& d) {
        if (!d.findObject(objectId)) return false;
        const std::unordered_set<std::uint32_t> set = objectSet(d, objectId);
        for (draw::Object& o : d.objects)
            if (set.count(o.id) && !locked.count(o.li)) copyFixedText(o.li, layer);
        for (draw::Entity& e : d.entities)
            if (set.count(e.ob) && !locked.count(e.li)) copyFixedText(e.li, layer);
        for (draw::DrawPoint& p : d.points)
            if (set.count(p.ob) && !locked.count(p.li)) copyFixedText(p.li, layer);
        return true;
    });
}

// Gives the object and its contents one colour, or sets them all to By layer, passing over
// contents on locked layers.
bool setObjectColour(const PropertyEditContext& ctx, std::uint32_t objectId, const ColourChange& change)
{
    const std::unordered_set<std::string> locked = lockedLayerNames(ctx.shared);
    return objectEdit(ctx, objectId, [&](draw::Drawing& d) {
        draw::Object* top = d.findObject(objectId);
        if (!top) return false;
        // Clearing the box counts as a plain colour here and takes change.rgb, so the caller must
        // fill it in that case too.
        const bool byLayer = change.mode == ColourMode::ByLayerBox && change.byLayer;
        if (!byLayer) top->rgba[0] = change.rgb[0], top->rgba[1] = change.rgb[1], top->rgba[2] = change.rgb[2];
        // A copy by value, taken after the new colour is written, so that each item gets the same
        // three bytes. Each keeps its own alpha.
        const draw::Rgba c = top->rgba;
        auto apply = [&](std::uint8_t& flags, std::uint8_t bit, draw::Rgba& rgba) {
            if (byLayer) {
                flags = std::uint8_t(flags | bit);
            } else {
                flags = std::uint8_t(flags & ~bit);
                rgba[0] = c[0], rgba[1] = c[1], rgba[2] = c[2];
            }
        };
        const std::unordered_set<std::uint32_t> set = objectSet(d, objectId);
        for (draw::Object& o : d.objects)
            if (set.count(o.id) && (o.id == objectId || !locked.count(o.li))) apply(o.f, draw::kObjectColourByLayer, o.rgba);
        for (draw::Entity& e : d.entities)
            if (set.count(e.ob) && !locked.count(e.li)) apply(e.f, draw::kEntityColourByLayer, e.rgba);
        for (draw::DrawPoint& p : d.points)
            if (set.count(p.ob) && !locked.count(p.li)) apply(p.f, draw::kPointColourByLayer, p.rgba);
        return true;
    });
}

// ---- dimension and surface edits ----

bool setDimensionName(const PropertyEditContext& ctx, const Dimension& expected, const std::string& text)
{
    return dimensionEdit(ctx, expected, [&](Dimension& dim) { copyFixedText(dim.name, text); });
}

// 0 sets point a, 1 sets b and any other number sets c.
bool setDimensionPoint(const PropertyEditContext& ctx, const Dimension& expected, int which,
                       const glm::dvec3& position)
{
    return dimensionEdit(ctx, expected, [&](Dimension& dim) {
        (which == 0 ? dim.a : which == 1 ? dim.b : dim.c) = position;
    });
}

namespace {

// Name and layer are the surface's own data: a locked surface, or one on a locked layer, keeps them (its display
// switches stay free, as an object's eye does). The refusal goes to the status line.
bool surfaceLockRefuses(VrShared& vr, const Surface3d& shown)
{
    // This reads the lock from the shown copy. If the live surface has been locked since,
    // sameSurface finds the difference and surfaceEdit refuses the change.
    if (shown.locked) {
        vr.setStatus("That surface is locked -- unlock it to change it");
        return true;
    }
    const std::vector<LayerInfo> layers = vr.copyLayers();
    // An index outside the list, such as -1, means no layer and so no layer lock.
    if (shown.layer >= 0 && std::size_t(shown.layer) < layers.size() && layers[std::size_t(shown.layer)].locked) {
        vr.setStatus("That surface is on the locked layer '" + layers[std::size_t(shown.layer)].name +
                     "' -- unlock the layer to change it");
        return true;
    }
    return false;
}

}  // namespace

// Blanks at both ends are cut: two spaces, "Deck 2" and one space give first 2 and last 7, hence 6
// characters. A name of blanks alone becomes empty, and the panel then falls back to the numbered
// label.
bool setSurfaceName(const PropertyEditContext& ctx, int index, const Surface3d& shown, const std::string& name)
{
    if (surfaceLockRefuses(ctx.shared, shown)) return false;
    const std::size_t first = name.find_first_not_of(" \t\r\n");
    const std::string trimmed =
        first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    return surfaceEdit(ctx, index, shown, [&](Surface3d& s) { s.name = trimmed; });
}

// Both locks are checked for where the surface is now, not for the new layer. The index is stored
// unchecked and must come from the current layer list.
bool setSurfaceLayer(const PropertyEditContext& ctx, int index, const Surface3d& shown, std::int32_t layer)
{
    if (surfaceLockRefuses(ctx.shared, shown)) return false;
    return surfaceEdit(ctx, index, shown, [layer](Surface3d& s) { s.layer = layer; });
}

bool setSurfaceShowFaces(const PropertyEditContext& ctx, int index, const Surface3d& shown, bool on)
{
    return surfaceEdit(ctx, index, shown, [on](Surface3d& s) { s.facesShown = on; });
}

bool setSurfaceShowContours(const PropertyEditContext& ctx, int index, const Surface3d& shown, bool on)
{
    return surfaceEdit(ctx, index, shown, [on](Surface3d& s) { s.contours.show = on; });
}

// shown must be a fresh copy for each call: after a switch has changed, a second call with the old
// copy no longer matches and returns false.
bool setSurfaceShowWireframe(const PropertyEditContext& ctx, int index, const Surface3d& shown, bool on)
{
    return surfaceEdit(ctx, index, shown, [on](Surface3d& s) { s.wireframe = on; });
}

}  // namespace zelt::ui
