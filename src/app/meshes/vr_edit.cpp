// Edit mode from the headset: the VR session writes its controller state and requests into the shared state's
// edit channel; once a frame, on the UI thread, they become the same edit-mode operations the desktop uses (a tap
// selects, a pull extrudes or moves, the Edit pie's entries), and the markers the headset draws go back.
#include "app/meshes/edit_mode.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/common/object_tool_service.h"
#include "app/common/transform_tool_service.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/document/document.h"
#include "app/meshes/runner.h"
#include "model/mesh_face_metrics.h"
#include "model/mesh_ops.h"
#include "model/mesh_select.h"
#include "scene/drawing_put_back.h"
#include "scene/polygon.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

constexpr const char* kNothingToPull = "Nothing to pull: touch a vertex / edge / face (by the select mode)";
// In vertex mode, a mesh with more vertices than this gets no dark markers for its unselected
// vertices. The selection and hover markers are still built.
constexpr std::size_t kMostMarkedVertices = 50000;
constexpr std::uint8_t kOrange[3] = {255, 159, 28};

// Looks at all three sets whatever the select mode is.
bool anySelected(const MeshEditMode& m) { return !m.selVerts.empty() || !m.selEdges.empty() || !m.selFaces.empty(); }

// A pick that hit nothing reaches the default branch and counts as not selected.
bool pickSelected(const MeshEditMode& m, const TouchPick& p)
{
    switch (p.kind) {
    case 0: return m.selVerts.count(p.vertex) != 0;
    case 1: return m.selEdges.count(p.edge) != 0;
    case 2: return m.selFaces.count(p.face) != 0;
    default: return false;
    }
}

}  // namespace

// The serial is raised under the same lock that guards the text, so a reader holding it sees a
// matching pair. It also rises when the text is unchanged, which lets a repeated message be
// noticed.
void MeshEditMode::setStatusAndVr(const std::string& text)
{
    app.shared.setStatus(text);
    std::lock_guard lock(app.shared.editChannelMutex);
    app.shared.vrMessage = text;
    app.shared.vrMessageSerial.fetch_add(1);
}

// Finds the nearest element of the kind the select mode asks for by walking the whole mesh. The
// limit starts at the radius and shrinks with each hit, so the last hit kept is the nearest; on a
// tie the later element wins.
TouchPick MeshEditMode::vrTouchPick(const glm::dvec3& point, double radius)
{
    TouchPick pick;
    const mesh::Topo& t = *meshTopo();
    double best = radius;
    if (selectMode == 0) {
        for (std::uint32_t v : t.vertices) {
            const double d = glm::length(point - t.position(v));
            if (d <= best) {
                best = d;
                pick = TouchPick{};
                pick.kind = 0;
                pick.vertex = v;
            }
        }
    } else if (selectMode == 1) {
        for (const mesh::Topo::Edge& e : t.edges) {
            const glm::dvec3 a = t.position(e.a), ab = t.position(e.b) - a;
            const double len2 = glm::dot(ab, ab);
            // Finds the nearest place on the edge as a fraction from a to b, clamped so the ends
            // count but the line beyond them does not. With a = (0,0,0), b = (2,0,0) and the point
            // at (3,1,0), 6 / 4 = 1.5 becomes 1, and the distance is taken to b. An edge of no
            // length uses a, avoiding a division by zero.
            const double u = len2 <= 1e-18 ? 0.0 : std::clamp(glm::dot(point - a, ab) / len2, 0.0, 1.0);
            const double d = glm::length(point - (a + ab * u));
            if (d <= best) {
                best = d;
                pick = TouchPick{};
                pick.kind = 1;
                pick.edge = mesh::edgeKey(e.a, e.b);
            }
        }
    } else {
        // Held for the whole loop, because ids refers straight into the shared face list.
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            if (ids.size() < 3) continue;
            std::vector<glm::dvec3> corners;
            for (std::uint32_t id : ids) corners.push_back(t.position(id));
            glm::dvec3 n(0.0);
            for (std::size_t i = 0; i < corners.size(); ++i) {
                const glm::dvec3& a = corners[i];
                const glm::dvec3& b = corners[(i + 1) % corners.size()];
                // Summing over the edges gives a normal that also suits concave outlines, with
                // twice the area as its length. A unit square in the XY plane, counter-clockwise,
                // gives (0, 0, 2).
                n += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
            }
            // Corners that all lie on one line have no normal, and normalising would divide by
            // zero.
            if (glm::length(n) < 1e-18) continue;
            n = glm::normalize(n);
            const double d = glm::dot(point - corners[0], n);
            // The distance is measured to the plane, and the point's foot on that plane must lie
            // inside the outline. Over a unit square at z = 0, the point (0.5, 0.5, 0.01) is 0.01
            // away, while (1.01, 0.5, 0) does not touch the face at all.
            if (std::abs(d) > best || !mesh::pointInFace3d(point - n * d, corners, n)) continue;
            best = std::abs(d);
            pick = TouchPick{};
            pick.kind = 2;
            // The index lets the marker code find the hovered face; the key is what the selection
            // set holds.
            pick.faceIndex = f;
            pick.face = mesh::faceKey(ids);
        }
    }
    return pick;
}

