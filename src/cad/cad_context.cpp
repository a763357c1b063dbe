/*
 * Lets commands change and query the drawing shared with other threads, taking the locks for them.
 * The three drawing edits funnel into runEdit, which snapshots the drawing, runs the callback in a
 * transaction, records an undo step and leaves its identity in lastStep; undoOwnStep later matches
 * that against the top of the stack. Picking goes from a screen hit to a line index, an entity id
 * and finally a point refined by nearestOnEntity. Plane queries read the active work plane's frame
 * and fall back to a +Z normal. Where editMutex and stateMutex are both locked here, editMutex
 * comes first.
 */
#include "cad/cad_context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_view.h"
#include "scene/geometry.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

// The returned function holds references, so shared and history must outlive it. It ignores the
// refusal string.
CadUndoFn plainUndoRedo(VrShared& shared, UndoHistory& history)
{
    return [&shared, &history](bool redo, std::string*) {
        auto apply = [&](const UndoStep& s, bool undo) { applyUndoStep(shared, history, s, undo); };
        return redo ? history.redo(apply) : history.undo(apply);
    };
}

namespace {

bool runEdit(CadCtx& ctx, const std::function<bool(draw::Drawing&)>& fn, bool moved,
             DrawingWrites writes = DrawingWrites::Any)
{
    // Cleared before any early return, so a failed edit cannot leave the previous step's identity
    // behind for undoOwnStep.
    ctx.lastStep = nullptr;
    if (!ctx.shared) return false;
    VrShared& vr = *ctx.shared;
    // The before-snapshot must be the drawing exactly as `fn` finds it. The shared snapshot (the previous
    // step's after) is used when no publication happened between reading the generation and running `fn`;
    // otherwise (a VR edit landed in between) a copy is taken inside the transaction's locks.
    std::uint64_t generation;
    {
        std::lock_guard lock(vr.stateMutex);
        vr.absorbLineEdits();
        // Read before the snapshot is taken: a publication landing between the two then shows as a
        // changed number and costs only a copy. In the reverse order it would go unnoticed and
        // `before` would be stale.
        generation = vr.drawingGeneration;
    }
    std::shared_ptr<const draw::Drawing> before = vr.snapshotDrawing();
    std::vector<glm::dvec3> from, to;
    std::vector<Face> facesBefore;
    SurfaceSnapshot surfacesBefore;
    if (moved) surfacesBefore = snapshotSurfaces(vr);
    if (ctx.afterSnapshot) ctx.afterSnapshot();
    const bool changed = vr.editDrawing([&](draw::Drawing& d) {
        if (vr.drawingGeneration != generation) before = std::make_shared<const draw::Drawing>(d);
        const bool ok = fn(d);
        if (ok && moved) {
            // Pairs old and new positions by point id. Points that fn created have no old position
            // and are skipped, as are points it deleted, so faces follow only points present on
            // both sides.
            for (const draw::DrawPoint& p : d.points)
                if (const draw::DrawPoint* old = before->findPoint(p.id); old && old->p != p.p) {
                    from.push_back(old->p);
                    to.push_back(p.p);
                }
        }
        return ok;
    }, nullptr, writes);
    if (!changed) return false;
    bool facesMoved = false;
    // The faces' before copy comes from the same hold of the face lock as their move, so a VR face edit
    // made meanwhile is not undone with this step.
    if (moved && !from.empty()) facesMoved = vr.followPointMoves(from, to, &facesBefore);
    if (ctx.history) {
        if (facesMoved) {
            // The surfaces' before copy joins the step only if their revision changed since it was
            // taken ahead of the edit; otherwise a null is passed.
            const bool surfacesChanged = snapshotSurfaces(vr).revision != surfacesBefore.revision;
            recordDrawingUndoWithFaces(vr, *ctx.history, std::move(before), std::move(facesBefore),
                                       surfacesChanged ? &surfacesBefore : nullptr);
        } else {
            // Handed over, not shared: a before no one else holds lets the step keep only the difference.
            recordDrawingUndo(vr, *ctx.history, std::move(before));
        }
        // Must follow the recording, since it reads the newest step. The pointer serves as an
        // identity and stays null if that step holds no drawing change.
        if (!ctx.history->undoStack.empty()) ctx.lastStep = ctx.history->undoStack.back().drawingChange.get();
    }
    return true;
}

// Returns the name by value because the layer list may change once the lock is released. The
// colour is packed as red, green, blue from the high byte down; an index outside the list gives
// layer "0" with 255, 234, 0, which is 0xFFEA00.
std::string layerOfIndex(VrShared& vr, int index, int* colour)
{
    std::lock_guard lock(vr.layersMutex);
    if (index >= 0 && std::size_t(index) < vr.layers.size()) {
        const Layer& l = vr.layers[std::size_t(index)];
        if (colour) *colour = (l.r << 16) | (l.g << 8) | l.b;
        return l.name;
    }
    if (colour) *colour = (255 << 16) | (234 << 8);
    return "0";
}

}  // namespace

