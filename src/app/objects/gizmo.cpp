/*
 * Shows three arrows and three rings on the one selected object and turns mouse drags on them into
 * moves along, or turns about, its own axes. Each frame input() either hit-tests the handles or
 * continues a running drag, and draw() paints what input() left in `hovered` and `active`.
 * beginDrag stores the starting placement, drawing and surfaces; drag computes every placement
 * from that start, and endDrag either records one undo step or puts the object back. object()
 * decides whether there is a gizmo at all, and geometry() gives hit test, drag start and painting
 * the same handles in view pixels.
 */
#include "app/common/chrome_services.h"
#include "app/objects/gizmo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/common/transform_tool_service.h"
#include "app/common/view_tool_service.h"
#include "cad/cad_view.h"
#include "app/document/document.h"
#include "app/objects/edits.h"
#include "cad/cad_console.h"
#include "model/mesh_op_context.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/keys.h"

namespace zelt {
namespace {

// ImGui packs colours as 0xAABBGGRR by default, so these are red, green and blue for X, Y and Z.
constexpr ImU32 kAxisColour[3] = {0xff5f5febu, 0xff73d75fu, 0xffff9b5fu};
constexpr ImU32 kHighlight = 0xff78e6ffu;
constexpr double kPi = 3.14159265358979323846;

// The matrix is stored by rows, so column i is the object's local axis i as a world direction.
glm::dvec3 column(const draw::Mat3& r, int i) { return {r[0][std::size_t(i)], r[1][std::size_t(i)], r[2][std::size_t(i)]}; }

// The rotation by `degrees` about the unit axis.
draw::Mat3 axisRotation(const glm::dvec3& a, double degrees)
{
    // Rodrigues' formula; `a` must have length 1. For a = (0, 0, 1) and 90 degrees, c is 0 and s
    // is 1, and the rows (0, -1, 0), (1, 0, 0), (0, 0, 1) take X to Y.
    const double t = degrees * kPi / 180.0, c = std::cos(t), s = std::sin(t), k = 1.0 - c;
    return {{{c + a.x * a.x * k, a.x * a.y * k - a.z * s, a.x * a.z * k + a.y * s},
             {a.y * a.x * k + a.z * s, c + a.y * a.y * k, a.y * a.z * k - a.x * s},
             {a.z * a.x * k - a.y * s, a.z * a.y * k + a.x * s, c + a.z * a.z * k}}};
}

// The faces with only the drag's own change taken back: a face on drawing points takes their places in `before`
// (the drawing with only the drag taken back); every other face, and what the headset changed meanwhile, stays.
void facesOnPointsOf(const draw::Drawing& before, std::vector<Face>& faces)
{
    for (Face& f : faces) {
        // Only a face with one point id for each vertex, and at least three of them, can be
        // matched to drawing points.
        if (f.cornerPointIds.size() < 3 || f.cornerPointIds.size() != f.vertices.size()) continue;
        for (std::size_t i = 0; i < f.vertices.size(); ++i)
            if (const draw::DrawPoint* p = before.findPoint(f.cornerPointIds[i]); p && p->p != f.vertices[i]) {
                // The whole face is refreshed at once, so the first corner that differs is enough.
                mesh::refreshFace(before, f);
                break;
            }
    }
}

ImVec2 onScreen(const glm::vec2& p, const ImVec2& origin) { return ImVec2(p.x + origin.x, p.y + origin.y); }

// The handles are drawn, not widgets: each is also announced as a small item under its name, so that the UI
// automation finds it as a user sees it.
void announce(const char* label, const ImVec2& at)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();  // the item hook reads it
    const ImGuiID id = ImGui::GetID(label);
    // A box of 6 by 6 pixels around the place, left out of keyboard navigation.
    ImGui::ItemAdd(ImRect(ImVec2(at.x - 3.0f, at.y - 3.0f), ImVec2(at.x + 3.0f, at.y + 3.0f)), id, nullptr,
                   ImGuiItemFlags_NoNav);
    IMGUI_TEST_ENGINE_ITEM_INFO(id, label, ImGuiItemStatusFlags_None);
}

}  // namespace

// Projects p onto the line and clamps to the ends. For a = (0, 0) and b = (10, 0), the point (5,
// 3) gives t = 0.5 and distance 3; (13, 4) gives t = 1.3, clamped to 1, and distance 5. A segment
// of almost no length counts as the point a.
float pointSegmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    const glm::vec2 ab = b - a;
    const float length2 = ab.x * ab.x + ab.y * ab.y;
    float t = 0.0f;
    if (length2 > 1e-6f) t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length2, 0.0f, 1.0f);
    const glm::vec2 q = a + ab * t - p;
    return std::sqrt(q.x * q.x + q.y * q.y);
}

