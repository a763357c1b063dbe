// The modal slide of edit mode: the loop cut (pointing with its ring previewed, then sliding the new loop along
// its edges) and the width tools (inset, bevel, bevel vertices), whose width follows the mouse's distance from
// their centre; typed values, keep and take back. And the merge, a single step.
#include "app/meshes/edit_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/view_tool_service.h"
#include "cad/cad_view.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/meshes/runner.h"
#include "app/common/transform_text.h"
#include "model/mesh_ops.h"
#include "model/mesh_select.h"
#include "ui/imgui_glue/screen_point.h"
#include "render/view_camera.h"

namespace zelt {
namespace {

// Kinds 4 and 5 both fall to the default: 5 is the loop cut while it still points at an edge, 4
// the same tool once the new loop slides.
const char* modalName(int kind)
{
    switch (kind) {
    case 1: return "Inset";
    case 2: return "Bevel";
    case 3: return "Bevel vertices";
    default: return "Loop cut";
    }
}

}  // namespace

// Only enters the pointing stage, kind 5. The drawing stays as it is until a click reaches
// commitLoopCut, so cancelling here has nothing to take back.
void MeshEditMode::startLoopCut(const ImVec2& mouse)
{
    if (modalKind != 0 || extrudePending) return;
    modalKind = 5;
    previewLoopCut(mouse);
    app.shared.setStatus("Loop cut: point at an edge -- the ring across it is shown; click to cut, Esc cancels");
}

// Rebuilds the preview from nothing on each call. loopCutEdge stays 0 when no edge is near or its
// ring has no faces, and commitLoopCut reads that 0 as nothing to cut.
void MeshEditMode::previewLoopCut(const ImVec2& mouse)
{
    previewSegments.clear();
    loopCutEdge = 0;
    const int e = pickMeshEdge(mouse);
    if (e < 0) return;
    const mesh::Topo& t = *meshTopo();
    // A copy taken under the lock, so the walk around the ring does not hold facesMutex.
    std::vector<Face> faces;
    {
        std::lock_guard lock(app.shared.facesMutex);
        faces = app.shared.faces;
    }
    const mesh::EdgeRing ring = mesh::edgeRing(t, faces, e);
    if (ring.faces.empty()) return;
    // The edge is remembered by the key of its two point ids, not by its index e, which counts
    // only within this topology.
    loopCutEdge = mesh::edgeKey(t.edges[std::size_t(e)].a, t.edges[std::size_t(e)].b);
    std::vector<glm::dvec3> mids;
    for (const auto& [a, b] : ring.edges) mids.push_back((t.position(a) + t.position(b)) * 0.5);
    // The modulo closes the ring: 4 faces with 4 edge middles give 0-1, 1-2, 2-3 and 3-0. With one
    // middle more than faces, the strip stays open and the last segment ends at the last middle.
    for (std::size_t i = 0; i < ring.faces.size() && !mids.empty(); ++i)
        previewSegments.push_back({mids[i % mids.size()], mids[(i + 1) % mids.size()]});
}

// Turns the pointing stage (5) into the sliding stage (4). The cut is in the shared drawing from
// here on but has no undo step yet; endModal records it. If the operator fails, modalKind is left
// at 0 and the tool is over.
bool MeshEditMode::commitLoopCut(const ImVec2& mouse)
{
    if (loopCutEdge == 0) return false;
    modalKind = 0;
    previewSegments.clear();
    const std::uint64_t edge = loopCutEdge;
    loopCutEdge = 0;
    // With recordUndo false, the state from before lands in the modal fields, where endModal finds
    // it for the undo step or the take-back.
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::loopCut(out, d, faces, object, edge);
            return out;
        },
        false, &modalBefore, &modalFacesBefore, &modalChanged);
    if (!r.ok) {
        app.shared.setStatus(r.message.empty() ? "Loop cut: no ring there" : r.message);
        return false;
    }
    modalSlides = r.slides;
    // applyModalValue moves these vertices later, and the take-back restores only the ids listed
    // in modalChanged, so they must be in the list even if the operator left them alone.
    for (const mesh::Slide& slide : modalSlides) modalChanged.push_back(slide.vertex);
    modalResult = std::make_shared<const mesh::Result>(r);
    modalKind = 4;
    modalValue = 0.5;
    modalText.clear();
    // Both ends begin at the mouse, so without slides the segment has no length and modalFrame's
    // mouse value stays at 0.5.
    modalStartMouse = modalSegment[0] = modalSegment[1] = mouse;
    if (!modalSlides.empty()) {
        // The first slide, seen on the screen, sets the mouse's direction and scale for the whole
        // loop.
        const mesh::Slide& s = modalSlides.front();
        worldToImVec2(*app.commandService->commandView(), s.origin, modalSegment[0]);
        worldToImVec2(*app.commandService->commandView(), s.origin + s.direction, modalSegment[1]);
    }
    app.shared.setStatus("Loop cut: slide it with the mouse (digits: a fraction 0..1), click / Enter sets, Esc leaves it "
                         "in the middle");
    return true;
}