bool CadCtx::edit(const std::function<bool(draw::Drawing&)>& fn) { return runEdit(*this, fn, false); }

bool CadCtx::editMoved(const std::function<bool(draw::Drawing&)>& fn) { return runEdit(*this, fn, true); }

bool CadCtx::editAdding(const std::function<bool(draw::Drawing&)>& fn)
{
    return runEdit(*this, fn, false, DrawingWrites::ThroughMethods);
}

// The step pointer is compared, never dereferenced, so one whose step has since gone can still be
// passed. A newer step on top makes the comparison fail and nothing is undone. With undoRedo set,
// that function may still refuse, and its result is returned.
bool CadCtx::undoOwnStep(const void* step)
{
    if (!step || !history || history->undoStack.empty()) return false;
    const UndoStep& top = history->undoStack.back();
    if (top.kind != UndoDrawing || top.drawingChange.get() != step) return false;
    if (undoRedo) return undoRedo(false, nullptr);
    return plainUndoRedo(*shared, *history)(false, nullptr);
}

void CadCtx::editHidden(const std::function<void(std::unordered_set<std::uint32_t>&)>& fn)
{
    if (!shared) return;
    {
        std::lock_guard editLock(shared->editMutex);
        std::lock_guard stateLock(shared->stateMutex);
        shared->absorbLineEdits();
        fn(shared->hiddenIds);
        // Published while both locks are still held, so the new hidden set and the drawing state
        // built from it change together for other holders of stateMutex.
        shared->publishDrawing();
        shared->selectedLines.clear();
    }
    if (view) view->selectedPointIds().clear();
    shared->editCounter.fetch_add(1);
}

// Returns the entity id, or 0 for no hit, a stale index or a rejected kind. `out` is written only
// on success and may be null.
unsigned CadCtx::pickEntity(float x, float y, glm::dvec3* out, bool anyKind)
{
    if (!view || !shared) return 0;
    double t = 0;
    const int index = view->pickLine(ScreenPoint(x, y), t);
    if (index < 0) return 0;
    std::lock_guard lock(shared->stateMutex);
    // The index was obtained before stateMutex was taken, so the lines may have been rebuilt
    // meanwhile. The id table is usable only while it runs parallel to the lines, hence the size
    // comparison.
    if (std::size_t(index) >= shared->lines.size() || shared->lineEntityIds.size() != shared->lines.size())
        return 0;
    const std::uint32_t id = shared->lineEntityIds[std::size_t(index)];
    const draw::Entity* e = shared->drawing.findEntity(id);
    if (!e) return 0;
    const LineRecord& rec = shared->lines[std::size_t(index)];
    // `t` is the fraction along the picked line: 0.25 on a line from x = 0 to x = 8 gives x = 2.
    glm::dvec3 hit = rec.a + t * (rec.b - rec.a);
    if (!anyKind && e->k != draw::KindLine) return 0;
    // Text keeps the point on the picked stroke and does not go through nearestOnEntity.
    if (anyKind && (e->k == draw::KindText || e->k == draw::KindMText)) {
        if (out) *out = hit;
        return id;
    }
    glm::dvec3 nearest;
    // Moves a hit on a drawn chord onto the entity itself; if no nearest point is found, the raw
    // hit stands.
    if (nearestOnEntity(shared->drawing, *e, hit, nearest)) hit = nearest;
    if (out) *out = hit;
    return id;
}

void CadCtx::currentLayer(char (&name)[32], int& colour)
{
    colour = 0;
    if (!shared) {
        draw::setFixedText(name, "0");
        return;
    }
    // The active index is loaded before the layer lock is taken, so it may be out of range by the
    // time it is used; layerOfIndex then answers with layer "0".
    const std::string layer = layerOfIndex(*shared, shared->activeLayer.load(), &colour);
    draw::setFixedText(name, layer.c_str());
}

