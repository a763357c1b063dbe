/*
 * Slides a selected vertex or line along the lines connected to it, editing the shared drawing
 * live while the mouse moves. start() gathers the moved points, their start positions, the rails
 * and the face corners lying on those points into one SlideState. On each hovered frame follow()
 * picks the rail nearest the cursor, and moveTo() writes start position plus offset, so steps
 * never add up. commit() turns the whole slide into one undo step against the drawing snapshot
 * taken at the start, while end(true) puts points and corners back. runInput() drives all of this
 * and draw() shows the result. Each step takes the shared locks it needs for itself.
 */
#include "app/view/tools/slide_tool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include <imgui.h>
#include "cad/cad_curve_queries.h"
#include "scene/polygon.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {

ViewSlideTool::ViewSlideTool(App& owner) : app(owner) {}

namespace {

constexpr double kSameCorner2 = 1e-6;  // squared 1 mm: ends that meet
// A plain length, unlike the squared limit above; both amount to 1 mm.
constexpr double kFaceFollow = 0.001;

bool sameSpot(const glm::dvec3& a, const glm::dvec3& b) { return glm::length(a - b) <= kFaceFollow; }

// Moves each remembered corner still where the slide last put it onto its point plus the offset, or back to its
// start without one; a corner found elsewhere was changed by someone else and is dropped from the list.
bool placeSlidCorners(std::vector<Face>& faces, std::vector<SlidFaceCorner>& corners, const glm::dvec3* offset)
{
    // Collects face indexes so that a face with several moved corners gets its normal computed
    // once, after all of them are placed.
    std::unordered_set<std::size_t> changed;
    for (auto it = corners.begin(); it != corners.end();) {
        // The face list may have changed since the corners were remembered, so both indexes are
        // checked before they are used; only then is the position compared.
        const bool still = it->face < faces.size() && it->corner < faces[it->face].vertices.size() &&
                           sameSpot(faces[it->face].vertices[it->corner], it->placed);
        if (!still) {
            // erase returns the next entry, so the loop must not step on as well.
            it = corners.erase(it);
            continue;
        }
        // The target is built from the remembered point, not from the corner's present place, so
        // repeated calls don't drift. A corner found at 2.0004 on a point at 2.0 goes to 2.5 for
        // an offset of 0.5, and without an offset returns to exactly 2.0004.
        const glm::dvec3 to = offset ? it->point + *offset : it->start;
        glm::dvec3& v = faces[it->face].vertices[it->corner];
        if (v != to) changed.insert(it->face);
        v = to;
        // The next call compares the corner with this value; left stale, a corner moved by more
        // than 1 mm would look edited by someone else and be dropped.
        it->placed = to;
        ++it;
    }
    for (std::size_t i : changed) faces[i].normal = newellNormal(faces[i].vertices);
    // Lets the callers raise facesRevision only when a corner really moved.
    return !changed.empty();
}

}  // namespace

void appendRailsAt(const glm::dvec3& p, const std::vector<LineRecord>& lines,
                   const std::function<bool(std::size_t)>& skip, std::vector<SlideRail>& rails)
{
    // Only line ends within 1 mm of p give a rail; a line that merely passes through p does not.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An empty `skip` is allowed and skips nothing; vertex mode relies on that by passing
        // nullptr.
        if (skip && skip(i)) continue;
        const LineRecord& l = lines[i];
        const double length = glm::length(l.b - l.a);
        // Protects the division below from lines without length. Written as a negation, it also
        // turns away a NaN length.
        if (!(length > 1e-9)) continue;
        auto dot2 = [](const glm::dvec3& v) { return glm::dot(v, v); };
        // Rails start at p itself and point away from it with unit length. With p at the origin
        // and a line from there to (0, 3, 4), the length is 5 and the direction (0, 0.6, 0.8).
        // When it is the line's b end that meets p, the direction is reversed.
        if (dot2(l.a - p) <= kSameCorner2) rails.push_back({p, (l.b - l.a) / length});
        else if (dot2(l.b - p) <= kSameCorner2) rails.push_back({p, (l.a - l.b) / length});
    }
}

