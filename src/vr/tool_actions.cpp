/*
 * Turns controller buttons into tool actions. dispatchButtons compares this frame's buttons with
 * the state it kept, decides between tap and hold, and passes the bound action code to vrToolStep,
 * whose switch calls the helpers above it to place points, select, cancel or change modes.
 * Selections live in the session, with counts and point ids mirrored in VrShared, so both sides
 * must be updated together. Shared lists are touched under their mutexes and simple settings are
 * atomics; undo and redo are only requested here, by raising a counter.
 */
#include "vr/tool_actions.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/drawing_tools.h"
#include "vr/edit_commit.h"
#include "vr/grip_drag.h"
#include "vr/move_tool.h"
#include "vr/poses.h"
#include "vr/session_record.h"
#include "vr/surface_points.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace zelt {
namespace {

// The colour action wraps with % 7, so that number must follow the table's length.
constexpr std::uint32_t kPalette[7] = {0xFFEA00, 0x4285F4, 0x34A853, 0xEA4335, 0xFF6D00, 0xA142F4, 0xFFFFFF};

// Pick radii are divided by this, so the reach stays the same in the room however the cloud is
// scaled: at 0.5, a radius of 0.1 covers 0.2 cloud units. The floor prevents a division by zero.
float toolScale(const VrSession& s) { return std::max(1e-5f, s.frameScale); }

void clearLineSelection(VrSession& s)
{
    s.vrLineSel.clear();
    s.shared->vrSelectedLineCount.store(0);
}

// Empties the shared ids and the session's copy. The generation is raised after the change, so a
// reader that sees the new number also finds the new list.
void clearPointSelection(VrSession& s)
{
    VrShared& shared = *s.shared;
    {
        std::lock_guard lock(shared.editMutex);
        shared.selectedPointIds.clear();
    }
    shared.selectedPointsGeneration.fetch_add(1);
    s.vrSelectedPointIds.clear();
}

// A point of the unfinished drawing is taken back first, and the request counter is left alone;
// only with none placed is an undo requested. clearSelection counts in that second case alone.
void undoPlacedPointOrAskDesktop(VrSession& s, bool clearSelection)
{
    if (!s.snap.placedPoints.empty()) {
        s.snap.placedPoints.pop_back();
        s.shared->vrPlacedPointCount.store(std::int32_t(s.snap.placedPoints.size()));
        return;
    }
    s.shared->vrUndoRequests.fetch_add(1);
    if (clearSelection) clearLineSelection(s);
}

void wristButton(VrSession& s, int button)
{
    VrShared& shared = *s.shared;
    switch (button) {
    case 0: toggleSnapRemembered(s); break;
    case 1: clearLineSelection(s); break;
    // Unlike action 10, this keeps the points already placed when continuous mode goes off.
    case 2: s.snap.continuousMode = !s.snap.continuousMode, s.snap.chainStartSet = false; break;
    case 3: shared.orthoMode.store((shared.orthoMode.load() + 1) % 3); break;
    case 4: shared.planToggleRequests.fetch_add(1); break;
    case 5: undoPlacedPointOrAskDesktop(s, true); break;
    case 6: shared.vrRedoRequests.fetch_add(1), clearLineSelection(s); break;
    default: break;
    }
    vrHapticPulse(s, 1, 0.4f, 0.03f);
}

// The right hand's trigger first serves the guide panel's close button, then a hovered wrist
// button, and reaches the drawing only after both. Each of them returns, so one press never does
// two things.
void placePoint(VrSession& s, int hand)
{
    if (hand == 1 && s.guidePanelOpen && s.guidePanelCloseHover) {
        s.guidePanelOpen = false;
        showToast(s, "Guide closed", 1.0);
        vrHapticPulse(s, 1, 0.4f, 0.03f);
        return;
    }
    if (hand == 1 && s.wristButtonHover >= 0 && !s.handMenuOpen) {
        wristButton(s, s.wristButtonHover);
        return;
    }
    // While a grip or surface vertex is being dragged, the menu is open or the hand is untracked,
    // the press must not leave a point behind.
    if (s.gripDrag.active || s.surfaceDragActive || !s.handValid[std::size_t(hand)] || s.handMenuOpen) return;
    const glm::vec3 p = s.tipWorld[std::size_t(hand)];
    if (s.shared->drawTool.load() == 8)
        placeMovePoint(s, hand, p);
    else
        placeToolPoint(s, hand, p);
}

// Switches the plane off, or fits a new one to the selected cloud points. The version is raised on
// every change of state, and a failed attempt leaves the plane untouched.
void toggleWorkPlane(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrWorkPlaneState& w = s.plane;
    if (w.workPlaneActive) {
        w.workPlaneActive = false;
        ++w.workPlaneVersion;
        shared.vrPlaneFromView.store(0);
        showToast(s, "Work plane: OFF", 1.5);
        return;
    }
    std::vector<glm::vec3> points;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        // The mask runs parallel to the cloud's points, so one of another length can't be matched
        // and counts as no selection. Points with a NaN x are passed over.
        if (s.cloud && shared.pointSelectionMask.size() == s.cloud->points.size())
            for (std::size_t i = 0; i < s.cloud->points.size(); ++i) {
                const OctPoint& p = s.cloud->points[i];
                if (shared.pointSelectionMask[i] && !std::isnan(p.x)) points.emplace_back(p.x, p.y, p.z);
            }
    }
    glm::vec3 centroid, normal;
    // At least eight points are needed, and fitPlane can still refuse a degenerate set; both cases
    // end in the same hint.
    if (points.size() > 7 && fitPlane(points, centroid, normal)) {
        w.workPlaneOrigin = centroid;
        w.workPlaneNormal = orientPlaneNormal(normal);
        w.workPlaneActive = true;
        ++w.workPlaneVersion;
        shared.vrPlaneFromView.store(1);
        s.edgeRefineRequest = true;
        showToast(s, "Work plane set (" + std::to_string(points.size()) + " selected pts)", 1.5);
        vrHapticPulse(s, 1, 0.6f, 0.04f);
    } else {
        showToast(s, "PLAN: select cloud points first (left-trigger SELECT radial)", 1.5);
        vrHapticPulse(s, 1, 0.2f, 0.02f);
    }
}