namespace {

// The active work plane's frame as column vectors X, Y and normal; false when none is active.
bool activeWorkPlane(VrShared& vr, glm::dvec3& x, glm::dvec3& y, glm::dvec3& n)
{
    std::lock_guard lock(vr.workPlanesMutex);
    if (vr.activePlane < 0 || std::size_t(vr.activePlane) >= vr.workPlanes.size()) return false;
    // The axes sit four values apart, so elements 3, 7 and 11 are skipped. They are copied
    // unnormalised; callers check for near-zero lengths before dividing.
    const auto& f = vr.workPlanes[std::size_t(vr.activePlane)].frame;
    x = {f[0], f[1], f[2]};
    y = {f[4], f[5], f[6]};
    n = {f[8], f[9], f[10]};
    return true;
}

double length(const glm::dvec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

bool CadCtx::workPlaneActive()
{
    glm::dvec3 x, y, n;
    return shared && activeWorkPlane(*shared, x, y, n);
}

glm::dvec3 CadCtx::planeNormal()
{
    glm::dvec3 x, y, n;
    if (shared && activeWorkPlane(*shared, x, y, n) && length(n) > 1e-9) return n / length(n);
    return {0.0, 0.0, 1.0};
}

void CadCtx::planeAxes(glm::dvec3& u, glm::dvec3& v)
{
    glm::dvec3 x, y, n;
    if (shared && activeWorkPlane(*shared, x, y, n) && length(x) > 1e-9 && length(y) > 1e-9) {
        u = x / length(x);
        v = y / length(y);
        return;
    }
    // Reached with no active plane, or with one whose X or Y axis has collapsed; a usable normal
    // of that plane is still respected. v is normal × u, which makes u, v, normal right-handed.
    // planeNormal locks the plane mutex again, which works because activeWorkPlane has already
    // released it.
    const glm::dvec3 normal = planeNormal();
    u = perpendicularUnit(normal);
    v = glm::dvec3(normal.y * u.z - normal.z * u.y, normal.z * u.x - normal.x * u.z, normal.x * u.y - normal.y * u.x);
}

// Degrees from u towards v, between -180 and 180. Any part of w along the normal drops out: with
// perpendicular axes, u + v + 5·normal gives 45. A vector with no part in the plane gives 0.
double CadCtx::planeAngle(const glm::dvec3& w)
{
    glm::dvec3 u, v;
    planeAxes(u, v);
    const double a = w.x * v.x + w.y * v.y + w.z * v.z;
    const double b = w.x * u.x + w.y * u.y + w.z * u.z;
    return std::atan2(a, b) * 180.0 / 3.14159265358979323846;
}

// The inverse of planeAngle for perpendicular axes: 0 gives u, 90 gives v.
glm::dvec3 CadCtx::planeDirection(double degrees)
{
    glm::dvec3 u, v;
    planeAxes(u, v);
    const double r = degrees * 3.14159265358979323846 / 180.0;
    return std::cos(r) * u + std::sin(r) * v;
}

std::vector<unsigned> CadCtx::selectedEntities()
{
    if (!shared) return {};
    std::lock_guard editLock(shared->editMutex);
    std::lock_guard stateLock(shared->stateMutex);
    std::vector<unsigned> out;
    for (std::uint32_t id : shared->selectedEntityIds())
        if (shared->drawing.findEntity(id)) out.push_back(id);
    return out;
}

std::vector<unsigned> CadCtx::selectedPoints()
{
    if (!shared || !view) return {};
    std::lock_guard lock(shared->stateMutex);
    std::vector<unsigned> out;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t id : view->selectedPointIds()) {
        const draw::DrawPoint* p = shared->drawing.findPoint(id);
        // Only points flagged standalone count. The set removes duplicates while the order of the
        // view's list is kept.
        if (p && (p->f & draw::kPointStandalone) && seen.insert(id).second) out.push_back(id);
    }
    return out;
}

void CadCtx::select(const std::vector<unsigned>& entities, const std::vector<unsigned>& points)
{
    if (!shared) return;
    // The view is cleared first, because its point list is filled again below; clearing later
    // would discard the new points.
    if (view) view->clearSelection();
    {
        std::lock_guard editLock(shared->editMutex);
        std::lock_guard stateLock(shared->stateMutex);
        shared->selectEntities(std::vector<std::uint32_t>(entities.begin(), entities.end()));
    }
    if (view) view->selectedPointIds().assign(points.begin(), points.end());
    shared->editCounter.fetch_add(1);
}

void CadCtx::clearSelection()
{
    if (view) view->clearSelection();
}

void CadCtx::previewEntities(const std::vector<unsigned>& entities,
                             std::vector<std::pair<glm::dvec3, glm::dvec3>>& out)
{
    if (!shared) return;
    std::lock_guard lock(shared->stateMutex);
    std::vector<draw::Segment> segments;
    for (unsigned id : entities)
        if (const draw::Entity* e = shared->drawing.findEntity(id)) shared->drawing.tessellateEntity(*e, segments);
    // Appends to `out` without emptying it, so a caller can gather several previews.
    for (const draw::Segment& s : segments) out.emplace_back(s.a, s.b);
}

// The middle of the bounding box of the defining points, not their average: x values 0, 1 and 10
// give 5. `out` is untouched when no point is found.
bool CadCtx::centreOfEntities(const std::vector<unsigned>& entities, glm::dvec3& out)
{
    if (!shared) return false;
    std::lock_guard lock(shared->stateMutex);
    glm::dvec3 lo(std::numeric_limits<double>::infinity()), hi(-std::numeric_limits<double>::infinity());
    bool any = false;
    for (unsigned id : entities) {
        const draw::Entity* e = shared->drawing.findEntity(id);
        if (!e) continue;
        for (std::uint32_t pid : entityPointIds(*e))
            if (const draw::DrawPoint* p = shared->drawing.findPoint(pid)) {
                lo = glm::min(lo, p->p);
                hi = glm::max(hi, p->p);
                any = true;
            }
    }
    if (!any) return false;
    out = (lo + hi) * 0.5;
    return true;
}

void CadCtx::log(const std::string& text)
{
    if (console) console->appendMessage(text);
    if (shared) shared->setStatus(text);
    if (console) {
        console->lastMessage = text;
        console->pulledIndex = -1;
    }
}

std::vector<std::uint32_t> entityPointIds(const draw::Entity& entity) { return entity.pts; }

bool nearestOnEntity(const draw::Drawing& drawing, const draw::Entity& entity, const glm::dvec3& p, glm::dvec3& out)
{
    std::vector<draw::Segment> segments;
    drawing.tessellateEntity(entity, segments);
    double best = std::numeric_limits<double>::infinity();
    bool any = false;
    auto consider = [&](const glm::dvec3& q) {
        const glm::dvec3 d = q - p;
        const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // The strict comparison keeps the first of equally near points, and a NaN distance never
        // passes, so `any` then stays false.
        if (d2 < best) {
            best = d2;
            out = q;
            any = true;
        }
    };
    for (const draw::Segment& s : segments) {
        if (s.construction) continue;
        const glm::dvec3 ab = s.b - s.a;
        const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
        double t = 0.0;
        // Projects p onto the segment and clamps to its ends. From (0,0,0) to (10,0,0) with p at
        // (13,4,0), 130/100 = 1.3 becomes 1 and the end point is taken. A zero-length segment
        // keeps t = 0, avoiding a division by zero.
        if (len2 > 0.0) t = std::clamp(((p - s.a).x * ab.x + (p - s.a).y * ab.y + (p - s.a).z * ab.z) / len2, 0.0, 1.0);
        consider(s.a + t * ab);
    }
    // Falls back to the defining points only if tessellation gave nothing at all. An entity made
    // up solely of construction segments therefore returns false.
    if (!any && segments.empty())
        for (std::uint32_t id : entity.pts)
            if (const draw::DrawPoint* q = drawing.findPoint(id)) consider(q->p);
    // Chords cut inside a circle: put the point back on the true curve, or radii read short.
    glm::dvec3 centre;
    if (any && !entity.pts.empty() &&
        (entity.k == draw::KindCircle || entity.k == draw::KindCircle3P || entity.k == draw::KindArc) &&
        drawing.entityCentre(entity, centre)) {
        double radius = entity.r;
        if (entity.k != draw::KindCircle) {
            const draw::DrawPoint* first = drawing.findPoint(entity.pts[0]);
            // Outside KindCircle the radius is measured from the first defining point. If that
            // point is missing, the 0 switches the correction below off.
            radius = first ? glm::length(first->p - centre) : 0.0;
        }
        const glm::dvec3 radial = out - centre;
        const double len = glm::length(radial);
        // Scales along the radius only, so the direction from the centre is kept: a point 9.8 out
        // on a radius of 10 is multiplied by 10/9.8.
        if (radius > 0 && len > 1e-12) out = centre + radial * (radius / len);
    }
    return any;
}

}  // namespace zelt