void MeshEditMode::vrTapToggle(const TouchPick& pick)
{
    auto toggle = [](auto& set, auto key) {
        // erase returns how many keys it removed, so 0 means the key was not there and has to be
        // added.
        if (!set.erase(key)) set.insert(key);
    };
    if (pick.kind == 0) {
        toggle(selVerts, pick.vertex);
        activeVertex = pick.vertex;
    } else if (pick.kind == 1) {
        toggle(selEdges, pick.edge);
    } else if (pick.kind == 2) {
        toggle(selFaces, pick.face);
    }
    refreshMeshSelection();
}

// Settles the selection, extrudes if the mode asks for it, then records where every pulled point
// starts. It sets pulling only at the very end, so a false return leaves no pull running. The
// selection may already have changed by then.
bool MeshEditMode::startVrPull(const VrEditInput& in)
{
    VrShared& s = app.shared;
    // Pulling an element that was not selected makes it the whole selection. Pulling a selected
    // one, or starting in empty space, keeps the selection and pulls all of it.
    if (vrTouched.kind >= 0 && !vrTouchedSelected) {
        selVerts.clear();
        selEdges.clear();
        selFaces.clear();
        if (vrTouched.kind == 0) {
            selVerts.insert(vrTouched.vertex);
            activeVertex = vrTouched.vertex;
        } else if (vrTouched.kind == 1) {
            selEdges.insert(vrTouched.edge);
        } else {
            selFaces.insert(vrTouched.face);
        }
        refreshMeshSelection();
    }
    VrPull& p = vrPull;
    p.before.reset();
    p.facesBefore.clear();
    p.changed.clear();
    // Mode 1 extrudes and then slides along the normal; it needs face mode with pullMoves at 0.
    // Everything else is mode 0, a free move.
    p.mode = selectMode == 2 && s.pullMoves.load() == 0 ? 1 : 0;
    p.direction = glm::dvec3(0.0);
    std::vector<std::uint32_t> toPull;
    bool extruded = false;
    if (p.mode == 1) {
        const std::vector<int> F = selectedFaceIndices();
        if (F.empty()) return false;
        // The state from before and the records the extrusion changed come from inside its own transaction.
        const mesh::Result r = runMeshOp(
            app.document.history, s,
            [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
                mesh::Result out;
                mesh::extrude(out, d, faces, object, F, {}, {});
                return out;
            },
            false, &p.before, &p.facesBefore, &p.changed);
        if (!r.ok) {
            setStatusAndVr(r.message);
            return false;
        }
        extruded = true;
        // From here on the selection is the extrusion's result, and its vertices are the ones
        // pulled.
        selectMeshResult(r);
        refreshMeshSelection();
        toPull = r.vertices;
        p.direction = r.normal;
        // Without a usable normal, each step's projection onto it would be zero and the pull would
        // stand still, so it becomes a free move instead.
        if (glm::length(p.direction) < 1e-9) p.mode = 0;
        else p.direction = glm::normalize(p.direction);
    } else {
        toPull = selectedVertexIds();
        p.before = s.snapshotDrawing();  // what a cancel puts the pulled records back to
        std::lock_guard lock(s.facesMutex);
        p.facesBefore = s.faces;
    }
    p.ids.clear();
    p.starts.clear();
    p.weights.clear();
    {
        std::lock_guard lock(s.stateMutex);
        // Ids the drawing no longer has are skipped, and the three lists grow together, so index i
        // means the same point in each. Selected points follow the hand fully, with weight 1.
        for (std::uint32_t id : toPull)
            if (const draw::DrawPoint* q = s.drawing.findPoint(id)) {
                p.ids.push_back(id);
                p.starts.push_back(q->p);
                p.weights.push_back(1.0);
            }
    }
    if (p.ids.empty()) {
        // An extrusion that found nothing to pull is taken back, not left behind without an undo step.
        if (extruded && p.before) {
            takeBackMeshOp(s, *p.before, p.changed, p.facesBefore);
            refreshMeshSelection();
        }
        return false;
    }
    // These are the records a cancel or the undo step puts back. Repeats are allowed here;
    // finishVrPull removes them.
    p.changed.insert(p.changed.end(), p.ids.begin(), p.ids.end());
    // Entries below coreCount are the pulled points themselves. vrProportionalGather adds and
    // drops neighbours after them, so this order must be kept.
    p.coreCount = p.ids.size();
    p.pivot = glm::dvec3(0.0);
    // The pivot is the mean of the start positions: (0,0,0) and (2,0,0) give (1,0,0). The list is
    // known not to be empty here.
    for (const glm::dvec3& q : p.starts) p.pivot += q;
    p.pivot /= double(p.coreCount);
    // Measured from the tip's place now, not from the press, so the travel that told the pull from
    // a tap does not make the points jump.
    p.startTip = in.rightTip;
    p.offset = glm::dvec3(0.0);
    p.scale = 1.0;
    p.scaling = false;
    // Starting at 0 makes the first step of a free move gather neighbours if the headset asks for
    // a radius.
    p.radius = 0.0;
    p.pulling = true;
    return true;
}

