/*
 * Runs a small state machine once per frame over the session's gripDrag: a trigger press picks a
 * grip and records the starting state, each later held frame moves the points, and the release
 * carries the faces along and pushes the undo record. The drawing is edited in place and
 * republished during the drag, while faces stay untouched until the end. The drawing is guarded by
 * stateMutex and the faces by facesMutex.
 */
#include "vr/grip_drag.h"

#include "cad/cad_curve_queries.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"
#include "vr/create_face.h"
#include "vr/edit_commit.h"
#include "vr/markers.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>
#include <unordered_set>

namespace zelt {
namespace {

// The line selection again from the entities behind it (a publication renumbers the lines). Caller holds the
// state mutex.
void reselectEntities(VrSession& s)
{
    const VrShared& shared = *s.shared;
    const std::unordered_set<std::uint32_t> ids(s.gripDrag.entityIds.begin(), s.gripDrag.entityIds.end());
    s.vrLineSel.clear();
    // Without one id per line the entities cannot be matched, so the selection stays empty.
    if (shared.lineEntityIds.size() != shared.lines.size()) return;
    for (std::size_t i = 0; i < shared.lineEntityIds.size(); ++i)
        if (ids.count(shared.lineEntityIds[i])) s.vrLineSel.push_back(std::int32_t(i));
}

void endDrag(VrGripDrag& d)
{
    d.draggedGrip = -1;
    d.active = false;
    d.triggerHeld = false;
}

void grab(VrSession& s, const glm::vec3& tip, float h)
{
    VrShared& shared = *s.shared;
    VrGripDrag& d = s.gripDrag;
    std::shared_ptr<const draw::Drawing> snapshot = shared.snapshotDrawing();
    std::vector<VrGrip> grips;
    std::lock_guard lock(shared.stateMutex);
    buildLineGrips(shared, s.cloudOrigin, s.vrLineSel, s.vrSelectedPointIds, h, grips);
    int chosen = -1;
    float best = 1.0f;
    // Distance is measured against each grip's own radius: 0.02 from a grip of radius 0.04 (0.5)
    // beats 0.015 from one of radius 0.02 (0.75). Above 1 is a miss, and a tie goes to the later
    // grip.
    for (std::size_t i = 0; i < grips.size(); ++i) {
        const float ratio = glm::length(tip - grips[i].position) / grips[i].radius;
        if (ratio <= best) best = ratio, chosen = int(i);
    }
    d.points.clear();
    d.entityIds.clear();
    s.snap.dragEnds.clear();
    if (chosen < 0) {
        endDrag(d);
        return;
    }
    const VrGrip& g = grips[std::size_t(chosen)];
    const draw::Drawing& drawing = shared.drawing;
    d.gripPos = g.position;
    const std::vector<std::uint32_t> ids =
        g.kind == 1 ? draw::entityPointIds(drawing, {std::uint32_t(g.entityId)}) : std::vector<std::uint32_t>{std::uint32_t(g.pointId)};
    for (std::uint32_t id : ids)
        if (const draw::DrawPoint* p = drawing.findPoint(id)) d.points.push_back({id, p->p});
    // The comparison is exact and covers all lines, so ends of unselected entities meeting at a
    // dragged point are included.
    for (std::size_t i = 0; i < shared.lines.size(); ++i)
        for (std::uint8_t end = 0; end < 2; ++end) {
            const glm::dvec3& at = end == 0 ? shared.lines[i].a : shared.lines[i].b;
            for (const VrDraggedPoint& p : d.points)
                if (p.start == at) {
                    s.snap.dragEnds.push_back({std::int32_t(i), end});
                    break;
                }
        }
    std::unordered_set<std::uint32_t> seen;
    for (std::int32_t i : s.vrLineSel)
        if (i >= 0 && std::size_t(i) < shared.lineEntityIds.size() && seen.insert(shared.lineEntityIds[std::size_t(i)]).second)
            d.entityIds.push_back(shared.lineEntityIds[std::size_t(i)]);
    // Only a flag from here on: 0 means dragging and -1 not; it is not the index of the chosen
    // grip.
    d.draggedGrip = 0;
    d.active = true;
    d.wholeEntity = g.kind == 1;
    d.entityId = g.entityId;
    d.pointId = g.pointId;
    d.pressTip = tip;
    d.drawingBefore = std::move(snapshot);
    {
        // Taken inside stateMutex. Code needing both locks must keep this order to avoid a
        // deadlock.
        std::lock_guard faces(shared.facesMutex);
        d.facesBefore = shared.faces;
    }
    d.moved = false;
    vrHapticPulse(s, 1, 0.6f, 0.04f);
}

void move(VrSession& s, const glm::vec3& tip, float h)
{
    VrShared& shared = *s.shared;
    VrGripDrag& d = s.gripDrag;
    // A whole entity moves by the hand's travel since the press, so it does not jump; a single
    // point is measured from its grip and lands on the tip.
    const glm::vec3 base = d.wholeEntity ? d.pressTip : d.gripPos;
    glm::vec3 target = tip;
    std::optional<VrLockPlane> plane;
    if (s.plane.workPlaneActive) plane = VrLockPlane{s.plane.workPlaneOrigin, s.plane.workPlaneNormal};
    const std::int32_t ortho = shared.orthoMode.load();
    if (ortho == 1) {
        const std::vector<glm::vec3> refs = nearbyLineDirections(shared, s.cloudOrigin, base, h * 0.6f, &s.snap.dragEnds);
        glm::vec3 u, v;
        float angle, span;
        target = orthoLocalLock(plane, base, tip, refs, u, v, angle, span);
    } else if (ortho == 2) {
        int axis = -1;
        target = orthoWorldLock(plane, base, tip, axis);
    }
    const glm::dvec3 delta(target - base);
    std::lock_guard lock(shared.stateMutex);
    for (const VrDraggedPoint& p : d.points)
        if (draw::DrawPoint* point = shared.drawing.findPoint(p.id)) point->p = p.start + delta;
    // Must precede reselectEntities, which reads the new line numbering.
    shared.publishDrawing();
    reselectEntities(s);
    d.moved = true;
}

void finish(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrGripDrag& d = s.gripDrag;
    std::vector<std::pair<glm::dvec3, glm::dvec3>> moves;
    {
        std::lock_guard lock(shared.stateMutex);
        for (const VrDraggedPoint& p : d.points)
            if (const draw::DrawPoint* point = shared.drawing.findPoint(p.id)) moves.push_back({p.start, point->p});
    }
    VrEditRecord record;
    record.kind = 0;
    record.hasFaces = true;
    {
        std::lock_guard lock(shared.facesMutex);
        bool changed = false;
        for (Face& face : shared.faces) {
            bool faceChanged = false;
            for (glm::dvec3& v : face.vertices)
                for (const auto& [from, to] : moves) {
                    const glm::dvec3 off = v - from;
                    // A squared distance, so vertices within 0.001 of a point's starting position
                    // follow it.
                    if (glm::dot(off, off) <= 1e-6) {
                        v = to;
                        faceChanged = true;
                        // One move per vertex; otherwise its new place could match another point's
                        // start and move it again.
                        break;
                    }
                }
            if (faceChanged) face.normal = newellNormal(face.vertices), changed = true;
        }
        if (changed) shared.facesRevision.fetch_add(1);
        record.facesAfter = shared.faces;
    }
    record.drawingBefore = d.drawingBefore;
    record.drawingAfter = shared.snapshotDrawing();
    record.facesBefore = d.facesBefore;
    pushVrUndo(shared, std::move(record));
    // An ortho lock lasts for one completed drag.
    if (shared.orthoMode.load() != 0) shared.orthoMode.store(0);
}

}  // namespace

void runGripDrag(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrGripDrag& d = s.gripDrag;
    if ((s.vrLineSel.empty() && s.vrSelectedPointIds.empty()) || !s.handValid[1] || shared.ptSelMode.load() ||
        shared.drawTool.load() == 8 || s.dispatch.guideThisFrame || s.editStrokeActive) {
        endDrag(d);
        s.snap.dragEnds.clear();
        return;
    }
    const glm::vec3 tip = s.tipWorld[1];
    const float h = gripHoverRadius(shared.sphereSize.load(), s.frameScale);
    const bool trigger = s.buttons.now.trigger[1];
    if (!trigger) {
        if (d.draggedGrip >= 0) {
            vrHapticPulse(s, 1, 0.3f, 0.03f);
            // A press and release without movement leaves no undo step.
            if (d.moved) finish(s);
        }
        endDrag(d);
        s.snap.dragEnds.clear();
        d.drawingBefore.reset();
        return;
    }
    if (d.triggerHeld) {
        if (d.draggedGrip >= 0) move(s, tip, h);
    } else {
        grab(s, tip, h);
    }
    // Set even when the press missed, so a held trigger swept over a grip does not grab it.
    d.triggerHeld = true;
}

void cancelGripDrag(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrGripDrag& d = s.gripDrag;
    if (d.drawingBefore) {
        std::lock_guard lock(shared.stateMutex);
        // Faces need no restoring, as only finish changes them.
        shared.drawing = *d.drawingBefore;
        shared.publishDrawing();
        reselectEntities(s);
    }
    // triggerHeld is left alone, so a trigger still held neither moves nor grabs until released,
    // and that release skips finish.
    d.draggedGrip = -1;
    d.moved = false;
}

}  // namespace zelt