// Toggles the nearest shown standalone point that nothing else uses. Its reach of 0.05 is half
// that of lines, so a point takes precedence only when the tip is close to it.
bool pickDrawingPoint(VrSession& s, const glm::vec3& p, float scale)
{
    VrShared& shared = *s.shared;
    // Zero stands for "none found".
    std::uint32_t found = 0;
    {
        std::lock_guard lock(shared.stateMutex);
        const std::unordered_set<std::uint32_t> used = shared.usedPointIds();
        float best = 0.05f / scale;
        for (const draw::DrawPoint& point : shared.drawing.points) {
            if (!(point.f & draw::kPointStandalone) || used.count(point.id) || !shared.drawing.isPointShown(point))
                continue;
            const float d = glm::length(glm::vec3(point.p - s.cloudOrigin) - p);
            if (d < best) best = d, found = point.id;
        }
    }
    if (!found) return false;
    bool selected;
    {
        // stateMutex has been released by now; the two locks are taken one after the other and
        // never nested here.
        std::lock_guard lock(shared.editMutex);
        auto& ids = shared.selectedPointIds;
        const auto it = std::find(ids.begin(), ids.end(), found);
        selected = it == ids.end();
        if (selected)
            ids.push_back(found);
        else
            ids.erase(it);
        // Copied under the lock, so the session's list matches the shared one exactly.
        s.vrSelectedPointIds = ids;
    }
    shared.selectedPointsGeneration.fetch_add(1);
    showToast(s, selected ? "Point selected (grab its sphere to move it)" : "Point deselected", 1.4);
    vrHapticPulse(s, 1, 0.4f, 0.03f);
    return true;
}