// Ends the pull, either as one undo step or by putting everything back. With no pull running it
// does nothing, so the frame code can call it without checking.
void MeshEditMode::finishVrPull(bool commit)
{
    VrPull& p = vrPull;
    if (!p.pulling) return;
    p.pulling = false;
    VrShared& s = app.shared;
    // Each change of radius may add the same neighbour again; sorting first brings repeats
    // together so that unique can drop them.
    std::sort(p.changed.begin(), p.changed.end());
    p.changed.erase(std::unique(p.changed.begin(), p.changed.end()), p.changed.end());
    if (commit && p.before) {
        // The step's "before" is the drawing as it stands now with only the pull's records put back, made in one
        // transaction: an edit made elsewhere during the pull is not part of the step.
        std::shared_ptr<const draw::Drawing> before;
        // The callback only copies the drawing and returns false, as it has changed nothing in it.
        s.editDrawing([&](draw::Drawing& d) {
            auto undone = std::make_shared<draw::Drawing>(d);
            draw::putBackRecords(*undone, *p.before, p.changed);
            before = std::move(undone);
            return false;
        });
        recordDrawingUndoWithFaces(s, app.document.history, before, p.facesBefore, nullptr);
        // An exact comparison works because the scale is set to 1.0 at the start and only the
        // two-handed gesture writes to it.
        const char* scaled = p.scale == 1.0 ? "" : ", scaled";
        const LengthText lengths = s.lengthText();
        // The extruded length is signed: with direction (0,0,1), an offset of (0,0,-0.2) gives
        // -0.2. A move reports the plain length of its offset.
        setStatusAndVr(p.mode == 1 ? lengths.format("Extruded %.3f m%s", glm::dot(p.offset, p.direction), scaled)
                                   : lengths.format("Moved %.3f m%s%s", glm::length(p.offset), scaled,
                                                    p.ids.size() > p.coreCount ? " (proportional)" : ""));
    } else if (p.before) {
        // A cancel restores the records and the faces, which also removes an extrusion's new
        // geometry, and records no undo step.
        takeBackMeshOp(s, *p.before, p.changed, p.facesBefore);
    }
    p.before.reset();
    p.changed.clear();
    p.ids.clear();
    p.starts.clear();
    p.weights.clear();
    refreshMeshSelection();
}