// Finds the best spot on each rail and returns the index of the rail whose spot appears closest to
// the cursor on screen, or -1. `target` is written only when a rail is found.
int nearestRailTarget(const std::vector<SlideRail>& rails, const glm::dvec3* snapped, const glm::dvec3& rayOrigin,
                      const glm::dvec3& rayDirection, const std::function<bool(const glm::dvec3&, ImVec2&)>& project,
                      const ImVec2& cursor, glm::dvec3& target)
{
    int best = -1;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < rails.size(); ++i) {
        const SlideRail& r = rails[i];
        if (!(glm::length(r.direction) > 1e-9)) continue;
        glm::dvec3 t;
        if (snapped) {
            // The snapped point is dropped square onto the rail, which works because the direction
            // has unit length. For a rail from the origin along x, a snap at (3, 4, 0) gives (3,
            // 0, 0).
            t = r.start + glm::dot(*snapped - r.start, r.direction) * r.direction;
        } else {
            double s = 0.0, u = 0.0;
            draw::closestParams(rayOrigin, rayDirection, r.start, r.direction, false, false, s, u);
            // Without a snap the spot is where the rail comes closest to the view ray; u runs
            // along the rail, and s along the ray is not needed.
            t = r.start + u * r.direction;
        }
        ImVec2 screen;
        // A spot that can't be projected has no pixel distance to compare, so its rail is out for
        // this frame.
        if (!project(t, screen)) continue;
        const double d = std::hypot(double(screen.x - cursor.x), double(screen.y - cursor.y));
        // The first usable rail is always taken; later ones must be strictly closer, so on a tie
        // the earlier rail stays.
        if (best >= 0 && !(d < bestDistance)) continue;
        best = int(i);
        bestDistance = d;
        target = t;
    }
    return best;
}