// Toggles the line under the tip. When that deselects a line belonging to an object, the object's
// points leave the point selection too, so no part of it stays selected unseen.
bool pickLine(VrSession& s, const glm::vec3& p, float scale)
{
    VrShared& shared = *s.shared;
    std::uint32_t objectToDrop = 0;
    {
        std::lock_guard lock(shared.stateMutex);
        const std::int32_t line = nearestLineRecord(s, p, 0.1f / scale);
        if (line < 0) return false;
        const bool nowSelected = shared.toggleClickSelection(s.vrLineSel, line);
        if (!nowSelected) objectToDrop = shared.objectOfLine(line);
        if (objectToDrop) {
            std::vector<std::uint32_t> keep;
            // This has to happen inside the state lock, which pointInObject requires of its
            // caller; the shared ids follow later under editMutex.
            for (std::uint32_t id : s.vrSelectedPointIds)
                if (!pointInObject(shared, id, objectToDrop)) keep.push_back(id);
            s.vrSelectedPointIds = std::move(keep);
        }
    }
    if (objectToDrop) {
        {
            std::lock_guard lock(shared.editMutex);
            shared.selectedPointIds = s.vrSelectedPointIds;
        }
        shared.selectedPointsGeneration.fetch_add(1);
    }
    shared.vrSelectedLineCount.store(std::int32_t(s.vrLineSel.size()));
    vrHapticPulse(s, 1, 0.4f, 0.03f);
    return true;
}