// Runs the operator at once on the selection and keeps its slides; the width then only moves
// points along them. Kind 1 insets faces, 2 bevels edges, 3 bevels vertices. Returns false, with
// no tool running, when another one is active or the operator fails.
bool MeshEditMode::modalWidth(int kind, const ImVec2& mouse)
{
    if (modalKind != 0 || extrudePending) return false;
    // Must come before the selection is read below, because the inset works on selected faces.
    if (kind == 1 && selectMode != 2) setSelectMode(2);
    const std::vector<int> F = kind == 1 ? selectedFaceIndices() : std::vector<int>{};
    const std::vector<std::uint64_t> E = kind == 2 ? selectedEdgeKeys() : std::vector<std::uint64_t>{};
    const std::vector<std::uint32_t> P = kind == 3 ? selectedVertexIds() : std::vector<std::uint32_t>{};
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            if (kind == 1) mesh::insetFaces(out, d, faces, object, F);
            else if (kind == 2) mesh::bevelEdges(out, d, faces, object, E);
            else mesh::bevelVertices(out, d, faces, object, P);
            return out;
        },
        false, &modalBefore, &modalFacesBefore, &modalChanged);
    if (!r.ok) {
        app.shared.setStatus(r.message);
        return false;
    }
    modalSlides = r.slides;
    for (const mesh::Slide& slide : modalSlides) modalChanged.push_back(slide.vertex);
    modalResult = std::make_shared<const mesh::Result>(r);
    modalKind = kind;
    modalText.clear();
    modalValue = 0.0;
    // The centre is the mean of the slide origins; the mouse's distance from it on the screen
    // becomes the width. The divisor is at least 1, so an empty slide list does not divide by
    // zero.
    modalPivot = glm::dvec3(0.0);
    for (const mesh::Slide& s : modalSlides) modalPivot += s.origin;
    modalPivot /= double(std::max<std::size_t>(modalSlides.size(), 1));
    modalStartMouse = mouse;
    // Stays in force when the centre or the point beside it cannot be projected.
    modalPixelsPerMetre = 100.0f;
    const CameraSettings& cam = app.document.picture.camera();
    const glm::dmat3 rotation(glm::mat3(app.document.picture.frame().view));
    const glm::dvec3 d = glm::normalize(glm::inverse(rotation) * glm::dvec3(std::cos(cam.yaw), 0.0, -std::sin(cam.yaw)));
    ImVec2 a, b;
    const CadView& view = *app.commandService->commandView();
    // Two points one unit apart give the scale: if they lie 80 pixels apart, 40 pixels of mouse
    // travel make a width of 0.5. The floor of 1 keeps the later division from blowing up when
    // they nearly coincide.
    if (worldToImVec2(view, modalPivot, a) && worldToImVec2(view, modalPivot + d, b))
        modalPixelsPerMetre = std::max(1.0f, std::hypot(b.x - a.x, b.y - a.y));
    // Ctrl rounds the width to hundredths of the file's unit.
    app.shared.setStatus(std::string(modalName(kind)) +
                         (app.shared.lengthText().feet()
                              ? ": move the mouse (Ctrl steps 0.01 ft, digits type the width), click / Enter sets, "
                                "Esc / right-click takes it back"
                              : ": move the mouse (Ctrl steps 1 cm, digits type the width), click / Enter sets, Esc / "
                                "right-click takes it back"));
    return true;
}