ObjectGizmo::ObjectGizmo(App& owner) : app(owner) {}

bool ObjectGizmo::project(const glm::dvec3& world, glm::vec2& screen) const
{
    return app.commandService->commandView()->worldToScreen(world, screen);
}

// The object that carries the gizmo now, or 0. Another tool or an armed pick hides it even during
// a drag; otherwise a running drag keeps its object whatever the selection becomes. A locked
// object gets none.
std::uint32_t ObjectGizmo::object()
{
    if (!app.drawingPanelService->objectGizmoOn()) return 0;
    const ObjectEdits& edits = app.objectEdits;
    if (edits.pendingInsert.armed || edits.pivotPickObject || edits.alignXPickObject ||
        app.objectToolService->trimRunning() || app.viewToolService->drawModeOn() || app.transformToolService->busy())
        return 0;
    if (dragging()) return dragObject;
    if (app.shared.selectedObjectId.load() != 0) return 0;
    const std::uint32_t id = app.objectEdits.singleSelectedObject();
    if (id == 0) return 0;
    std::lock_guard lock(app.shared.stateMutex);
    const draw::Object* o = app.shared.drawing.findObject(id);
    return o && !(o->f & draw::kObjectLocked) ? id : 0;
}

// Works from the live placement, so the handles follow the object during a drag. `valid` stays
// false when the object is gone, its pivot cannot be projected or its axes have no visible length;
// callers must check it before using the rest.
GizmoGeometry ObjectGizmo::geometry(std::uint32_t objectId)
{
    GizmoGeometry g;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(objectId);
        if (!o) return g;
        g.worldPivot = o->pv;
        g.rotation = draw::rotationFromEulerDeg(o->rt);
    }
    if (!project(g.worldPivot, g.pivot)) return g;
    // Unit axes are projected first to find the scale that makes the longest about 80 pixels,
    // whatever the zoom. If it shows as 40 pixels, g.length becomes 2.
    float longest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        glm::vec2 t;
        if (project(g.worldPivot + column(g.rotation, i), t)) longest = std::max(longest, glm::length(t - g.pivot));
    }
    if (longest < 1e-6f) return g;
    g.length = 80.0 / double(longest);
    for (int i = 0; i < 3; ++i) {
        g.tipInFront[std::size_t(i)] = project(g.worldPivot + g.length * column(g.rotation, i), g.tip[std::size_t(i)]);
        // Taken in cyclic order (for Z: u is X, v is Y), so a growing angle is a positive turn
        // about axis i. beginDrag depends on this for its sign.
        const glm::dvec3 u = column(g.rotation, (i + 1) % 3), v = column(g.rotation, (i + 2) % 3);
        std::vector<glm::vec2>& ring = g.rings[std::size_t(i)];
        // 49 points in steps of 7.5 degrees; the last repeats the first, which closes the ring.
        for (int k = 0; k <= 48; ++k) {
            const double a = k * 2.0 * kPi / 48.0;
            glm::vec2 p;
            if (project(g.worldPivot + 0.72 * g.length * (std::cos(a) * u + std::sin(a) * v), p))
                ring.push_back(p);
            else
                ring.clear();  // only the points after the last one behind the eye
        }
    }
    g.valid = true;
    return g;
}

// Returns 0 to 2 for an arrow, 3 to 5 for a ring and -1 for nothing. An arrow within 7 pixels wins
// even where a ring is nearer; rings are tried only when no arrow was hit.
int ObjectGizmo::hitTest(const glm::vec2& mouse)
{
    const std::uint32_t id = object();
    if (id == 0) return -1;
    const GizmoGeometry g = geometry(id);
    if (!g.valid) return -1;
    int hit = -1;
    float best = 1e30f;
    // Near the centre the arrows meet: none of them is taken there.
    if (glm::length(mouse - g.pivot) >= 10.0f)
        for (int i = 0; i < 3; ++i) {
            if (!g.tipInFront[std::size_t(i)]) continue;
            const float d = pointSegmentDistance(mouse, g.pivot, g.tip[std::size_t(i)]);
            if (d < 7.0f && d < best) best = d, hit = i;
        }
    if (hit >= 0) return hit;
    for (int i = 0; i < 3; ++i) {
        const std::vector<glm::vec2>& ring = g.rings[std::size_t(i)];
        for (std::size_t k = 1; k < ring.size(); ++k) {
            const float d = pointSegmentDistance(mouse, ring[k - 1], ring[k]);
            if (d < 6.0f && d < best) best = d, hit = 3 + i;
        }
    }
    return hit;
}