// Even-odd test: counts the edges that a ray from q towards +x crosses. In the square
// (0,0)..(2,2), q = (1,1) crosses only the edge at x = 2, one crossing, so it is inside. A
// horizontal edge fails the first condition, which also keeps the division from meeting zero.
bool insidePolygon(const std::vector<glm::vec2>& polygon, const glm::vec2& q)
{
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const glm::vec2& a = polygon[j];
        const glm::vec2& b = polygon[i];
        if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

// Selects the lines along the border of the face under the tip. A face qualifies when the tip is
// within reach of its plane and its projection falls inside the outline; among several the nearest
// plane wins.
bool pickFace(VrSession& s, const glm::vec3& p, float scale)
{
    VrShared& shared = *s.shared;
    std::vector<std::int32_t> lines;
    {
        // Both locks stay held to the end of the block, because `best` points into shared.faces
        // and the lines are read as well.
        std::lock_guard state(shared.stateMutex);
        std::lock_guard faces(shared.facesMutex);
        const Face* best = nullptr;
        float bestDistance = 0;
        for (const Face& face : shared.faces) {
            // Written as a negated comparison so that a NaN normal is refused along with a zero
            // one.
            if (face.vertices.size() <= 2 || !(glm::length(face.normal) > 1e-6)) continue;
            const glm::vec3 n = glm::vec3(glm::normalize(face.normal));
            const glm::vec3 o(face.vertices[0] - s.cloudOrigin);
            const float d = glm::dot(p - o, n);
            if (std::fabs(d) > 0.1f / scale) continue;
            const glm::vec3 toSecond = glm::vec3(face.vertices[1] - s.cloudOrigin) - o;
            if (glm::length(toSecond) < 1e-6f) continue;
            // u along the first edge and w across it span the face's plane, so the outline and the
            // tip can be compared in 2D. A first edge too short to give a direction rules the face
            // out.
            const glm::vec3 u = glm::normalize(toSecond), w = glm::cross(n, u);
            std::vector<glm::vec2> polygon;
            for (const glm::dvec3& v : face.vertices) {
                const glm::vec3 q = glm::vec3(v - s.cloudOrigin) - o;
                polygon.emplace_back(glm::dot(q, u), glm::dot(q, w));
            }
            const glm::vec3 q = p - o;
            if (!insidePolygon(polygon, {glm::dot(q, u), glm::dot(q, w)})) continue;
            if (!best || std::fabs(d) < bestDistance) best = &face, bestDistance = std::fabs(d);
        }
        if (!best) return false;
        auto same = [](const glm::dvec3& a, const glm::dvec3& b) {
            const glm::dvec3 d = a - b;
            // Compares squared distance, so ends up to 0.001 apart count as the same point.
            return glm::dot(d, d) <= 1e-6;
        };
        const std::size_t n = best->vertices.size();
        for (std::size_t i = 0; i < shared.lines.size(); ++i) {
            const LineRecord& r = shared.lines[i];
            for (std::size_t k = 0; k < n; ++k) {
                const glm::dvec3& a = best->vertices[k];
                const glm::dvec3& b = best->vertices[(k + 1) % n];
                // A line may run either way along the edge. The modulo above joins the last vertex
                // to the first, so the closing edge is matched too.
                if ((same(r.a, a) && same(r.b, b)) || (same(r.a, b) && same(r.b, a))) {
                    lines.push_back(std::int32_t(i));
                    break;
                }
            }
        }
    }
    // Replaces the line selection instead of adding to it, even when no line matches an edge.
    s.vrLineSel = lines;
    shared.vrSelectedLineCount.store(std::int32_t(lines.size()));
    showToast(s, "Face selected (" + std::to_string(lines.size()) + " lines)", 1.4);
    vrHapticPulse(s, 1, 0.5f, 0.04f);
    return true;
}

// Tries point, line and face in that order and stops at the first hit. A miss clears whatever is
// selected, and does so silently when there is nothing to clear.
void pickAtPointer(VrSession& s)
{
    const float scale = toolScale(s);
    const glm::vec3 p = s.tipWorld[1];
    if (pickDrawingPoint(s, p, scale) || pickLine(s, p, scale) || pickFace(s, p, scale)) return;
    if (s.vrLineSel.empty() && s.vrSelectedPointIds.empty()) return;
    clearLineSelection(s);
    clearPointSelection(s);
    showToast(s, "Selection cleared", 1.4);
    vrHapticPulse(s, 1, 0.4f, 0.03f);
}

// One action whose meaning depends on what is under way: during a surface grab it toggles the
// normal lock, during a grip drag or an unfinished drawing the ortho lock, and otherwise it picks.
void selectLine(VrSession& s)
{
    VrShared& shared = *s.shared;
    // A cancelled grab stays `grabbing` with surface -1 until the trigger is released, hence the
    // second test.
    if (s.surfaceGrab.grabbing && s.surfaceGrab.surface >= 0) {
        toggleSurfaceLock(s);
        return;
    }
    if (s.gripDrag.active) {
        // Both ortho off and mode 1 go to 2 here, and only 2 goes back to off.
        const bool on = shared.orthoMode.load() != 2;
        shared.orthoMode.store(on ? 2 : 0);
        showToast(s, on ? "Ortho: WORLD (reposition)" : "Ortho: OFF", 1.6);
        vrHapticPulse(s, 1, 0.4f, 0.03f);
        return;
    }
    if (!s.snap.placedPoints.empty()) {
        s.snap.orthoNormalLock = !s.snap.orthoNormalLock;
        shared.orthoMode.store(s.snap.orthoNormalLock ? 2 : 0);
        showToast(s, !s.snap.orthoNormalLock ? "Ortho: OFF"
                     : s.plane.workPlaneActive ? "Draw along the work-plane normal (ortho world)"
                                                : "Ortho: WORLD",
                  1.6);
        vrHapticPulse(s, 1, 0.4f, 0.03f);
        return;
    }
    if (s.handValid[1]) pickAtPointer(s);
}

// Floods outwards from the line under the tip: each line taken from the queue adds the unseen ones
// that share an end with it. If A meets B and B meets C, starting at A selects all three. Every
// queued line is compared with the whole drawing, so the time can grow with the square of the line
// count, under the state lock.
void selectConnected(VrSession& s)
{
    if (!s.snap.placedPoints.empty() || !s.handValid[1]) return;
    VrShared& shared = *s.shared;
    const float scale = toolScale(s);
    std::vector<std::int32_t> reached;
    {
        std::lock_guard lock(shared.stateMutex);
        const std::int32_t start = nearestLineRecord(s, s.tipWorld[1], 0.1f / scale);
        if (start < 0) return;
        const std::size_t n = shared.lines.size();
        std::vector<std::uint8_t> seen(n, 0);
        std::deque<std::size_t> work{std::size_t(start)};
        seen[std::size_t(start)] = 1;
        while (!work.empty()) {
            const std::size_t i = work.front();
            work.pop_front();
            for (std::size_t j = 0; j < n; ++j)
                if (!seen[j] && linesShareEnd(shared, s.cloudOrigin, i, j, 0.02f / scale)) {
                    // Marked when queued, not when taken out, so no line enters the queue twice.
                    seen[j] = 1;
                    work.push_back(j);
                }
        }
        for (std::size_t i = 0; i < n; ++i)
            if (seen[i]) reached.push_back(std::int32_t(i));
    }
    s.vrLineSel = std::move(reached);
    shared.vrSelectedLineCount.store(std::int32_t(s.vrLineSel.size()));
    vrHapticPulse(s, 1, 0.6f, 0.05f);
}

// Cancels the innermost activity only. Stopping a grip drag or a surface grab returns early and
// leaves placed points alone; otherwise the unfinished drawing goes, along with its chain start
// and ortho locks.
void cancelDrawing(VrSession& s)
{
    if (s.gripDrag.active) {
        cancelGripDrag(s);
        showToast(s, "Move cancelled", 1.5);
        vrHapticPulse(s, 1, 0.4f, 0.03f);
        return;
    }
    if (s.surfaceGrab.grabbing) {
        cancelSurfaceGrab(s);
        showToast(s, "Move cancelled", 1.5);
        vrHapticPulse(s, 1, 0.4f, 0.03f);
        return;
    }
    clearPlacedPoints(s);
    s.snap.chainStartSet = false;
    if (s.shared->orthoMode.load() != 0) s.shared->orthoMode.store(0);
    s.snap.orthoNormalLock = false;
}

}  // namespace