bool ViewSlideTool::start()
{
    // The old state is dropped first and the new one is built in `next`, so every early return
    // leaves the tool inactive rather than half started.
    slide = SlideState{};
    VrShared& s = app.shared;
    // Taken before anything moves: commit() hands this snapshot to the undo history as the state
    // before the slide.
    std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    const std::vector<std::uint32_t> vertices = app.commands.cadView.selectedPointIds();
    SlideState next;
    {
        // Both locks are held while selection, lines and drawing are read together. Code that
        // needs both must take them in this same order, or two threads could block each other.
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        const draw::Drawing& d = s.drawing;
        // lineEntityIds can be read by line index only while it is as long as the line list.
        const bool inStep = s.lineEntityIds.size() == s.lines.size();
        next.selectedEntityIds = s.selectedEntityIds();
        // Selected vertices win; selected lines are looked at only when there are none.
        if (vertices.empty()) {
            if (s.selectedLines.empty()) {
                s.setStatus("Slide: select a vertex or a line first");
                return false;
            }
            for (std::uint32_t id : next.selectedEntityIds)
                if (const draw::Entity* e = d.findEntity(id))
                    for (std::uint32_t p : e->pts)
                        if (const draw::DrawPoint* q = d.findPoint(p);
                            q && std::find(next.movedIds.begin(), next.movedIds.end(), p) == next.movedIds.end()) {
                            // movedIds and startPositions grow together and are later read by the
                            // same index. A point shared by two selected lines is entered once.
                            next.movedIds.push_back(p);
                            next.startPositions.push_back(q->p);
                        }
            if (next.startPositions.empty()) return false;
            const std::unordered_set<std::uint32_t> selected(next.selectedEntityIds.begin(), next.selectedEntityIds.end());
            auto selectedLine = [&](std::size_t i) { return inStep && selected.count(s.lineEntityIds[i]) != 0; };
            // Every moved point contributes rails: with one other line at one end and two at the
            // other, the cursor can choose among three.
            for (const glm::dvec3& p : next.startPositions) appendRailsAt(p, s.lines, selectedLine, next.rails);
            if (!next.rails.empty()) {
                s.setStatus("Slide: move the line along a connected line, click to place");
            } else {
                // A line with nothing connected slides along itself: straight lines first, any line otherwise.
                for (int pass = 0; pass < 2 && next.rails.empty(); ++pass)
                    for (std::int32_t i : s.selectedLines) {
                        if (i < 0 || std::size_t(i) >= s.lines.size()) continue;
                        const draw::Entity* e = inStep ? d.findEntity(s.lineEntityIds[std::size_t(i)]) : nullptr;
                        // The first pass skips entities known not to be straight lines; the second
                        // takes them only if the first found no rail.
                        if (pass == 0 && e && e->k != draw::KindLine) continue;
                        const LineRecord& l = s.lines[std::size_t(i)];
                        const double length = glm::length(l.b - l.a);
                        if (length > 1e-9) next.rails.push_back({l.a, (l.b - l.a) / length});
                    }
                if (next.rails.empty()) return false;
                s.setStatus("Slide: move the line along its own direction, click to place");
            }
            next.lineMode = true;
            next.anchor = next.rails.front().start;
        } else {
            const draw::DrawPoint* first = d.findPoint(vertices.front());
            if (!first) return false;
            next.anchor = first->p;
            for (std::uint32_t id : vertices) {
                const draw::DrawPoint* q = d.findPoint(id);
                if (!q) continue;
                const glm::dvec3 gap = q->p - next.anchor;
                // Each vertex is measured against the first one, so all of them must lie within 1
                // mm of it.
                if (glm::dot(gap, gap) > kSameCorner2) {
                    s.setStatus("Slide: the selected vertices must share one position");
                    return false;
                }
                // Points welded apart at one place slide together.
                next.movedIds.push_back(id);
                next.startPositions.push_back(q->p);
            }
            // No line is skipped here: the lines ending at the vertex are the very rails it rides,
            // although their ends move with it.
            appendRailsAt(next.anchor, s.lines, nullptr, next.rails);
            if (next.rails.empty()) return false;
            s.setStatus("Slide: move along a connected line, click to place (Esc cancels)");
        }
        // Touched entities are all those using a moved point, which also takes in unselected
        // neighbours whose ends get dragged along.
        const std::unordered_set<std::uint32_t> moved(next.movedIds.begin(), next.movedIds.end());
        for (const draw::Entity& e : d.entities)
            if (std::any_of(e.pts.begin(), e.pts.end(), [&](std::uint32_t p) { return moved.count(p) != 0; }))
                next.touchedEntityIds.push_back(e.id);
    }
    next.drawingBefore = std::move(before);
    next.active = true;
    next.currentPoint = next.anchor;
    // Each branch above returned if it found no rail, so front() exists. Point and direction are
    // set now so that draw() has values before the first follow().
    next.currentDir = next.rails.front().direction;
    slide = std::move(next);
    // Both calls read `slide`, so they come after it is filled, and outside the block above,
    // because excludeTouchedLines takes stateMutex itself.
    rememberFaceCorners();
    excludeTouchedLines();
    return true;
}

void ViewSlideTool::rememberFaceCorners()
{
    // Moved points within 1 mm of each other are reduced to one, so each corner is tied to a
    // single position.
    std::vector<glm::dvec3> points;
    for (const glm::dvec3& p : slide.startPositions)
        if (std::none_of(points.begin(), points.end(), [&](const glm::dvec3& q) { return sameSpot(q, p); }))
            points.push_back(p);
    std::lock_guard lock(app.shared.facesMutex);
    const std::vector<Face>& faces = app.shared.faces;
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (std::size_t j = 0; j < faces[i].vertices.size(); ++j) {
            const glm::dvec3& v = faces[i].vertices[j];
            const auto point = std::find_if(points.begin(), points.end(), [&](const glm::dvec3& p) { return sameSpot(v, p); });
            // The corner's present place is stored both as its start and as its last placed
            // position, so the first move finds it still in place.
            if (point != points.end()) slide.faceCorners.push_back({i, j, v, *point, v});
        }
}