// Replaces the neighbours that follow a free move with those inside the new radius.
void MeshEditMode::vrProportionalGather(double radius)
{
    VrPull& p = vrPull;
    VrShared& s = app.shared;
    {
        std::lock_guard lock(s.stateMutex);
        // The old neighbours go back to their starts first. Otherwise their pulled positions would
        // be read below as new starts, and the shift would add up with every change of radius.
        for (std::size_t i = p.coreCount; i < p.ids.size(); ++i)
            if (draw::DrawPoint* q = s.drawing.findPoint(p.ids[i])) q->p = p.starts[i];
    }
    // changed is not cut down with these lists, so a neighbour dropped here is still covered by
    // the put-back at the end.
    p.ids.resize(p.coreCount);
    p.starts.resize(p.coreCount);
    p.weights.resize(p.coreCount);
    p.radius = radius;
    if (radius <= 1e-6) return;
    const mesh::Topo& t = *meshTopo();
    const std::unordered_set<std::uint32_t> core(p.ids.begin(), p.ids.end());
    std::lock_guard lock(s.stateMutex);
    for (std::uint32_t v : t.vertices) {
        if (core.count(v)) continue;
        const draw::DrawPoint* q = s.drawing.findPoint(v);
        if (!q) continue;
        double nearest = 1e300;
        // Measured to where the pulled points started, not to where they are now, so the set of
        // neighbours does not depend on how far the pull has gone.
        for (std::size_t i = 0; i < p.coreCount; ++i) nearest = std::min(nearest, glm::length(q->p - p.starts[i]));
        if (nearest >= radius) continue;
        const double g = nearest / radius;
        p.ids.push_back(v);
        p.changed.push_back(v);
        p.starts.push_back(q->p);
        // The weight falls smoothly from 1 beside a pulled point to 0 at the radius, with no
        // crease at either end. Halfway, g = 0.5 gives 1 - (0.75 - 0.25) = 0.5; at g = 0.25 it is
        // about 0.84.
        p.weights.push_back(1.0 - (3.0 * g * g - 2.0 * g * g * g));
    }
}

// Works out every position from its start, never from the last frame, so rounding does not build
// up and moving the hand back brings the points back.
void MeshEditMode::vrPullStep(const VrEditInput& in)
{
    VrPull& p = vrPull;
    glm::dvec3 delta = in.rightTip - p.startTip;
    // Only the part along the normal counts: with direction (0,0,1), a hand movement of (0.3, 0,
    // 0.1) becomes (0, 0, 0.1).
    if (p.mode == 1) delta = p.direction * glm::dot(delta, p.direction);
    if (in.scaleGesture && in.leftTracked) {
        const double h = glm::length(in.rightTip - in.leftTip);
        // The first frame of a gesture stores the hand distance and the scale so far, so a second
        // gesture carries on without a jump. From scale 1.5, hands going from 0.5 to 1.0 apart
        // give 3.0.
        if (!p.scaling) {
            p.scaling = true;
            p.scaleStartDistance = std::max(1e-6, h);
            p.scaleStartScale = p.scale;
        }
        // The limits keep the scale above zero, so the points cannot collapse into the pivot.
        p.scale = std::clamp(h * p.scaleStartScale / p.scaleStartDistance, 0.001, 1000.0);
    } else {
        p.scaling = false;
    }
    // Gathering walks the whole mesh, so small changes of radius are ignored: at 0.5 the change
    // must exceed 0.005. The call comes before the locks below because it takes stateMutex itself.
    if (p.mode == 0 && std::abs(in.requestedRadius - p.radius) > std::max(1e-4, 0.01 * p.radius))
        vrProportionalGather(in.requestedRadius);
    p.offset = delta;
    VrShared& s = app.shared;
    std::lock_guard editLock(s.editMutex);
    std::lock_guard stateLock(s.stateMutex);
    std::lock_guard facesLock(s.facesMutex);
    s.absorbLineEdits();  // the publication below would otherwise drop a line edit not taken in yet
    for (std::size_t i = 0; i < p.ids.size(); ++i)
        if (draw::DrawPoint* q = s.drawing.findPoint(p.ids[i])) {
            const glm::dvec3 start = p.starts[i];
            // Scales about the pivot, adds the offset, then goes the weighted part of the way
            // there. On one axis, with start 2, pivot 1, scale 2 and offset 0.5, the goal is 3.5;
            // weight 1 reaches it and weight 0.5 stops at 2.75.
            q->p = start + p.weights[i] * ((p.pivot + p.scale * (start - p.pivot) + p.offset) - start);
        }
    s.publishDrawing();
}