// The index is the action code used by vrToolStep's switch, so the two must stay in step. Codes
// outside the table read "None".
const char* vrActionName(int code)
{
    static const char* names[kVrActionCount] = {"",
                                                "Place point",
                                                "Undo",
                                                "Clear",
                                                "Toggle menu",
                                                "Cycle tool",
                                                "Cycle color",
                                                "Reset view",
                                                "Cycle snap",
                                                "(unused)",
                                                "Toggle Cont. Drawing",
                                                "Cancel drawing",
                                                "Redo",
                                                "Toggle ortho",
                                                "Toggle work plane",
                                                "Select line",
                                                "Close polygon",
                                                "Cycle layer",
                                                "Select connected",
                                                "Clear selection",
                                                "Recenter"};
    return code >= 0 && code < kVrActionCount ? names[code] : "None";
}

// A plane has two opposite normals, and this settles on one: the first of z, y, x that is not
// close to zero is made positive. (0,0,-1) becomes (0,0,1) and (0,-1,0) becomes (0,1,0), so the
// sign no longer depends on the fit.
glm::vec3 orientPlaneNormal(glm::vec3 n)
{
    const bool flip = n.z < -1e-6f || (std::fabs(n.z) <= 1e-6f && n.y < -1e-6f) ||
                      (std::fabs(n.z) <= 1e-6f && std::fabs(n.y) <= 1e-6f && n.x < 0);
    return flip ? -n : n;
}

// Returns the index of the segment closest to p and strictly within the radius, or -1; on a tie
// the first one stays. It takes no lock itself, and its callers here hold stateMutex.
std::int32_t nearestLineRecord(const VrSession& s, const glm::vec3& p, float radius)
{
    const VrShared& shared = *s.shared;
    std::int32_t best = -1;
    float bestDistance = radius;
    for (std::size_t i = 0; i < shared.lines.size(); ++i) {
        const glm::vec3 a(shared.lines[i].a - s.cloudOrigin), b(shared.lines[i].b - s.cloudOrigin);
        const glm::vec3 d = b - a;
        const float len2 = glm::dot(d, d);
        // Clamping keeps the foot on the segment: from (0,0,0) to (4,0,0) with p = (5,1,0), t is
        // 20 / 16 = 1.25, cut to 1, so the distance is measured to the end. A segment of almost no
        // length is treated as its first point.
        const float t = len2 <= 1e-9f ? 0.0f : std::clamp(glm::dot(p - a, d) / len2, 0.0f, 1.0f);
        const float distance = glm::length(a + d * t - p);
        if (distance < bestDistance) bestDistance = distance, best = std::int32_t(i);
    }
    return best;
}