// `active` and `dragObject` are set at the very end, so each early return leaves no drag begun.
// input() then lets the click pass on.
void ObjectGizmo::beginDrag(int handle, const glm::vec2& mouse)
{
    const std::uint32_t id = object();
    if (id == 0 || handle < 0 || handle > 5) return;
    const GizmoGeometry g = geometry(id);
    if (!g.valid) return;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(id);
        if (!o) return;
        start_ = placementOf(*o);
    }
    // The axis is fixed in world space for the whole drag, taken from the starting rotation.
    axis_ = column(draw::rotationFromEulerDeg(start_.rotation), handle % 3);
    startMouse_ = mouse;
    amount = 0.0;
    if (handle >= 3) {
        startAngle_ = std::atan2(mouse.y - g.pivot.y, mouse.x - g.pivot.x);
        sign_ = 1.0f;
        const std::vector<glm::vec2>& ring = g.rings[std::size_t(handle - 3)];
        if (ring.size() >= 13) {
            // Points 0 and 12 are a quarter turn apart (12 x 7.5 degrees), so their cross product
            // tells which way a positive turn runs on the screen. For a = (50, 0) and b = (0, -50)
            // it is -2500, and the sign becomes -1. Without it a ring seen from behind would turn
            // against the mouse.
            const glm::vec2 a = ring[0] - g.pivot, b = ring[12] - g.pivot;
            sign_ = a.x * b.y - a.y * b.x > 0.0f ? 1.0f : -1.0f;
        }
    } else {
        if (!g.tipInFront[std::size_t(handle)]) return;
        const glm::vec2 v = g.tip[std::size_t(handle)] - g.pivot;
        const float length = glm::length(v);
        // Seen end-on an arrow gives no direction to drag along.
        if (length < 4.0f) return;
        direction_ = v / length;
        // An arrow 80 pixels long with g.length 2 gives 40 pixels per metre, kept for the whole
        // drag.
        pixelsPerMetre_ = float(double(length) / g.length);
    }
    // Taken before anything moves; endDrag compares its revision to see whether surfaces followed.
    startSurfaces_ = snapshotSurfaces(app.shared);
    startDrawing_ = app.shared.snapshotDrawing();  // what the drag starts from; its undo step is made at the end
    dragObject = id;
    active = handle;
}

// Each call starts again from start_ and not from the last frame, so round-off does not pile up
// and moving the mouse back brings the start placement back. No undo step is recorded here.
void ObjectGizmo::drag(const glm::vec2& mouse, bool snap)
{
    if (!dragging()) return;
    ObjectPlacement next = start_;
    if (active >= 3) {
        glm::vec2 pivot;
        if (!project(start_.pivot, pivot)) return;
        // The difference is wrapped into half a turn either way: from 170 to -170 degrees it is
        // -340, which becomes +20. Without this the object would jump where atan2 changes sign.
        double a = double(std::atan2(mouse.y - pivot.y, mouse.x - pivot.x) - startAngle_);
        while (a > kPi) a -= 2.0 * kPi;
        while (a <= -kPi) a += 2.0 * kPi;
        double degrees = a * double(sign_) * 180.0 / kPi;
        // Steps of 15 degrees from the start, not from zero rotation: a turn of 37 snaps to 30.
        if (snap) degrees = std::round(degrees / 15.0) * 15.0;
        // Multiplied from the left because axis_ is a world direction.
        next.rotation =
            draw::eulerDegFromRotation(draw::multiply(axisRotation(axis_, degrees), draw::rotationFromEulerDeg(start_.rotation)));
        amount = degrees;
    } else {
        const glm::vec2 moved = mouse - startMouse_;
        // Only the part of the mouse path along the arrow counts: 60 pixels along it at 40 pixels
        // per metre move the object 1.5 m. The lower bound keeps the division from zero.
        double metres = double(moved.x * direction_.x + moved.y * direction_.y) / std::max(double(pixelsPerMetre_), 1e-6);
        if (snap) metres = std::round(metres / 0.1) * 0.1;
        next.pivot = start_.pivot + metres * axis_;
        amount = metres;
    }
    const std::uint32_t id = dragObject;
    app.shared.editDrawing([&](draw::Drawing& d) { return d.setObjectXform(id, next.pivot, next.rotation, next.scale); });
    // Attached surfaces and dimensions move in the same frame as the object.
    app.objectEdits.followObjectAttachments();
}