void ViewSlideTool::excludeTouchedLines()
{
    AppCadView& view = app.commands.cadView;
    // These are indexes into the line list, not ids, so they are rebuilt from scratch on each
    // call.
    view.excludedLines.clear();
    view.excludedPoints = std::unordered_set<std::uint32_t>(slide.movedIds.begin(), slide.movedIds.end());
    const std::unordered_set<std::uint32_t> touched(slide.touchedEntityIds.begin(), slide.touchedEntityIds.end());
    std::lock_guard lock(app.shared.stateMutex);
    // With the lists out of step no index can be matched to an entity; the line list then stays
    // empty while the point ids above still apply.
    if (app.shared.lineEntityIds.size() != app.shared.lines.size()) return;
    for (std::size_t i = 0; i < app.shared.lineEntityIds.size(); ++i)
        if (touched.count(app.shared.lineEntityIds[i])) view.excludedLines.push_back(std::int32_t(i));
}

// `offset` counts from the start of the slide, not from the last frame.
void ViewSlideTool::moveTo(const glm::dvec3& offset)
{
    slide.offset = offset;
    app.shared.editDrawing([&](draw::Drawing& d) {
        // A point deleted during the slide is simply not found and passed over.
        for (std::size_t i = 0; i < slide.movedIds.size(); ++i)
            if (draw::DrawPoint* p = d.findPoint(slide.movedIds[i])) p->p = slide.startPositions[i] + offset;
        return true;
    });
    // The edit may have changed the line list, so the excluded indexes are worked out again.
    excludeTouchedLines();
    // Only the corners found on the slid points at the start move, each onto its point, so a face corner never
    // drifts off its point nor picks up another face's corner on the way; the other faces are left as they are.
    bool moved = false;
    {
        std::lock_guard lock(app.shared.facesMutex);
        moved = placeSlidCorners(app.shared.faces, slide.faceCorners, &offset);
    }
    if (moved) app.shared.facesRevision.fetch_add(1);
}

void ViewSlideTool::follow(const ImVec2& at)
{
    if (!slide.active || slide.rails.empty()) return;
    AppCadView& view = app.commands.cadView;
    glm::dvec3 snapped, origin, direction;
    int kind = -1;
    const bool isSnapped = view.snapCursor(toScreenPoint(at), snapped, kind);
    // Without a view ray nothing moves in this frame, even when a snap was found.
    if (!view.screenRay(toScreenPoint(at), origin, direction)) return;
    glm::dvec3 target;
    const int rail = nearestRailTarget(
        slide.rails, isSnapped ? &snapped : nullptr, origin, direction,
        [&](const glm::dvec3& p, ImVec2& s) { return worldToImVec2(view, p, s); }, at, target);
    // With no rail on screen the slide stays where it was last put.
    if (rail < 0) return;
    const SlideRail& r = slide.rails[std::size_t(rail)];
    slide.currentDir = r.direction;
    slide.currentPoint = target;
    slide.shownKind = isSnapped ? kind : -1;
    // The offset is measured from the start of the chosen rail and applied to all moved points
    // alike. A target of (5, 0, 0) on a rail starting at (2, 0, 0) shifts the whole line by (3, 0,
    // 0), so it keeps its shape.
    moveTo(target - r.start);
}

void ViewSlideTool::commit()
{
    if (!slide.active) return;
    // The snapshot is moved out first because resetting `slide` below would drop it.
    std::shared_ptr<const draw::Drawing> before = std::move(slide.drawingBefore);
    // The faces' "before" is the list as it stands now with only the slid corners back at their starts.
    std::vector<Face> facesBefore;
    {
        std::lock_guard lock(app.shared.facesMutex);
        facesBefore = app.shared.faces;
    }
    // Works on the private copy, so the shared faces keep their slid corners and no lock is
    // needed. It also rewrites the remembered positions, which no longer matters as `slide` is
    // reset next.
    placeSlidCorners(facesBefore, slide.faceCorners, nullptr);
    const bool lineMode = slide.lineMode;
    slide = SlideState{};
    app.commands.cadView.excludedLines.clear();
    app.commands.cadView.excludedPoints.clear();
    // The 3D surfaces follow the slid points; the step holds them when one changed.
    const std::optional<SurfaceSnapshot> surfaces = before ? app.viewSurfaces.followDrawingEdit(*before) : std::nullopt;
    recordDrawingUndoWithFaces(app.shared, app.document.history, before, std::move(facesBefore), surfaces ? &*surfaces : nullptr);
    app.shared.setStatus(lineMode ? "Line slid along its rail (selection kept)"
                                  : "Vertex slid along its line (selection kept)");
}