// Runs one action. Its name is shown first, so an action with more to tell shows its own message
// afterwards. `hand` matters only for placing a point and closing a polygon.
void vrToolStep(VrSession& s, int code, int hand)
{
    VrShared& shared = *s.shared;
    if (code != 0) showToast(s, vrActionName(code), 1.5);
    switch (code) {
    case 1: placePoint(s, hand); break;
    case 2: undoPlacedPointOrAskDesktop(s, false); break;
    case 3: {
        VrEditContext context{shared, s.vrLineSel, s.cloudOrigin};
        commitVrEdit(context, [](draw::Drawing& d, std::vector<std::uint32_t>&) {
            // Looked up before clearing, since it can't be told afterwards whether there was
            // anything to remove.
            const bool had = !d.points.empty() || !d.entities.empty() || !d.objects.empty();
            d.clear();
            return had;
        });
        clearPlacedPoints(s);
        break;
    }
    case 4:
        s.handMenuOpen = !s.handMenuOpen;
        // The guide panel does not stay open once the menu is closed.
        if (!s.handMenuOpen) s.guidePanelOpen = false;
        break;
    case 5: shared.drawTool.store((shared.drawTool.load() + 1) % 10); break;
    case 6:
        s.dispatch.colourIndex = (s.dispatch.colourIndex + 1) % 7;
        shared.drawColor.store(kPalette[s.dispatch.colourIndex]);
        break;
    case 7:
        s.navTransform = glm::mat4(1);
        // Column 3 of the matrix is the translation. The three scale values are reset together so
        // that they agree.
        s.navTransform[3] = glm::vec4(0, 1.4f, -2.0f, 1);
        s.frameScale = s.prevScale = s.baseScale;
        shared.cloudScale.store(s.baseScale);
        break;
    case 8: toggleSnapRemembered(s); break;
    case 10:
        if (shared.drawTool.load() == 8) {
            static const char* modes[] = {"Move tool: MOVE", "Move tool: COPY", "Move tool: EXTRUDE"};
            // Clamped before stepping, so even a stored value outside 0..2 gives a valid index
            // into modes; 2 wraps to 0.
            const int mode = (std::clamp(shared.moveMode.load(), 0, 2) + 1) % 3;
            shared.moveMode.store(mode);
            showToast(s, modes[mode], 1.5);
        } else {
            s.snap.continuousMode = !s.snap.continuousMode;
            s.snap.chainStartSet = false;
            if (!s.snap.continuousMode) clearPlacedPoints(s);
            showToast(s, s.snap.continuousMode ? "Continuous: ON" : "Continuous: OFF", 1.5);
        }
        break;
    case 11: cancelDrawing(s); break;
    case 12: shared.vrRedoRequests.fetch_add(1); break;
    case 13: shared.orthoMode.store((shared.orthoMode.load() + 1) % 3); break;
    case 14: toggleWorkPlane(s); break;
    case 15: selectLine(s); break;
    case 16: closePolygon(s, hand); break;
    case 17: {
        std::string name;
        {
            std::lock_guard lock(shared.layersMutex);
            const int n = int(shared.layers.size());
            // Leaves the switch when there are no layers, and so avoids a modulo by zero. The name
            // is copied so that the toast runs without the lock.
            if (n == 0) break;
            const int next = (shared.activeLayer.load() + 1) % n;
            shared.activeLayer.store(next);
            name = shared.layers[std::size_t(next)].name;
        }
        showToast(s, "Layer: " + name, 1.5);
        break;
    }
    case 18: selectConnected(s); break;
    case 19:
        clearLineSelection(s);
        clearPointSelection(s);
        break;
    case 20: s.recenterPending = true; break;
    default: break;
    }
}