// Ends the drag either way and does nothing when none runs. Commit leaves the drawing as the last
// drag() made it and only builds the undo step; otherwise the placement is put back and no step is
// recorded.
void ObjectGizmo::endDrag(bool commit)
{
    if (!dragging()) return;
    active = -1;
    VrShared& s = app.shared;
    const std::uint32_t id = dragObject;
    const ObjectPlacement back = start_;
    // The drag taken back on a drawing: only the object's placement, so a line or a face the headset edited
    // meanwhile keeps that edit. The inverse move leaves round-off: a point back within a nanometre of its start
    // takes its start position exactly.
    const auto putBack = [&](draw::Drawing& d, const draw::Drawing& started) {
        d.setObjectXform(id, back.pivot, back.rotation, back.scale);
        for (draw::DrawPoint& p : d.points)
            if (const draw::DrawPoint* old = started.findPoint(p.id); old && glm::distance(old->p, p.p) < 1e-9) p.p = old->p;
    };
    if (commit && startDrawing_) {
        ObjectPlacement now = start_;
        bool found = false;
        std::vector<glm::dvec3> from, to;
        // The undo step's "before" is the drawing as it stands now with only the drag taken back, made inside
        // one transaction: an edit the headset made during the drag is not part of the step.
        std::shared_ptr<const draw::Drawing> before;
        s.editDrawing([&](draw::Drawing& d) {
            const draw::Object* o = d.findObject(id);
            if (!o) return false;
            now = placementOf(*o);
            found = true;
            // Pairs of start and present position for the points that differ; a point added since
            // the start has no partner and is left out.
            for (const draw::DrawPoint& p : d.points)
                if (const draw::DrawPoint* old = startDrawing_->findPoint(p.id); old && !(old->p == p.p)) {
                    from.push_back(old->p);
                    to.push_back(p.p);
                }
            auto undone = std::make_shared<draw::Drawing>(d);
            putBack(*undone, *startDrawing_);
            before = std::move(undone);
            // Nothing in d was changed: the drag's moves are already in it, and the undoing was
            // done on a copy.
            return false;
        });
        // The faces' "before" is the list as it stands now, less the drag's own change.
        std::vector<Face> facesBefore;
        if (!from.empty()) {
            s.followPointMoves(from, to, &facesBefore);
        } else {
            // With no point moved there is nothing to take back from the faces, so the present
            // list serves as it is.
            std::lock_guard lock(s.facesMutex);
            facesBefore = s.faces;
        }
        // A turn about content that sits on the pivot moves no point but is still a change of the object.
        if (found && before && !placementsEqual(start_, now)) {
            facesOnPointsOf(*before, facesBefore);
            // The surfaces join the step only if their revision has changed since the drag began.
            const bool surfacesMoved = s.surfacesRevision.load() != startSurfaces_.revision;
            recordDrawingUndoWithFaces(s, app.document.history, before, std::move(facesBefore),
                                       surfacesMoved ? &startSurfaces_ : nullptr);
        }
    } else if (startDrawing_) {
        const draw::Drawing& started = *startDrawing_;
        s.editDrawing([&](draw::Drawing& d) {
            putBack(d, started);
            return true;
        });
        // This and the attachments come after the transaction, because both follow the placement
        // it has just restored.
        s.syncFacesToPoints();  // the faces on the object's points go back with them
        app.objectEdits.followObjectAttachments();
    }
    // Frees the snapshots, which hold a whole drawing and its surfaces.
    startDrawing_.reset();
    startSurfaces_ = {};
    dragObject = 0;
}

// Returns true when the gizmo took the frame's mouse. A running drag is handled before the hover
// test, so it goes on when the cursor leaves the view.
bool ObjectGizmo::input(const ImVec2& imageMin, bool viewHovered)
{
    const ImVec2 m = ImGui::GetMousePos();
    const glm::vec2 mouse(m.x - imageMin.x, m.y - imageMin.y);
    if (dragging()) {
        // Cancel is tested before the button state, so it wins while the left button is still
        // held.
        if (ui::isKeyPressed(ui::Key::Escape) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            endDrag(false);
            app.shared.setStatus("Gizmo: put back");
            app.commandService->commandView()->rightClickUsedFrame = ImGui::GetFrameCount();
        } else if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            // Ctrl is read each frame, so snapping can be switched on and off during one drag.
            drag(mouse, ImGui::GetIO().KeyCtrl);
        } else {
            // The button is up: the placement of the last drag() call is committed, and this
            // frame's mouse position is not applied.
            endDrag(true);
        }
        return true;
    }
    hovered = viewHovered ? hitTest(mouse) : -1;
    if (hovered >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        beginDrag(hovered, mouse);
        return dragging();
    }
    return false;
}