// Builds both lists from scratch and hands them over in one swap. Outside edit mode they stay
// empty, which clears the markers shown before.
void MeshEditMode::publishVrEditMarkers(const TouchPick& hover)
{
    std::vector<EditMarkerPoint> points;
    std::vector<EditMarkerLine> lines;
    if (editMode) {
        const mesh::Topo& t = *meshTopo();
        // Positions are read from the drawing, since a pull moves points there every frame; the
        // topology's own position is the fallback for an id not found.
        std::unordered_map<std::uint32_t, glm::dvec3> now;
        {
            std::lock_guard lock(app.shared.stateMutex);
            for (std::uint32_t v : t.vertices)
                if (const draw::DrawPoint* q = app.shared.drawing.findPoint(v)) now[v] = q->p;
        }
        auto at = [&](std::uint32_t v) {
            const auto it = now.find(v);
            return it != now.end() ? it->second : t.position(v);
        };
        auto point = [&](const glm::dvec3& p, std::uint8_t r, std::uint8_t g, std::uint8_t b) { points.push_back({p, r, g, b}); };
        auto line = [&](const glm::dvec3& a, const glm::dvec3& b, const std::uint8_t* c) { lines.push_back({a, b, c[0], c[1], c[2]}); };
        if (selectMode == 0 && t.vertices.size() <= kMostMarkedVertices)
            for (std::uint32_t v : t.vertices)
                if (!selVerts.count(v)) point(at(v), 30, 30, 36);
        for (std::uint32_t v : meshPoints) point(at(v), kOrange[0], kOrange[1], kOrange[2]);
        // A selected key is drawn only while the mesh still has an edge with that key.
        std::unordered_set<std::uint64_t> topoEdges;
        for (const mesh::Topo::Edge& e : t.edges) topoEdges.insert(mesh::edgeKey(e.a, e.b));
        for (std::uint64_t k : selEdges)
            if (topoEdges.count(k)) line(at(mesh::keyHigh(k)), at(mesh::keyLow(k)), kOrange);
        static const std::uint8_t kWhite[3] = {255, 255, 255};
        {
            std::lock_guard lock(app.shared.facesMutex);
            for (int f : t.faces) {
                const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
                if (ids.empty()) continue;
                const bool hovered = hover.kind == 2 && hover.faceIndex == f;
                if (!hovered && !selFaces.count(mesh::faceKey(ids))) continue;
                // The modulo closes the outline, so four corners give 0-1, 1-2, 2-3 and 3-0. Hover
                // white wins over selection orange.
                for (std::size_t i = 0; i < ids.size(); ++i) line(at(ids[i]), at(ids[(i + 1) % ids.size()]), hovered ? kWhite : kOrange);
            }
        }
        if (hover.kind == 0) point(at(hover.vertex), 255, 255, 255);
        if (hover.kind == 1) line(at(mesh::keyHigh(hover.edge)), at(mesh::keyLow(hover.edge)), kWhite);
        if (vrPull.pulling && vrPull.radius > 1e-6) {
            static const std::uint8_t kRing[3] = {60, 200, 255};
            const glm::dvec3 c = vrPull.pivot + vrPull.offset;
            const double r = vrPull.radius;
            // Three circles of 48 segments, in the YZ, ZX and XY planes, outline the proportional
            // radius as a ball around the moved pivot.
            for (int plane = 0; plane < 3; ++plane)
                for (int k = 0; k < 48; ++k) {
                    auto ring = [&](int step) {
                        const double a = step * 2.0 * M_PI / 48.0;
                        glm::dvec3 p(0.0);
                        p[(plane + 1) % 3] = std::cos(a) * r;
                        p[(plane + 2) % 3] = std::sin(a) * r;
                        return c + p;
                    };
                    line(ring(k), ring(k + 1), kRing);
                }
        }
    }
    std::lock_guard lock(app.shared.editChannelMutex);
    VrShared& s = app.shared;
    // With nothing to show now or before, the serial stays put. Going from some markers to none
    // still passes, so the old ones are cleared.
    if (points.empty() && lines.empty() && s.editMarkerPoints.empty() && s.editMarkerLines.empty()) return;
    s.editMarkerPoints.swap(points);
    s.editMarkerLines.swap(lines);
    s.editMarkerSerial.fetch_add(1);
}