// Called with fresh samples in s.buttons. Each hand's six buttons map to a slot, hand * 6 +
// button, which indexes both the bindings and the held state: button 4 of the right hand is slot
// 10.
void dispatchButtons(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrDispatchState& d = s.dispatch;
    const VrButtonSample& now = s.buttons.now;
    auto pressedOf = [&](int hand, int button) {
        switch (button) {
        case 0: return now.trigger[hand];
        case 1: return now.grip[hand];
        case 2: return now.stickClick[hand];
        case 3: return now.menu[hand];
        case 4: return now.faceA[hand];
        default: return now.faceB[hand];
        }
    };
    for (int hand = 0; hand < 2; ++hand)
        for (int button = 0; button < 6; ++button) {
            const int slot = hand * 6 + button;
            // The left trigger and grip are not dispatched here, and the right trigger is handled
            // after the loop because it acts on release.
            if ((hand == 0 && button <= 1) || (hand == 1 && button == 0)) continue;
            if (hand == 1 && button == 2 && s.grabActive) {
                // Clearing the held state keeps a stick let go during the grab from counting as a
                // tap.
                d.buttonHeld[std::size_t(slot)] = false;
                continue;
            }
            const bool pressed = pressedOf(hand, button);
            // This button has no binding: it flips adding and removing during point selection, and
            // otherwise opens or closes the Extras radial. Its held state is updated even with the
            // menu open, so a press begun there does not fire when the menu closes.
            if (hand == 1 && button == 5) {
                if (pressed && !d.rightBHeld && !s.handMenuOpen) {
                    if (shared.ptSelMode.load()) {
                        const bool erase = shared.ptSelErase.load() == 0;
                        shared.ptSelErase.store(erase ? 1 : 0);
                        showToast(s, erase ? "Point select: REMOVE" : "Point select: ADD", 1.2);
                    } else if (s.radial.openRadial == VrRadial::Extras) {
                        openRadial(s, VrRadial::None);
                    } else {
                        openRadial(s, VrRadial::Extras);
                    }
                }
                d.rightBHeld = pressed;
                continue;
            }
            const std::size_t i = std::size_t(slot);
            const int hold = shared.buttonHold[i].load();
            if (pressed && !d.buttonHeld[i]) {
                d.buttonPressedAt[i] = s.now;
                d.buttonFired[i] = false;
                // With no hold action bound there is nothing to wait for, and the tap fires at
                // once on the press. Otherwise the tap has to wait for the release.
                if (hold == 0) {
                    vrToolStep(s, shared.buttonTap[i].load(), hand);
                    d.buttonFired[i] = true;
                }
            } else if (pressed && hold != 0 && !d.buttonFired[i] && s.now - d.buttonPressedAt[i] >= kHoldDelay) {
                vrToolStep(s, hold, hand);
                // Fires once while the button is still down; the flag stops both a repeat on the
                // next frame and a tap on release.
                d.buttonFired[i] = true;
            } else if (!pressed && d.buttonHeld[i] && !d.buttonFired[i]) {
                // Let go before kHoldDelay had passed, so it was a tap after all.
                vrToolStep(s, shared.buttonTap[i].load(), hand);
            }
            d.buttonHeld[i] = pressed;
        }
    const bool rightTrigger = now.trigger[1], wasRightTrigger = s.buttons.prev.trigger[1];
    // A press that closed the hand menu (its X) is the menu's: its release places nothing.
    if (releasedNow(rightTrigger, wasRightTrigger) && !s.handMenuOpen && !s.panels.menu.triggerHeld &&
        !shared.ptSelMode.load() && !d.guideThisFrame && !s.editStrokeActive)
        vrToolStep(s, shared.buttonTap[6].load(), 1);
    // The reach survives while the trigger is held or point selection is on, and falls back to
    // zero otherwise.
    if (!rightTrigger && !shared.ptSelMode.load()) s.pointerReach = 0;
}

}  // namespace zelt