// Rings are painted before arrows, and the pivot disc last, so that the centre stays on top. Each
// line is painted twice, first wider and dark, to stand out on any background.
void ObjectGizmo::draw(ImDrawList* list, const ImVec2& origin)
{
    const std::uint32_t id = object();
    if (id == 0) return;
    const GizmoGeometry g = geometry(id);
    if (!g.valid) return;
    const int lit = dragging() ? active : hovered;
    for (int i = 0; i < 3; ++i) {
        const std::vector<glm::vec2>& ring = g.rings[std::size_t(i)];
        if (ring.size() < 2) continue;
        std::vector<ImVec2> points;
        for (const glm::vec2& p : ring) points.push_back(onScreen(p, origin));
        const bool on = lit == 3 + i;
        list->AddPolyline(points.data(), int(points.size()), 0x78000000u, 0, on ? 5.0f : 3.5f);
        // Keeps the axis colour and replaces its alpha: 0xff5f5feb becomes 0xb05f5feb.
        list->AddPolyline(points.data(), int(points.size()), on ? kHighlight : ((kAxisColour[i] & 0x00ffffffu) | 0xb0000000u), 0,
                          on ? 3.0f : 1.6f);
    }
    const ImVec2 pivot = onScreen(g.pivot, origin);
    for (int i = 0; i < 3; ++i) {
        if (!g.tipInFront[std::size_t(i)]) continue;
        const bool on = lit == i;
        const ImVec2 tip = onScreen(g.tip[std::size_t(i)], origin);
        const ImU32 colour = on ? kHighlight : kAxisColour[i];
        list->AddLine(pivot, tip, 0xa0000000u, on ? 6.0f : 4.5f);
        list->AddLine(pivot, tip, colour, on ? 3.5f : 2.5f);
        const glm::vec2 v = g.tip[std::size_t(i)] - g.pivot;
        const float length = glm::length(v);
        // Too short an arrow has no usable direction, so it gets no head.
        if (length > 1.0f) {
            // n is d turned by a right angle; the head is 10.8 pixels wide at the tip of the line
            // and reaches 9 pixels beyond it.
            const glm::vec2 d = v / length, n(-d.y, d.x);
            list->AddTriangleFilled(ImVec2(tip.x + n.x * 5.4f, tip.y + n.y * 5.4f), ImVec2(tip.x - n.x * 5.4f, tip.y - n.y * 5.4f),
                                    ImVec2(tip.x + d.x * 9.0f, tip.y + d.y * 9.0f), colour);
        }
    }
    list->AddCircleFilled(pivot, 5.5f, 0xdc181414u);
    list->AddCircle(pivot, 5.5f, 0xff3cc8ffu, 0, 2.0f);
    static const char* const arrowNames[3] = {"Gizmo arrow X", "Gizmo arrow Y", "Gizmo arrow Z"};
    static const char* const ringNames[3] = {"Gizmo ring X", "Gizmo ring Y", "Gizmo ring Z"};
    announce("Gizmo centre", pivot);
    // The announced places must also be ones that hitTest accepts: 60% along an 80 pixel arrow is
    // 48 pixels out, clear of the 10 pixel centre. Point 6 of a full ring is at 45 degrees,
    // between two axes.
    for (int i = 0; i < 3; ++i) {
        if (g.tipInFront[std::size_t(i)])
            announce(arrowNames[i], onScreen(g.pivot + (g.tip[std::size_t(i)] - g.pivot) * 0.6f, origin));
        if (g.rings[std::size_t(i)].size() > 6) announce(ringNames[i], onScreen(g.rings[std::size_t(i)][6], origin));
    }
    if (dragging()) {
        char label[64];
        // Arrows and rings share the letters: handle 4 gives 4 % 3 = 1, which is Y.
        const char letter = "XYZ"[active % 3];
        // lengthText receives the format and not the finished number, so what it returns must
        // still take the amount and the letter, in that order.
        if (active < 3)
            std::snprintf(label, sizeof label, app.shared.lengthText()("%+.3f m along %c").c_str(), amount, letter);
        else
            std::snprintf(label, sizeof label, "%+.1f deg about %c", amount, letter);
        const ImVec2 at(pivot.x + 14.0f, pivot.y - 22.0f);
        const ImVec2 size = ImGui::CalcTextSize(label);
        list->AddRectFilled(ImVec2(at.x - 4.0f, at.y - 2.0f), ImVec2(at.x + size.x + 4.0f, at.y + size.y + 2.0f), 0xd2100a08u, 4.0f);
        list->AddText(at, 0xffa0e6ffu, label);
        announce(label, at);
    }
}

}  // namespace zelt