// One step of the running tool. Clicks are claimed first, before any stage returns; then the knife
// (10) and the pointing loop cut (5) go their own way, and kinds 1 to 4 share the typed or
// mouse-driven value below.
void MeshEditMode::modalFrame(const MeshEditInput& in)
{
    if (modalKind == 0) return;
    if (in.leftClick) clickTakenFrame = in.frame;
    if (in.rightClick) app.viewToolService->rightClickTaken();
    if (modalKind == 10) {
        knife.input(in, in.doubleClick);
        return;
    }
    if (modalKind == 5) {
        // Refreshed before the click is looked at, so the cut goes through the ring under the
        // mouse in this very frame.
        previewLoopCut(in.mouse);
        if (in.leftClick) commitLoopCut(in.mouse);
        else if (in.escape || in.rightClick) {
            endModal(false);
            app.shared.setStatus("Loop cut: cancelled");
        }
        return;
    }
    if (modalKind < 1 || modalKind > 4) return;
    // A comma becomes a point, so "0,25" reads as 0.25. A minus counts only after other text, as
    // in "3-1", never as the first character.
    for (char c : in.chars) {
        const bool allowed = (c >= '0' && c <= '9') || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                             c == '.' || c == '/' || c == '^';
        if (allowed && modalText.size() < 24) modalText += c == ',' ? '.' : c;
        else if (c == '-' && !modalText.empty()) modalText += c;
    }
    if (in.backspace && !modalText.empty()) modalText.pop_back();
    double v = modalValue;
    double typed = 0.0;
    // Text that does not read as a value, perhaps because it is half typed, leaves the mouse in
    // charge. A typed value skips the Shift and Ctrl steps.
    if (!modalText.empty() && evalTypedValue(modalText, typed) == TypedValueResult::Read) {
        v = typed;
    } else if (modalKind == 4) {
        const double sx = modalSegment[1].x - modalSegment[0].x, sy = modalSegment[1].y - modalSegment[0].y;
        // The mouse's travel is projected onto the slide's screen segment. With a segment of 200
        // pixels to the right, 50 pixels right give 0.5 + 50 * 200 / 40000 = 0.75; movement across
        // it changes nothing.
        v = 0.5 + ((in.mouse.x - modalStartMouse.x) * sx + (in.mouse.y - modalStartMouse.y) * sy) /
                      std::max(sx * sx + sy * sy, 1.0);
    } else {
        ImVec2 c;
        if (worldToImVec2(*app.commandService->commandView(), modalPivot, c)) {
            const double m = std::hypot(c.x - modalStartMouse.x, c.y - modalStartMouse.y);
            const double t = std::hypot(c.x - in.mouse.x, c.y - in.mouse.y);
            // An inset grows towards the centre, a bevel away from it. Starting 200 pixels out and
            // now at 150, with 100 pixels per metre, the inset is 0.5 and a bevel stays at 0.
            v = std::max(0.0, (modalKind == 1 ? m - t : t - m) / modalPixelsPerMetre);
        }
        if (in.shift) v *= 0.1;
        if (in.ctrl) v = std::round(v * 100.0) / 100.0;
    }
    // An unchanged value is not published again, except on every thirtieth frame, when the points
    // are written anew.
    if (std::fabs(v - modalValue) > 1e-12 || in.frame % 30 == 0) applyModalValue(v);
    if (in.leftClick || in.enter) {
        endModal(true);
    } else if (in.escape || in.rightClick) {
        // Esc on a sliding loop keeps the cut and centres it; only the width tools are taken back.
        if (modalKind == 4) {
            applyModalValue(0.5);
            endModal(true);
        } else {
            endModal(false);
        }
    }
}