void ViewSlideTool::end(bool restore)
{
    // The snapshot only serves as the sign that a slide was started; the points go back by their
    // stored start positions.
    if (restore && slide.drawingBefore) {
        // Only the slid points go back, in one transaction, so a line the headset edited meanwhile keeps it.
        app.shared.editDrawing([&](draw::Drawing& d) {
            for (std::size_t i = 0; i < slide.movedIds.size() && i < slide.startPositions.size(); ++i)
                if (draw::DrawPoint* p = d.findPoint(slide.movedIds[i])) p->p = slide.startPositions[i];
            return true;
        });
        bool moved = false;
        {
            std::lock_guard lock(app.shared.facesMutex);
            moved = placeSlidCorners(app.shared.faces, slide.faceCorners, nullptr);
        }
        if (moved) app.shared.facesRevision.fetch_add(1);
    }
    // Must follow the restore, which reads the ids, positions and corners from `slide`.
    slide = SlideState{};
    app.commands.cadView.excludedLines.clear();
    app.commands.cadView.excludedPoints.clear();
}

bool ViewSlideTool::runInput(const ImVec2& imageMin, bool hovered, bool overControls)
{
    const ImGuiIO& io = ImGui::GetIO();
    const bool keys = hovered && !io.WantTextInput;
    // Shift+V toggles: it cancels a running slide or starts one if no other tool or command is
    // busy. The false turns key repeat off, so holding the key doesn't flip it back and forth.
    if (keys && io.KeyShift && !io.KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_V, false)) {
        if (slide.active) end(true);
        else if (!app.commandService->commandRunning() && !app.viewTools.gizmo.running() && !app.viewTools.gizmo.armed &&
                 !app.view.viewToolActive())
            start();
        return slide.active;
    }
    if (!slide.active) return false;
    const ImVec2 m = ImGui::GetMousePos();
    const ImVec2 at(m.x - imageMin.x, m.y - imageMin.y);
    // Runs before the click is looked at, so a click places the slide at this frame's cursor.
    if (hovered) follow(at);
    if ((keys && ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) ||
        (hovered && !overControls && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        // The right click that cancels opens no menu.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) app.viewTools.gizmoTookRightClick = true;
        end(true);
        app.shared.setStatus("Slide: cancelled");
        return true;
    }
    if (hovered && !overControls && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // Marks this frame's left click as used, with the frame number as the stamp.
        app.commands.cadView.leftClickUsedFrame = ImGui::GetFrameCount();
        commit();
    }
    // While a slide is active the frame counts as taken even with the pointer off the image, and
    // so does the frame of the placing click.
    return true;
}

void ViewSlideTool::draw(ImDrawList* list, const ImVec2& imageMin)
{
    if (!slide.active || !list) return;
    AppCadView& view = app.commands.cadView;
    ImVec2 a, b;
    // Takes the offset's share along the rail back off the current point, which gives the rail's
    // start: (5, 0, 0) with offset (3, 0, 0) along x gives (2, 0, 0).
    const glm::dvec3 start = slide.currentPoint - glm::dot(slide.offset, slide.currentDir) * slide.currentDir;
    // Both ends must project, otherwise the line and its marker are left out and just the hint is
    // drawn.
    if (worldToImVec2(view, start, a) && worldToImVec2(view, slide.currentPoint, b)) {
        a = ImVec2(a.x + imageMin.x, a.y + imageMin.y);
        b = ImVec2(b.x + imageMin.x, b.y + imageMin.y);
        list->AddLine(a, b, IM_COL32(255, 210, 60, 220), 2.0f);
        if (slide.shownKind >= 0) view.drawSnapGlyph(list, b, slide.shownKind);
        else list->AddCircleFilled(b, 3.5f, IM_COL32(255, 210, 60, 255));
    }
    const char* hint = slide.lineMode ? "SLIDE  line rides the rail under the cursor   click: place   Esc"
                                      : "SLIDE  vertex rides a connected line   click: place   Esc";
    list->AddText(ImVec2(imageMin.x + 12.0f, imageMin.y + 12.0f), IM_COL32(255, 230, 150, 255), hint);
}

}  // namespace zelt