// Runs once a frame: handles mode and pie requests, then the trigger. A press arms, a release
// without much movement is a tap, enough movement starts a pull, and releasing that commits it.
void MeshEditMode::vrEditMode()
{
    VrShared& s = app.shared;
    s.vrEditMode.store(editMode ? 1 : 0);
    s.editSelectMode.store(selectMode);
    const std::uint64_t toggles = s.editModeRequests.load(), pies = s.editRadialRequests.load();
    // Requests counted before the first call are taken as already seen, so none of them fires at
    // startup.
    if (!vrInitialised) {
        vrInitialised = true;
        vrSeenToggles = toggles;
        vrSeenPieRequests = pies;
    }
    if (!s.vrLive.load()) {
        finishVrPull(false);
        vrArmed = false;  // a press the session did not see end never becomes a pull later
        vrSeenToggles = toggles;
        vrSeenPieRequests = pies;
        return;
    }
    const bool busy = app.transformToolService->busy() || modalKind != 0 || extrudePending || app.objectToolService->trimRunning();
    if (toggles != vrSeenToggles) {
        // Marked as seen even when busy, so a refused request is dropped and not carried out
        // later. Several toggles between two calls act as one.
        vrSeenToggles = toggles;
        if (!busy && !vrPull.pulling) {
            if (!editMode) {
                enterEditMode();
                setStatusAndVr(editMode ? "Edit mode: tap to select, pull to extrude / move (left grip: the Edit pie)"
                                        : "Edit mode: select an object first");
            } else {
                enterObjectMode();
                setStatusAndVr("Edit mode: off");
            }
        }
    }
    if (pies != vrSeenPieRequests) {
        vrSeenPieRequests = pies;
        if (editMode && !busy && !vrPull.pulling) {
            switch (s.editRadialChoice.load()) {
            case 0: setSelectMode(0), setStatusAndVr("Select: vertices"); break;
            case 1: setSelectMode(1), setStatusAndVr("Select: edges"); break;
            case 2: setSelectMode(2), setStatusAndVr("Select: faces"); break;
            case 3: {
                // startVrPull reads this when a pull begins, so the choice holds from the next
                // pull on.
                const int moves = s.pullMoves.load() == 0 ? 1 : 0;
                s.pullMoves.store(moves);
                setStatusAndVr(moves ? "Pulling a face moves it" : "Pulling a face extrudes it");
                break;
            }
            case 4:
                if (anySelected(*this)) {
                    selectAllMesh(0);
                    setStatusAndVr("Selected: nothing");
                } else {
                    selectAllMesh(1);
                    setStatusAndVr("Selected: all");
                }
                break;
            case 5:
                fillSelection();
                // Passes the status line, as it stands after the operation, on to the headset.
                setStatusAndVr(s.statusText());
                break;
            case 6:
                deleteMeshSelection(selectMode);
                setStatusAndVr(s.statusText());
                break;
            case 7:
                enterObjectMode();
                setStatusAndVr("Edit mode: off");
                break;
            default: break;
            }
        }
    }
    VrEditInput in;
    {
        // One copy under the lock gives the whole frame a single consistent controller state.
        std::lock_guard lock(s.editChannelMutex);
        in = s.vrEditInput;
    }
    TouchPick hover;
    if (editMode) {
        if (in.pressSerial != vrSeenPress && in.triggerHeld && in.tipActive && !busy) {
            vrSeenPress = in.pressSerial;
            vrArmed = true;
            vrTouched = vrTouchPick(in.rightTip, in.touchRadius);
            // Noted at the press, because it decides later whether a pull keeps the selection or
            // replaces it.
            vrTouchedSelected = pickSelected(*this, vrTouched);
            vrPressTip = in.rightTip;
        }
        if (vrArmed) {
            if (!in.triggerHeld) {
                vrArmed = false;
                if (vrPull.pulling) {
                    finishVrPull(true);
                } else if (vrTouched.kind < 0) {
                    selVerts.clear();
                    selEdges.clear();
                    selFaces.clear();
                    refreshMeshSelection();
                } else {
                    vrTapToggle(vrTouched);
                }
            } else if (vrPull.pulling) {
                vrPullStep(in);
            } else if (glm::length(in.rightTip - vrPressTip) > std::max(0.002, 0.25 * in.touchRadius)) {
                // The tip has moved further than 0.002 or a quarter of the touch radius, whichever
                // is larger; with a radius of 0.02 that is 0.005. Smaller movements stay a tap.
                if (vrTouched.kind >= 0 || anySelected(*this)) {
                    if (!startVrPull(in)) {
                        // Disarming stops the failed start from being tried again each frame while
                        // the trigger is held.
                        vrArmed = false;
                        setStatusAndVr(kNothingToPull);
                    }
                } else {
                    vrArmed = false;
                }
                if (vrPull.pulling) vrPullStep(in);
            }
        }
        if (!vrPull.pulling && in.tipActive) hover = vrTouchPick(in.rightTip, in.touchRadius);
    } else {
        finishVrPull(false);
        // A press made outside edit mode counts as used, so holding the trigger while the mode
        // turns on selects nothing.
        vrSeenPress = in.pressSerial;
    }
    publishVrEditMarkers(hover);
}

}  // namespace zelt