// Places each point from its slide's origin, not from where it is now, so repeated calls do not
// add up. The points are moved and published first, then the faces are rebuilt from them.
void MeshEditMode::applyModalValue(double value)
{
    modalValue = value;
    VrShared& s = app.shared;
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        s.absorbLineEdits();  // the publication below would otherwise drop a headset edit not taken in yet
        for (const mesh::Slide& slide : modalSlides)
            if (draw::DrawPoint* p = s.drawing.findPoint(slide.vertex)) {
                // The loop keeps between 2 % and 98 % of its slide. A width stops at each slide's
                // own limit: 0.4 with limits 0.3 and 0.5 moves the points by 0.3 and 0.4.
                const double e = modalKind == 4 ? std::clamp(value, 0.02, 0.98) : std::clamp(value, 0.0, slide.limit);
                p->p = slide.origin + e * slide.direction;
            }
        s.publishDrawing();
    }
    {
        const std::uint32_t open = std::uint32_t(s.openObjectId.load());
        // State before faces, the order runMeshOp also uses; the reverse could leave two threads
        // waiting for each other.
        std::lock_guard stateLock(s.stateMutex);
        std::lock_guard facesLock(s.facesMutex);
        for (Face& f : s.faces)
            if (f.objectId == open && f.vertices.size() == f.cornerPointIds.size()) mesh::refreshFace(s.drawing, f);
    }
    s.facesRevision.fetch_add(1);
    s.editCounter.fetch_add(1);
}

// Keeping records one undo step, dropping restores the state from before. Does nothing when no
// tool runs.
void MeshEditMode::endModal(bool keep)
{
    const int kind = modalKind;
    if (kind == 0) return;
    if (kind == 10) {
        knife.leaveEditMode = false;  // ended from outside: edit mode stays
        knife.commit(false);
        return;
    }
    modalKind = 0;
    // The pointing stage has changed only its preview, so there is neither an undo step nor a
    // take-back.
    if (kind == 5) {
        previewSegments.clear();
        loopCutEdge = 0;
        return;
    }
    VrShared& s = app.shared;
    if (!keep) {
        // Restores only the records in modalChanged, so edits made elsewhere during the slide
        // survive.
        if (modalBefore) takeBackMeshOp(s, *modalBefore, modalChanged, std::move(modalFacesBefore));
        s.setStatus("Taken back");
        refreshMeshSelection();
    } else {
        // modalBefore dates from before the operator, so this single step covers both the operator
        // and the slide. It has to run before the fields are reset below.
        recordDrawingUndoWithFaces(s, app.document.history, modalBefore, modalFacesBefore, nullptr);
        if (modalResult) selectMeshResult(*modalResult);
        char text[96];
        if (kind == 4) std::snprintf(text, sizeof text, "%s: at %.0f %%", modalName(kind), modalValue * 100.0);
        else std::snprintf(text, sizeof text, s.lengthText()("%s: %.3f m").c_str(), modalName(kind), modalValue);
        s.setStatus(text);
    }
    modalBefore.reset();
    modalFacesBefore.clear();
    modalChanged.clear();
    modalSlides.clear();
    modalResult.reset();
}

// Mode 1 merges at the 3D cursor and needs it placed; mode 2 depends on the active vertex. The
// edit is a single undo step, recorded by runMeshOp itself.
void MeshEditMode::mergeSelected(int mode, double distance)
{
    std::vector<std::uint32_t> P = selectedVertexIds();
    if (mode == 2 && activeVertex != 0) {
        // Moves the active vertex to the end of the list: 3, 7, 9 with 7 active becomes 3, 9, 7.
        // One that was not selected is added.
        P.erase(std::remove(P.begin(), P.end(), activeVertex), P.end());
        P.push_back(activeVertex);
    }
    if (mode == 1 && !app.document.cursorPlaced) {
        app.shared.setStatus("Merge at cursor: place the 3D cursor first (Shift+right-click)");
        return;
    }
    const glm::dvec3 cursor(app.document.cursor[0], app.document.cursor[1], app.document.cursor[2]);
    const mesh::Result r = runMeshOp(
        app.document.history, app.shared,
        [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t object) {
            mesh::Result out;
            mesh::mergeVertices(out, d, faces, object, P, mode, cursor, distance);
            return out;
        },
        true);
    app.shared.setStatus(r.message);
    if (!r.ok) return;
    // The result is selected in vertex mode, then setSelectMode returns to the mode the user had.
    const int noted = selectMode;
    selectMode = 0;
    selectMeshResult(r);
    if (noted != 0) setSelectMode(noted);
}

}  // namespace zelt
