// The move session of the 3D view's keyboard transforms: starting a grab, extrude, rotate or scale on the drawing
// selection, applying it live, committing it as one undo step (and remembering it) or putting everything back,
// and the one-step moves and copies by a vector.
#include "app/view/tools/transform_tool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include <imgui.h>
#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_ops.h"
#include "scene/drawing_put_back.h"
#include "scene/polygon.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// A begin method fills the session in move with the moved points, their start positions, the axes
// and the pivot; applyOffset or applyLinearMap then writes the total change from those starts, and
// endPointMove records one undo step or puts the start back and empties the session. Faces are
// tied to the moved points once and placed from the same positions. Where editMutex and stateMutex
// are both needed, editMutex is taken first. The last commit is kept in lastTransform, and
// applyTransform sends it through the same begin, apply and end. moveSelectionBy and
// duplicateSelectionBy edit in one step without a session.
constexpr double kFaceFollow = 0.001;
// A squared distance, so it stands for the same 0.001 as kFaceFollow.
constexpr double kEdgeMatch2 = 1e-6;

// The edges match in either direction, since a line and a face edge may run opposite ways. t2 is a
// squared distance, which spares the square roots.
bool sameEdge(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& p, const glm::dvec3& q, double t2)
{
    auto d2 = [](const glm::dvec3& u, const glm::dvec3& v) { return glm::dot(u - v, u - v); };
    return (d2(a, p) <= t2 && d2(b, q) <= t2) || (d2(a, q) <= t2 && d2(b, p) <= t2);
}

// A vector too short to have a direction gives the fallback, where a plain normalise would divide
// by zero. The fallback is returned as it is, so it must already have length 1.
glm::dvec3 safeNormalise(const glm::dvec3& v, const glm::dvec3& fallback)
{
    const double l = glm::length(v);
    return l > 1e-12 ? v / l : fallback;
}

// The normal of the plane the points spread over and their longest spread, by power iteration on their
// covariance; n stays zero when they lie on one line.
void planeOfPoints(const std::vector<glm::dvec3>& points, glm::dvec3& n, glm::dvec3& longest)
{
    glm::dvec3 mean(0.0);
    for (const glm::dvec3& p : points) mean += p;
    // The caller must pass at least one point; computeFrame asks only with more than two.
    mean /= double(points.size());
    // The sum is not divided by the number of points, because only directions and the ratio of two
    // spreads are read from it.
    glm::dmat3 c(0.0);
    for (const glm::dvec3& p : points) c += glm::outerProduct(p - mean, p - mean);
    // Repeated multiplication by c turns v towards the direction of largest spread. With across
    // given, the part along it is taken out each round, so rounding cannot pull the second
    // direction back to the first. A product near zero leaves v as it was.
    auto iterate = [&](glm::dvec3 v, const glm::dvec3* across) {
        for (int i = 0; i < 64; ++i) {
            glm::dvec3 w = c * v;
            if (across) w -= glm::dot(w, *across) * *across;
            if (glm::length(w) > 1e-12) v = glm::normalize(w);
        }
        return v;
    };
    // The start has a part along each coordinate axis, so points spread along any one of them are
    // found.
    const glm::dvec3 e1 = iterate({1, 0.3, 0.1}, nullptr);
    glm::dvec3 start = glm::cross(e1, glm::dvec3(0, 0, 1));
    // The cross product with Z vanishes when e1 itself points along Z; Y serves then.
    start = glm::length(start) > 1e-12 ? glm::normalize(start) : glm::cross(e1, glm::dvec3(0, 1, 0));
    const glm::dvec3 e2 = iterate(start, &e1);
    const glm::dvec3 normal = glm::cross(e1, e2);
    // On a line the second direction has almost no spread, whatever way it points, and the outputs
    // stay as the caller set them.
    if (glm::length(normal) > 1e-9 && glm::dot(e2, c * e2) > std::max(glm::dot(e1, c * e1), 1.0) * 1e-12) {
        n = glm::normalize(normal);
        longest = e1;
    }
}

}  // namespace

// Each edge of the face needs a matching segment. Segments left over do not matter, so one
// selection can bound several faces.
bool faceBoundedBy(const Face& face, const std::vector<std::pair<glm::dvec3, glm::dvec3>>& segments, double tolerance)
{
    const std::size_t n = face.vertices.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec3& a = face.vertices[i];
        const glm::dvec3& b = face.vertices[(i + 1) % n];
        if (std::none_of(segments.begin(), segments.end(), [&](const auto& s) {
                // sameEdge compares squared distances, so the tolerance is squared on the way in.
                return sameEdge(a, b, s.first, s.second, tolerance * tolerance);
            }))
            return false;
    }
    return true;
}

// Returns only the new faces: a cap and one side per edge for a bounded face, one side for a
// single edge. A bounded square gives 1 cap and 4 sides. The source faces are not in the result,
// and an offset shorter than 1e-7 gives none.
std::vector<Face> extrusionFaces(const std::vector<ExtrudeEdgeFace>& edges, const std::vector<Face>& bounded,
                                 const glm::dvec3& d)
{
    std::vector<Face> out;
    if (glm::dot(d, d) < 1e-14) return out;
    auto side = [&](const glm::dvec3& a, const glm::dvec3& b, const Face& style) {
        // The side takes over everything of the source face but its shape. The corner ids are
        // dropped because they name the source's points; tieFaces would otherwise tie the new face
        // to them.
        Face f = style;
        // The corners run round the quad, a, b, then back along the shifted edge; another order
        // would cross it over and spoil the normal.
        f.vertices = {a, b, b + d, a + d};
        f.cornerPointIds.clear();
        f.normal = newellNormal(f.vertices);
        out.push_back(std::move(f));
    };
    for (const ExtrudeEdgeFace& e : edges) side(e.a, e.b, e.style);
    for (const Face& face : bounded) {
        // The cap keeps the face's normal, since a shift does not turn it.
        Face cap = face;
        for (glm::dvec3& v : cap.vertices) v += d;
        cap.cornerPointIds.clear();
        out.push_back(cap);
        const std::size_t n = face.vertices.size();
        for (std::size_t i = 0; i < n; ++i) side(face.vertices[i], face.vertices[(i + 1) % n], face);
    }
    return out;
}

ViewTransformTool::ViewTransformTool(App& owner) : app_(owner)
{
    // While a transform runs, Enter and typed values are its own, not the command line's.
    owner.commands.cadView.transformRunning = [this] { return move.active || twoPoint.armed; };
    owner.transformToolService.bind(*this);
}

// Undoes the bind made in the constructor, so the service does not keep pointing at a tool that is
// gone.
ViewTransformTool::~ViewTransformTool() { app_.transformToolService.unbind(*this); }

// The axis and constraint must be set before anchorAt, which measures the mouse along the current
// lock. The anchor offset is zero, so call this before the selection has moved.
void ViewTransformTool::moveAlongNormal(const glm::dvec3& normal, float x, float y)
{
    move.normalAxis = normal;
    move.constraint = 3;
    anchorAt(glm::dvec3(0.0), ImVec2(x, y));
}

// Starts a new session and remembers the drawing and selection as they stand. This must come
// before any edit: the snapshot is what undo and cancel go back to, and the saved lines and points
// are selected again when an extrusion is cancelled.
bool ViewTransformTool::clearMoveState(bool extrude)
{
    move = MoveSession{};
    move.extrude = extrude;
    VrShared& s = app_.shared;
    move.drawingBefore = s.snapshotDrawing();
    {
        std::lock_guard lock(s.editMutex);
        move.startLines = s.selectedLines;
    }
    move.startPoints = app_.commands.cadView.selectedPointIds();
    return true;
}

// pointIds and startPositions run in parallel, and a point named twice is taken once; otherwise
// means would count it double. The order is kept, because grabbedPointOffset measures on the first
// point. Ids that no longer exist are left out.
void ViewTransformTool::gatherSnapshot(const std::vector<std::uint32_t>& points,
                                       const std::vector<std::uint32_t>& entities)
{
    const draw::Drawing& d = app_.shared.drawing;  // caller holds the state mutex
    move.pointIds.clear();
    move.startPositions.clear();
    move.circleNormals.clear();
    move.touchedEntities.clear();
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t id : points)
        if (const draw::DrawPoint* p = d.findPoint(id); p && seen.insert(id).second) {
            move.pointIds.push_back(id);
            move.startPositions.push_back(p->p);
        }
    // A circle's normal is not held in its points, so it is remembered for rotate, scale and
    // cancel.
    for (std::uint32_t id : entities)
        if (const draw::Entity* e = d.findEntity(id); e && e->k == draw::KindCircle)
            move.circleNormals.push_back({id, e->n});
    // An entity that shares just one moved point counts as touched, selected or not, since its
    // line moves too.
    for (const draw::Entity& e : d.entities)
        if (std::any_of(e.pts.begin(), e.pts.end(), [&](std::uint32_t p) { return seen.count(p) != 0; }))
            move.touchedEntities.push_back(e.id);
}

// Keeps the cursor from snapping to what is being moved, which would make the selection chase
// itself. Lines are excluded by index, and an edit can change the indices, so writePositions calls
// this after each write.
void ViewTransformTool::excludeMoved()
{
    AppCadView& view = app_.commands.cadView;
    view.excludedPoints = std::unordered_set<std::uint32_t>(move.pointIds.begin(), move.pointIds.end());
    view.excludedLines.clear();
    const std::unordered_set<std::uint32_t> touched(move.touchedEntities.begin(), move.touchedEntities.end());
    std::lock_guard lock(app_.shared.stateMutex);
    // The two lists are read side by side, so with different lengths no line can be matched to its
    // entity.
    if (app_.shared.lineEntityIds.size() != app_.shared.lines.size()) return;
    for (std::size_t i = 0; i < app_.shared.lineEntityIds.size(); ++i)
        if (touched.count(app_.shared.lineEntityIds[i])) view.excludedLines.push_back(std::int32_t(i));
}

// A grab moves the selected points themselves. An extrusion first makes copies in place with lines
// joining them to their sources, selects the copies and moves those. Returns false with the
// session empty of points when there is nothing to move.
bool ViewTransformTool::beginGrabOrExtrude(bool extrude, const ImVec2& mouse)
{
    clearMoveState(extrude);
    VrShared& s = app_.shared;
    std::vector<std::uint32_t> entities, picked;
    std::vector<std::pair<glm::dvec3, glm::dvec3>> segments;
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        entities = s.selectedEntityIds();
        for (std::int32_t i : s.selectedLines)
            if (i >= 0 && std::size_t(i) < s.lines.size()) segments.push_back({s.lines[std::size_t(i)].a, s.lines[std::size_t(i)].b});
        if (!extrude) {
            if (app_.meshEdit.editMode) entities.clear();  // edit mode moves its selected vertices
            std::vector<std::uint32_t> points = draw::entityPointIds(s.drawing, entities);
            if (app_.meshEdit.editMode) move.startPoints = app_.meshEdit.meshPoints;
            // Vertex mode means only points are moved. It lets snapUnder offer all cursor targets
            // and not just those of the drawing.
            move.vertexMode = entities.empty() && !move.startPoints.empty();
            if (move.vertexMode) move.pickedPoints = move.startPoints;
            points.insert(points.end(), move.startPoints.begin(), move.startPoints.end());
            move.movedEntities = entities;
            gatherSnapshot(points, entities);
        } else if (entities.empty()) {
            // Single points are extruded only when no entity is selected. The list is made free of
            // repeats and of points that no longer exist.
            for (std::uint32_t id : move.startPoints)
                if (s.drawing.findPoint(id) && std::find(picked.begin(), picked.end(), id) == picked.end())
                    picked.push_back(id);
        }
    }
    if (extrude) {
        if (picked.empty() && entities.empty()) return false;
        if (picked.empty() && !segments.empty()) {
            std::lock_guard lock(s.facesMutex);
            // A face wholly outlined by selected lines is lifted as a whole; it is kept by value,
            // since the list may change before the commit uses it.
            for (const Face& f : s.faces)
                if (faceBoundedBy(f, segments, kFaceFollow)) move.boundedFaces.push_back(f);
            // Any other selected line that is the edge of some face gets one side face in that
            // face's style; the first match is used.
            for (const auto& [a, b] : segments) {
                auto onEdge = [&](const Face& f) {
                    for (std::size_t i = 0; i < f.vertices.size(); ++i)
                        if (sameEdge(a, b, f.vertices[i], f.vertices[(i + 1) % f.vertices.size()], kEdgeMatch2)) return true;
                    return false;
                };
                // extrusionFaces already builds the sides of a bounded face, so its edges are
                // skipped or they would be made twice.
                if (std::any_of(move.boundedFaces.begin(), move.boundedFaces.end(), onEdge)) continue;
                for (const Face& f : s.faces)
                    if (onEdge(f)) {
                        move.edgeFaces.push_back({a, b, f});
                        break;
                    }
            }
        }
        std::vector<std::uint32_t> newPoints, newEntities;
        s.editDrawing([&](draw::Drawing& d) {
            // Used when neither an entity nor the first point gives a colour.
            draw::Rgba colour{255, 234, 0, 255};
            std::string layer;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
            if (!picked.empty()) {
                // The joining lines take colour and layer from the first entity that uses the
                // first picked point, or from the point itself when no entity does.
                const std::vector<std::uint32_t> users = d.entitiesUsingPoint(picked.front());
                if (const draw::Entity* e = users.empty() ? nullptr : d.findEntity(users.front())) {
                    colour = e->rgba;
                    layer = e->li;
                } else if (const draw::DrawPoint* p = d.findPoint(picked.front())) {
                    colour = p->rgba;
                    layer = p->li;
                }
                for (std::uint32_t id : picked)
                    if (const draw::DrawPoint* p = d.findPoint(id)) {
                        // Copied by value, so that nothing is read through p after createPoint has
                        // grown the drawing.
                        const draw::DrawPoint source = *p;
                        const std::uint32_t copy = d.createPoint(source.p, source.li, source.rgba.data(), 2);
                        if (!copy) continue;
                        pairs.push_back({id, copy});
                        newPoints.push_back(copy);
                    }
            } else {
                if (const draw::Entity* e = d.findEntity(entities.front())) {
                    colour = e->rgba;
                    layer = e->li;
                }
                // The copies start with no offset, exactly on their sources; the move then carries
                // them away.
                newEntities = draw::duplicateEntities(d, entities, glm::dvec3(0.0));
                std::unordered_map<std::uint32_t, std::uint32_t> map;
                for (std::size_t i = 0; i < entities.size() && i < newEntities.size(); ++i) {
                    const draw::Entity* a = d.findEntity(entities[i]);
                    const draw::Entity* b = d.findEntity(newEntities[i]);
                    if (!a || !b) continue;
                    // The points of source and copy are matched by their place in the entity. A
                    // circle's first point gets no joining line, and emplace keeps the first
                    // match, so a corner shared by two lines is joined only once.
                    for (std::size_t j = 0; j < a->pts.size() && j < b->pts.size(); ++j)
                        if (!(a->k == draw::KindCircle && j == 0)) map.emplace(a->pts[j], b->pts[j]);
                }
                for (std::uint32_t p : draw::entityPointIds(d, entities))
                    if (const auto it = map.find(p); it != map.end()) pairs.push_back({p, it->second});
                newPoints = draw::entityPointIds(d, newEntities);
            }
            for (const auto& [source, copy] : pairs) {
                const draw::DrawPoint* from = d.findPoint(source);
                const glm::dvec3 at = from ? from->p : glm::dvec3(0.0);
                // The line has no length yet and grows as its copy moves. The source position is
                // kept for extendBreakLinesAlongExtrusion.
                if (const std::uint32_t line = d.addLine(source, copy, layer.c_str(), colour.data()); line && from)
                    move.joiningLines.push_back({line, at});
            }
            return !pairs.empty() || !newEntities.empty();
        });
        {
            std::lock_guard editLock(s.editMutex);
            std::lock_guard stateLock(s.stateMutex);
            if (picked.empty()) {
                s.selectEntities(newEntities);
            } else {
                s.selectedLines.clear();
                move.vertexMode = true;
                move.pickedPoints = newPoints;
            }
            move.movedEntities = newEntities;
            gatherSnapshot(newPoints, newEntities);
        }
        // Copies, their points and the joining lines are all listed, so that putBackMove knows
        // what this extrusion made.
        move.createdIds = newEntities;
        move.createdIds.insert(move.createdIds.end(), newPoints.begin(), newPoints.end());
        for (const auto& [line, from] : move.joiningLines) move.createdIds.push_back(line);
        // With no copy to move, whatever was created is put back before the session is dropped.
        if (move.pointIds.empty()) {
            putBackMove();
            move = MoveSession{};
            return false;
        }
        // The copies are what is selected and moved from here on.
        app_.commands.cadView.selectedPointIds() = picked.empty() ? std::vector<std::uint32_t>{} : newPoints;
        s.editCounter.fetch_add(1);
        // N locks to this axis: the normal of the first lifted face, or the third work-plane axis
        // when no face is lifted.
        move.normalAxis = move.boundedFaces.empty() ? app_.viewTools.draw.workAxis(2)
                                                    : safeNormalise(move.boundedFaces.front().normal, {0, 0, 1});
    }
    if (move.pointIds.empty()) {
        move = MoveSession{};
        app_.shared.setStatus(extrude ? "Extrude: select lines or points first" : "Grab: select lines or points first");
        return false;
    }
    // The list cannot be empty here, as the test above has returned.
    move.centre = std::accumulate(move.startPositions.begin(), move.startPositions.end(), glm::dvec3(0.0)) /
                  double(move.startPositions.size());
    move.pivot = move.centre;
    computeFrame();
    // An extrusion has already changed the drawing, so a cancel before the first mouse move must
    // still put it back. A grab has changed nothing yet.
    move.changed = extrude;
    move.constraint = -1;
    // Only a grab takes neighbours along by proportional editing; an extrusion's copies move
    // alone.
    if (!extrude) syncMoveSnapshot();
    excludeMoved();
    // Comes after the centre and computeFrame, because the mouse is anchored on the plane through
    // the centre that faces the view.
    anchorAt(glm::dvec3(0.0), mouse);
    move.active = true;
    return true;
}

// Also the first half of beginScale. The pivot starts as the mean of the moved points, becomes the
// last picked point if there is one, and is then replaced by pivotPoint unless the mode is 3.
bool ViewTransformTool::beginRotate()
{
    clearMoveState(false);
    VrShared& s = app_.shared;
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        move.movedEntities = s.selectedEntityIds();
        std::vector<std::uint32_t> points = draw::entityPointIds(s.drawing, move.movedEntities);
        points.insert(points.end(), move.startPoints.begin(), move.startPoints.end());
        move.pickedPoints = move.startPoints;
        gatherSnapshot(points, move.movedEntities);
    }
    if (move.pointIds.empty()) {
        move = MoveSession{};
        return false;
    }
    glm::dvec3 pivot = std::accumulate(move.startPositions.begin(), move.startPositions.end(), glm::dvec3(0.0)) /
                       double(move.startPositions.size());
    {
        std::lock_guard lock(s.stateMutex);
        if (!move.pickedPoints.empty())
            if (const draw::DrawPoint* p = s.drawing.findPoint(move.pickedPoints.back())) pivot = p->p;
    }
    // Must run before pivotPoint, whose box mode measures along the primary axes.
    computeFrame();
    if (std::clamp(app_.document.console.xfPivot, 0, 4) != 3) {
        // With mode 2 and no cursor placed there is no such point, and the pivot found above
        // stays.
        glm::dvec3 other;
        if (pivotPoint(other)) pivot = other;
    }
    // Comes before syncMoveSnapshot: the islands are made from the selected points alone, and the
    // neighbours added there get move.pivot, which is set on the next line.
    islandPivots();
    move.pivot = move.centre = pivot;
    move.rotationAxis = defaultRotationAxis();
    move.rotate = true;
    syncMoveSnapshot();
    excludeMoved();
    move.active = true;
    return true;
}

bool ViewTransformTool::beginScale(const ImVec2& mouse)
{
    if (!beginRotate()) return false;
    // beginRotate has gathered points, axes and pivot; only the kind of the session changes.
    move.rotate = false;
    move.scale = true;
    move.factor = 1.0;
    {
        std::lock_guard lock(app_.shared.stateMutex);
        // A radius is not held in points, so it is remembered and scaled from its start value.
        for (const auto& [id, normal] : move.circleNormals)
            if (const draw::Entity* e = app_.shared.drawing.findEntity(id)) move.circleRadii.push_back({id, e->r});
    }
    // Stands in when the pivot cannot be projected. Otherwise the distance is at least 12 pixels,
    // so a start close to the pivot does not make the factor race: begun at 2 pixels, a mouse at
    // 24 gives 2 and not 12.
    move.startDistance = 60.0f;
    ImVec2 at;
    if (worldToImVec2(app_.commands.cadView, move.pivot, at))
        move.startDistance = std::max(12.0f, std::hypot(mouse.x - at.x, mouse.y - at.y));
    return true;
}

// 4 is the view axis in rotationAxisVector, 2 the third axis of the current frame.
int ViewTransformTool::defaultRotationAxis() const { return app_.document.console.blenderKeys ? 4 : 2; }

// The direction comes back with length 1, so a ray parameter is a distance. The negated test also
// turns away a length that is not a number.
bool ViewTransformTool::rayAt(const ImVec2& mouse, glm::dvec3& origin, glm::dvec3& direction) const
{
    if (!app_.commands.cadView.screenRay(toScreenPoint(mouse), origin, direction)) return false;
    const double l = glm::length(direction);
    if (!(l > 1e-12)) return false;
    direction /= l;
    return true;
}

// Sets the axes the lock keys use, by orientation: 0 world, 1 work plane, 2 view, 3 the selected
// face or the plane of the points. It needs startPositions, and viewAxis must be set before any
// anchorAt.
void ViewTransformTool::computeFrame()
{
    AppCadView& view = app_.commands.cadView;
    ViewDrawMode& draw = app_.viewTools.draw;
    const glm::dvec3 work[3] = {draw.workAxis(0), draw.workAxis(1), draw.workAxis(2)};
    const glm::dvec3 world[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The view's axes from the rays through the middle of the image and one pixel right and up of it.
    ImVec2 c;
    glm::dvec3 o0, d0, o1, d1, o2, d2;
    glm::dvec3 right{1, 0, 0}, up{0, 0, 1};
    move.viewAxis = {0, 0, 1};
    if (worldToImVec2(view, view.orbitCentre(), c) && rayAt(c, o0, d0) && rayAt(ImVec2(c.x + 1, c.y), o1, d1) &&
        rayAt(ImVec2(c.x, c.y - 1), o2, d2)) {
        move.viewAxis = d0;
        // Comparing points one unit along each ray works for both kinds of camera: in perspective
        // the directions differ, in a parallel view the origins do. The upper ray uses y - 1
        // because the image's y runs down.
        right = safeNormalise((o1 + d1) - (o0 + d0), {1, 0, 0});
        up = safeNormalise((o2 + d2) - (o0 + d0), {0, 0, 1});
    }
    int orientation = std::clamp(app_.document.console.xfOrient, 0, 3);
    // The last selected face gives the normal, and its first edge the direction of x.
    if (orientation == 3) {
        glm::dvec3 n(0.0), edge(0.0);
        const std::vector<std::int32_t>& faces = app_.viewObjects.selectedFaces;
        {
            std::lock_guard lock(app_.shared.facesMutex);
            if (!faces.empty() && faces.back() >= 0 && std::size_t(faces.back()) < app_.shared.faces.size()) {
                const Face& f = app_.shared.faces[std::size_t(faces.back())];
                n = f.normal;
                if (f.vertices.size() >= 2) edge = f.vertices[1] - f.vertices[0];
            }
        }
        // Without a face the plane of the moved points serves; when they lie on one line n stays
        // zero and the work-plane axes are used.
        if (glm::length(n) <= 1e-12 && move.startPositions.size() > 2) planeOfPoints(move.startPositions, n, edge);
        if (glm::length(n) <= 1e-12) {
            orientation = 1;
        } else {
            glm::dvec3 z = glm::normalize(n);
            // The normal is turned to the side of the work plane's third axis, so the direction
            // does not depend on which way round the corners run.
            if (glm::dot(z, work[2]) < 0) z = -z;
            // Only the part of the edge lying in the plane can be x. If nothing is left, a level
            // direction across z is taken, and plain X when z is vertical.
            glm::dvec3 x = edge - glm::dot(edge, z) * z;
            if (glm::length(x) < 1e-9) x = {-z.y, z.x, 0};
            if (glm::length(x) < 1e-9) x = {1, 0, 0};
            x = glm::normalize(x);
            move.primary[0] = x;
            // z cross x makes the frame right-handed.
            move.primary[1] = safeNormalise(glm::cross(z, x), {0, 1, 0});
            move.primary[2] = z;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (orientation == 0) move.primary[i] = world[i];
        if (orientation == 1) move.primary[i] = work[i];
        // The second press of a lock key should give something different: work-plane axes beside
        // world ones, world axes beside all others.
        move.secondary[i] = orientation == 0 ? work[i] : world[i];
    }
    if (orientation == 2) {
        move.primary[0] = right;
        move.primary[1] = up;
        move.primary[2] = move.viewAxis;
    }
    move.useSecondary = false;
    move.frameValid = true;
}

// Axis 3 is the normal. Before computeFrame has run, the work-plane axes answer in place of the
// frame's.
glm::dvec3 ViewTransformTool::xfAxis(int axis) const
{
    if (axis >= 0 && axis <= 2 && move.frameValid) return move.useSecondary ? move.secondary[axis] : move.primary[axis];
    if (axis == 3) return move.normalAxis;
    return app_.viewTools.draw.workAxis(std::clamp(axis, 0, 2));
}

glm::dvec3 ViewTransformTool::rotationAxisVector() const
{
    return move.rotationAxis == 4 ? move.viewAxis : xfAxis(std::clamp(move.rotationAxis, 0, 2));
}

// On false pivot is untouched. Mode 4 has no single point and shares the mean with mode 0;
// islandPivots gives its points their own. It takes stateMutex in mode 3, so it is called without
// that lock.
bool ViewTransformTool::pivotPoint(glm::dvec3& pivot) const
{
    if (move.startPositions.empty()) return false;
    const glm::dvec3 mean = std::accumulate(move.startPositions.begin(), move.startPositions.end(), glm::dvec3(0.0)) /
                            double(move.startPositions.size());
    switch (std::clamp(app_.document.console.xfPivot, 0, 4)) {
    case 2:
        if (!app_.view.cursorPlaced) return false;
        pivot = {app_.view.cursor[0], app_.view.cursor[1], app_.view.cursor[2]};
        return true;
    case 3: {
        std::lock_guard lock(app_.shared.stateMutex);
        if (!move.startPoints.empty())
            if (const draw::DrawPoint* p = app_.shared.drawing.findPoint(move.startPoints.back())) {
                pivot = p->p;
                return true;
            }
        pivot = mean;
        return true;
    }
    // The middle of the extent along each primary axis, which many points on one side do not pull
    // over: for 0, 1 and 10 it is 5, where the mean is about 3.67.
    case 1: {
        pivot = glm::dvec3(0.0);
        for (int a = 0; a < 3; ++a) {
            double lo = 1e300, hi = -1e300;
            for (const glm::dvec3& p : move.startPositions) {
                const double t = glm::dot(p, move.primary[a]);
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
            pivot += move.primary[a] * ((lo + hi) * 0.5);
        }
        return true;
    }
    default: pivot = mean; return true;
    }
}

// In mode 4 each connected group of moved points turns or scales about its own mean. The result
// holds one pivot per moved point, in the order of pointIds; in other modes it stays empty, and
// transformedPositions reads that as one shared pivot.
void ViewTransformTool::islandPivots()
{
    move.islandPivots.clear();
    if (std::clamp(app_.document.console.xfPivot, 0, 4) != 4 || move.pointIds.empty()) return;
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::size_t i = 0; i < move.pointIds.size(); ++i) index.emplace(move.pointIds[i], i);
    std::vector<std::size_t> parent(move.pointIds.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    // Finds the group's representative, then hangs each entry passed on the way directly under it,
    // which keeps later look-ups short.
    auto root = [&](std::size_t i) {
        std::size_t r = i;
        while (parent[r] != r) r = parent[r];
        while (parent[i] != r) i = std::exchange(parent[i], r);
        return r;
    };
    {
        std::lock_guard lock(app_.shared.stateMutex);
        for (const draw::Entity& e : app_.shared.drawing.entities) {
            // The first moved point of an entity draws the others into its group. All entities are
            // looked at, so two selected lines linked by an unselected one between their ends form
            // one island.
            std::size_t anchor = SIZE_MAX;
            for (std::uint32_t p : e.pts) {
                const auto it = index.find(p);
                if (it == index.end()) continue;
                if (anchor == SIZE_MAX) anchor = it->second;
                else parent[root(it->second)] = root(anchor);
            }
        }
    }
    // Sums and counts gather at the representative: points at 0 and 2 in one group and 10 and 14
    // in another give the pivots 1 and 12.
    std::vector<glm::dvec3> sum(parent.size(), glm::dvec3(0.0));
    std::vector<int> count(parent.size(), 0);
    for (std::size_t i = 0; i < parent.size(); ++i) {
        sum[root(i)] += move.startPositions[i];
        ++count[root(i)];
    }
    for (std::size_t i = 0; i < parent.size(); ++i) move.islandPivots.push_back(sum[root(i)] / double(count[root(i)]));
}

// Meets the plane through the centre that faces the view, so a free move keeps its depth. False
// when there is no ray or it runs along the plane.
bool ViewTransformTool::viewPlaneHit(const ImVec2& mouse, glm::dvec3& hit) const
{
    glm::dvec3 o, d;
    if (!rayAt(mouse, o, d)) return false;
    const double den = glm::dot(d, move.viewAxis);
    if (std::fabs(den) < 1e-12) return false;
    hit = o + d * (glm::dot(move.centre - o, move.viewAxis) / den);
    return true;
}

// The same for a plane lock, whose normal is axis constraint - 4. It fails when the plane is seen
// edge-on, and also without a plane lock.
bool ViewTransformTool::planeHit(const ImVec2& mouse, glm::dvec3& hit) const
{
    if (move.constraint < 4 || move.constraint > 6) return false;
    const glm::dvec3 n = xfAxis(move.constraint - 4);
    glm::dvec3 o, d;
    if (!rayAt(mouse, o, d)) return false;
    const double den = glm::dot(d, n);
    if (std::fabs(den) < 1e-12) return false;
    hit = o + d * (glm::dot(move.centre - o, n) / den);
    return true;
}

// Distance from the centre along the locked axis to where it passes nearest the mouse ray. Without
// a usable answer the anchor's own value is returned, which grabOffset sees as a mouse that has
// not moved.
double ViewTransformTool::axisParam(const ImVec2& mouse) const
{
    glm::dvec3 o, d;
    if (!rayAt(mouse, o, d)) return move.anchorParam;
    const glm::dvec3 a = safeNormalise(xfAxis(move.constraint), {1, 0, 0});
    double s = 0.0, t = 0.0;
    draw::closestParams(o, d, move.centre, a, false, false, s, t);
    return std::isfinite(t) ? t : move.anchorParam;
}

// Declares that the selection stands at offset while the mouse is here; later offsets are measured
// from this pair. move.constraint must already hold the new lock, since it decides which of the
// anchors are valid.
void ViewTransformTool::anchorAt(const glm::dvec3& offset, const ImVec2& mouse)
{
    move.anchorOffset = offset;
    if (!viewPlaneHit(mouse, move.anchorCursor)) move.anchorCursor = move.centre;
    if (move.constraint >= 0 && move.constraint <= 3) move.anchorParam = axisParam(mouse);
    move.anchorPlaneValid = planeHit(mouse, move.anchorPlaneHit);
}

bool ViewTransformTool::snapUnder(const ImVec2& mouse, glm::dvec3& world, int& kind)
{
    AppCadView& view = app_.commands.cadView;
    if (!view.hasCamera() || !view.snaps) return false;
    kind = -1;
    // A moved line snaps only to the drawing's own targets; a moved vertex to everything a cursor does. Surface
    // points snap to the drawing alone: the surface under them moves with them.
    if (move.vertexMode && !surfaceGrab.running) return view.snapCursor(toScreenPoint(mouse), world, kind) && kind >= 0;
    SnapFlags flags{};
    // Stops at the smaller of the two counts, so neither array is read past its end.
    for (int i = 0; i < kSnapTargetCount && i < kSnapKinds; ++i) flags[std::size_t(i)] = view.snaps->on[std::size_t(i)];
    return view.snapToDrawing(toScreenPoint(mouse), flags, view.aperture, world, kind);
}

// Gives the whole offset from the start positions. The mouse sets it, a snap then corrects it so
// that one moved point meets the target, and a lock limits what is left. The snap fields are set
// anew in each call for the overlay.
glm::dvec3 ViewTransformTool::grabOffset(const ImVec2& mouse, bool snapOff)
{
    const int c = move.constraint;
    glm::dvec3 t(0.0);
    int kind = -1;
    const bool snapped = !snapOff && snapUnder(mouse, t, kind);
    move.snapIndex = -1;
    move.snapKind = -1;
    // Finds the moved point that would land nearest to the target, so the snap pulls the part of
    // the selection that is already closest.
    auto nearestTo = [&](const glm::dvec3& d) {
        std::size_t best = 0;
        double bestD = 1e300;
        for (std::size_t i = 0; i < move.startPositions.size(); ++i) {
            const double l = glm::length(move.startPositions[i] + d - t);
            if (l < bestD) bestD = l, best = i;
        }
        return best;
    };
    if (c >= 0 && c <= 3) {
        const glm::dvec3 a = safeNormalise(xfAxis(c), {1, 0, 0});
        // Mouse travel since the anchor plus the part of the earlier offset that lies along the
        // axis.
        double along = axisParam(mouse) - move.anchorParam + glm::dot(a, move.anchorOffset);
        if (snapped) {
            std::size_t best = 0;
            double bestD = 1e300;
            for (std::size_t i = 0; i < move.startPositions.size(); ++i) {
                // Each point is slid level with the target, and the one left with the smallest gap
                // beside it sets the length. On X with target (5, 1, 0), point (0, 0, 0) slides 5
                // and stays 1 away, point (2, 1, 0) slides 3 and meets it, so along is 3.
                const double g = glm::dot(t - move.startPositions[i], a);
                const double l = glm::length(move.startPositions[i] + g * a - t);
                if (l < bestD) bestD = l, best = i, along = g;
            }
            move.snapIndex = int(best);
            move.snapKind = kind;
            // The marker shows where the point really comes to stand on its axis, which may be
            // beside the target.
            move.snapTarget = move.startPositions[best] + along * a;
        }
        return along * a;
    }
    glm::dvec3 d(0.0), hit;
    // A plane lock seen edge-on, now or when it was anchored, falls back to the plane facing the
    // view.
    if (c >= 4 && move.anchorPlaneValid && planeHit(mouse, hit)) d = hit - move.anchorPlaneHit;
    else if (viewPlaneHit(mouse, hit)) d = hit - move.anchorCursor;
    d += move.anchorOffset;
    if (snapped && !move.startPositions.empty()) {
        const std::size_t k = nearestTo(d);
        // The nearest point lands exactly on the target; the others keep their places relative to
        // it.
        d = t - move.startPositions[k];
        move.snapIndex = int(k);
        move.snapKind = kind;
        move.snapTarget = t;
    }
    if (c >= 4 && c <= 6) {
        const glm::dvec3 n = safeNormalise(xfAxis(c - 4), {0, 0, 1});
        // Done after the snap, so a target off the locked plane cannot lift the selection out of
        // it.
        d -= glm::dot(d, n) * n;
    }
    return d;
}

// Measures how far the first moved point really stands from its start, so snaps, typed values and
// locks are included. Gives zero when that point is gone.
glm::dvec3 ViewTransformTool::grabbedPointOffset() const
{
    if (surfaceGrab.running) {
        // Measured on the base vertices, which the offset sets: smoothing does not feed back into the offset.
        if (surfaceGrab.grabbed.empty() || move.startPositions.empty()) return glm::dvec3(0.0);
        const SurfacePointRef& p = surfaceGrab.grabbed.front();
        std::lock_guard lock(app_.shared.surfacesMutex);
        const std::vector<Surface3d>& surfaces = app_.shared.surfaces;
        // Indices are tested on each call, because the surface list may have changed since the
        // grab began.
        if (p.surface < 0 || std::size_t(p.surface) >= surfaces.size()) return glm::dvec3(0.0);
        const std::vector<glm::dvec3>& base = surfaces[std::size_t(p.surface)].baseVertices;
        if (p.vertex < 0 || std::size_t(p.vertex) >= base.size()) return glm::dvec3(0.0);
        return base[std::size_t(p.vertex)] - move.startPositions.front();
    }
    if (move.pointIds.empty() || move.startPositions.empty()) return glm::dvec3(0.0);
    std::lock_guard lock(app_.shared.stateMutex);
    const draw::DrawPoint* p = app_.shared.drawing.findPoint(move.pointIds.front());
    return p ? p->p - move.startPositions.front() : glm::dvec3(0.0);
}

// Moves each start position about its pivot and then blends by weight: where the full map would
// shift a point by 4, a weight of 0.5 shifts it by 2. Equal list lengths tell whether island
// pivots and weights are in use.
std::vector<glm::dvec3> ViewTransformTool::transformedPositions(const glm::dmat3& m) const
{
    std::vector<glm::dvec3> q(move.startPositions.size());
    const bool islands = move.islandPivots.size() == move.startPositions.size();
    const bool weighted = move.weights.size() == q.size();
    for (std::size_t i = 0; i < q.size(); ++i) {
        const glm::dvec3 c = islands ? move.islandPivots[i] : move.pivot, s = move.startPositions[i];
        q[i] = m * (s - c) + c;
        if (weighted) q[i] = s + move.weights[i] * (q[i] - s);
    }
    return q;
}

// The first coreCount points are the selection; behind them come the neighbours that proportional
// editing carries along. Each call drops the old neighbours and gathers them again, so it can also
// run in the middle of a move after the radius has changed.
void ViewTransformTool::syncMoveSnapshot()
{
    VrShared& s = app_.shared;
    // A count of 0 marks the first call, when the list holds nothing but the selection.
    if (move.coreCount == 0 || move.coreCount > move.pointIds.size()) move.coreCount = move.pointIds.size();
    const std::size_t core = move.coreCount;
    if (move.pointIds.size() > core) {
        {
            std::lock_guard lock(s.stateMutex);
            // Neighbours go back to their start before they are dropped; one that falls outside
            // the new radius would otherwise stay where the move had left it.
            for (std::size_t i = core; i < move.pointIds.size(); ++i)
                if (draw::DrawPoint* p = s.drawing.findPoint(move.pointIds[i])) p->p = move.startPositions[i];
        }
        move.pointIds.resize(core);
        move.startPositions.resize(core);
        if (move.islandPivots.size() > core) move.islandPivots.resize(core);
    }
    // An empty list means full weight for all, which is what the early return leaves behind.
    move.weights.clear();
    MeshEditMode& edit = app_.meshEdit;
    if (!edit.editMode || !edit.proportional || core == 0 || surfaceGrab.running) return;
    const mesh::Topo& topo = *edit.meshTopo();
    const std::unordered_set<std::uint32_t> coreIds(move.pointIds.begin(), move.pointIds.end());
    const bool islands = move.islandPivots.size() == core;
    // Kept above zero because distances are divided by it.
    const double r = std::max(edit.proportionalRadius, 1e-6);
    move.weights.assign(core, 1.0);
    std::lock_guard lock(s.stateMutex);
    for (std::uint32_t v : topo.vertices) {
        if (coreIds.count(v)) continue;
        const draw::DrawPoint* p = s.drawing.findPoint(v);
        if (!p) continue;
        double nearest = 1e300;
        // The distance is to the nearest selected point, measured from where that point started
        // and not from where it is now.
        for (std::size_t i = 0; i < core; ++i) nearest = std::min(nearest, glm::length(p->p - move.startPositions[i]));
        if (nearest >= r) continue;
        const double t = nearest / r;
        move.pointIds.push_back(v);
        move.startPositions.push_back(p->p);
        // A smooth fall from 1 at the selection to 0 at the radius: at a quarter of the radius the
        // weight is about 0.84, at half of it 0.5.
        move.weights.push_back(1.0 - (3.0 * t * t - 2.0 * t * t * t));
        // Keeps the pivot list as long as pointIds; if the lengths differed, transformedPositions
        // would stop using the islands.
        if (islands) move.islandPivots.push_back(move.pivot);
    }
}

// Writes positions, and with a matrix also circle normals and radii, in one edit of the drawing. A
// plain shift passes null, as it changes neither. Both are worked out from their start values, so
// repeated frames do not compound.
void ViewTransformTool::writePositions(const std::vector<glm::dvec3>& positions, const glm::dmat3* m)
{
    app_.shared.editDrawing([&](draw::Drawing& d) {
        for (std::size_t i = 0; i < move.pointIds.size() && i < positions.size(); ++i)
            if (draw::DrawPoint* p = d.findPoint(move.pointIds[i])) p->p = positions[i];
        if (m) {
            // The inverse transpose keeps a normal square to its plane under an uneven scale,
            // where the matrix itself would tilt it. It needs a matrix that can be inverted.
            const glm::dmat3 normalMap = glm::transpose(glm::inverse(*m));
            for (const auto& [id, n] : move.circleNormals)
                if (draw::Entity* e = d.findEntity(id)) {
                    const glm::dvec3 turned = normalMap * n;
                    if (glm::length(turned) > 1e-12) e->n = glm::normalize(turned);
                }
            for (const auto& [id, r0] : move.circleRadii) {
                draw::Entity* e = d.findEntity(id);
                if (!e) continue;
                glm::dvec3 n(0, 0, 1);
                for (const auto& [cid, cn] : move.circleNormals)
                    if (cid == id) n = cn;
                // u and v are two directions at right angles in the circle's plane; X is crossed
                // first, and Y when the normal lies along X.
                glm::dvec3 u = glm::cross(n, glm::dvec3(1, 0, 0));
                if (glm::length(u) < 1e-6) u = glm::cross(n, glm::dvec3(0, 1, 0));
                u = glm::normalize(u);
                const glm::dvec3 v = glm::normalize(glm::cross(n, u));
                // The circle stays a circle, so it takes the mean of the two stretches: radius 2
                // with normal Z, scaled by 3 along X only, becomes 2 * (1 + 3) / 2 = 4.
                e->r = r0 * (glm::length(*m * u) + glm::length(*m * v)) / 2.0;
            }
        }
        return true;
    });
    // Set even when the positions did not change; endPointMove compares start and end before it
    // records a step.
    move.changed = true;
    excludeMoved();
}

// Carries the tied vertices to new positions, or to their starts when to is empty. A vertex is
// moved only if it stands exactly where the move last put it, so one that was edited elsewhere is
// left alone. The caller holds facesMutex.
void placeTiedFaces(const std::vector<FaceTie>& ties, std::vector<Face>& faces, const std::vector<glm::dvec3>& to)
{
    std::vector<std::size_t> changed;
    for (const FaceTie& t : ties) {
        // Faces may have been removed or reshaped since the ties were made, so the indices are
        // tested each time.
        if (t.face >= faces.size() || t.vertex >= faces[t.face].vertices.size()) continue;
        if (!to.empty() && t.point >= to.size()) continue;
        glm::dvec3& v = faces[t.face].vertices[t.vertex];
        const glm::dvec3 next = to.empty() ? t.start : to[t.point];
        // Exact comparison works here because placed holds the very numbers that were written to
        // the vertex.
        if (!(v == t.placed) || v == next) continue;
        v = next;
        changed.push_back(t.face);
    }
    // Normals come after all vertices are placed, so they are worked out from the finished
    // outline.
    for (std::size_t f : changed) faces[f].normal = newellNormal(faces[f].vertices);
}

// Runs once per session, on the first facesFollow. The points have been written by then but the
// faces have not moved yet, so their vertices can still be matched with the start positions.
void ViewTransformTool::tieFaces()
{
    if (move.facesTied) return;
    move.facesTied = true;
    std::unordered_map<std::uint32_t, std::size_t> moved;
    for (std::size_t k = 0; k < move.pointIds.size() && k < move.startPositions.size(); ++k)
        moved.emplace(move.pointIds[k], k);
    const double t2 = kFaceFollow * kFaceFollow;
    std::lock_guard lock(app_.shared.facesMutex);
    const std::vector<Face>& faces = app_.shared.faces;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        // A face with one id per corner is matched by id. Any other is matched by place, within
        // kFaceFollow of a moved point.
        const bool tied = !face.cornerPointIds.empty() && face.cornerPointIds.size() == face.vertices.size();
        for (std::size_t i = 0; i < face.vertices.size(); ++i) {
            const glm::dvec3& v = face.vertices[i];
            std::size_t k = move.startPositions.size();
            if (tied) {
                if (const auto it = moved.find(face.cornerPointIds[i]); it != moved.end()) k = it->second;
            } else {
                // Stops at the first start position close enough; k equal to the list's size means
                // none was found.
                for (std::size_t j = 0; j < move.startPositions.size() && k == move.startPositions.size(); ++j) {
                    const glm::dvec3 d = v - move.startPositions[j];
                    if (d.x * d.x + d.y * d.y + d.z * d.z <= t2) k = j;
                }
            }
            // The vertex's own position is kept as its start, not the point's, so a cancel
            // restores even a small gap between them.
            if (k < move.startPositions.size()) move.faceTies.push_back({f, i, k, v, v});
        }
    }
}

// Notes where the vertices are now expected. It must come after placeTiedFaces, which compares
// each vertex with the previous note; the other order would make it skip them all.
void ViewTransformTool::tiesPlaced(const std::vector<glm::dvec3>& to)
{
    for (FaceTie& t : move.faceTies)
        if (to.empty() || t.point < to.size()) t.placed = to.empty() ? t.start : to[t.point];
}

void ViewTransformTool::facesFollow(const std::vector<glm::dvec3>& to)
{
    if (move.startPositions.empty()) return;
    // The faces move from where they stand, not from a copy taken at the start, so that an edit the headset
    // makes to a face during the move stays.
    tieFaces();
    // The ties are still noted in edit mode, as endPointMove uses them to work out the faces from
    // before the move.
    if (app_.meshEdit.editMode) {
        app_.meshEdit.facesFollowPoints();  // mesh faces follow their corner points
        tiesPlaced(to);
        return;
    }
    {
        std::lock_guard lock(app_.shared.facesMutex);
        placeTiedFaces(move.faceTies, app_.shared.faces, to);
    }
    tiesPlaced(to);
    app_.shared.facesRevision.fetch_add(1);
}

// d is the total offset from the start, not the step since the last frame. Neighbours take the
// share given by their weight.
void ViewTransformTool::applyOffset(const glm::dvec3& d)
{
    if (surfaceGrab.running) {
        moveSurfacePoints(d);
        return;
    }
    move.offset = d;
    std::vector<glm::dvec3> to(move.startPositions);
    const bool weighted = move.weights.size() == to.size();
    for (std::size_t i = 0; i < to.size(); ++i) to[i] += weighted ? d * move.weights[i] : d;
    writePositions(to, nullptr);
    // An extrusion's source faces stay in place; its new faces are made at the commit.
    if (!move.extrude) facesFollow(to);
}

// The caller has set the pivot; m itself holds no shift, and like an offset it is the total since
// the start.
void ViewTransformTool::applyLinearMap(const glm::dmat3& m)
{
    const std::vector<glm::dvec3> to = transformedPositions(m);
    writePositions(to, &m);
    facesFollow(to);
}

// One axis gives the identity plus (s - 1) along it: s = 2 on X doubles x only. A plane lock
// scales all and takes the normal back to 1: s = 2 with c = 6 doubles x and y and leaves z.
// Without a lock all three scale.
glm::dmat3 ViewTransformTool::scaleMatrix(int c, double s) const
{
    const glm::dmat3 identity(1.0);
    if (c >= 0 && c <= 2) {
        const glm::dvec3 a = safeNormalise(xfAxis(c), {1, 0, 0});
        return identity + (s - 1.0) * glm::outerProduct(a, a);
    }
    if (c >= 4 && c <= 6) {
        const glm::dvec3 a = safeNormalise(xfAxis(c - 4), {0, 0, 1});
        return s * identity + (1.0 - s) * glm::outerProduct(a, a);
    }
    return s * identity;
}

// Must run after the undo step is recorded, so that topSerial names it, and before the session is
// reset. The kinds are 1 grab, 2 extrude, 3 rotate and 4 scale.
void ViewTransformTool::recordLast()
{
    LastTransform t;
    const glm::dvec3 axes[3] = {xfAxis(0), xfAxis(1), xfAxis(2)};
    if (move.scale) {
        t.kind = 4;
        const int c = move.constraint;
        for (int i = 0; i < 3; ++i) {
            // A single-axis lock puts the factor on that axis, a plane lock on the two others, no
            // lock on all three.
            const bool on = (c >= 0 && c <= 2) ? i == c : (c >= 4 && c <= 6) ? i != c - 4 : true;
            t.scale[i] = on ? move.factor : 1.0;
        }
    } else if (move.rotate) {
        t.kind = 3;
        t.angle = move.angle;
        const glm::dvec3 a = rotationAxisVector();
        for (int i = 0; i < 3; ++i) t.axis[i] = a[i];
    } else {
        t.kind = move.extrude ? 2 : 1;
        // Taken from where the point ended, so a snapped or typed length is repeated as it came
        // out.
        const glm::dvec3 d = grabbedPointOffset();
        for (int i = 0; i < 3; ++i) t.move[i] = d[i];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.axes[i][j] = axes[i][j];
    for (int i = 0; i < 3; ++i) t.pivotPoint[i] = move.pivot[i];
    // Mode 4 is noted only when island pivots were really used for all points.
    t.pivot = (!move.islandPivots.empty() && move.islandPivots.size() == move.startPositions.size())
                  ? 4 : std::clamp(app_.document.console.xfPivot, 0, 4);
    t.lines = move.startLines;
    t.points = move.startPoints;
    t.operation = ++operations_;
    t.undoSerial = app_.document.history.topSerial();
    lastTransform = std::move(t);
}

// Ends any session. A commit that changed something places faces, lets surfaces follow, and
// records the undo step; a cancel, or a commit that went nowhere, puts things back. Both empty the
// session and the snap exclusions.
void ViewTransformTool::endPointMove(bool commit)
{
    // commit may be turned off below when nothing moved, while endExtrude must still hear what was
    // asked for.
    const bool asked = commit;
    VrShared& s = app_.shared;
    AppCadView& view = app_.commands.cadView;
    if (surfaceGrab.running) {
        endSurfaceGrab(commit);
        view.excludedLines.clear();
        view.excludedPoints.clear();
        return;
    }
    std::vector<glm::dvec3> from, to;
    // Keeps one entry per moved point so that the ties can index it; from and to leave out points
    // that are gone.
    std::vector<glm::dvec3> now(move.startPositions);  // where each moved point stands (its start when gone)
    {
        std::lock_guard lock(s.stateMutex);
        for (std::size_t i = 0; i < move.pointIds.size(); ++i)
            if (const draw::DrawPoint* p = s.drawing.findPoint(move.pointIds[i])) {
                from.push_back(move.startPositions[i]);
                to.push_back(p->p);
                if (i < now.size()) now[i] = p->p;
            }
    }
    // A move that ends where it began leaves no undo step (an extrusion made its copies, so it is kept).
    if (commit && move.changed && !move.extrude && from == to) commit = false;
    if (commit && move.changed) {
        std::vector<Face> facesBefore;
        {
            // The undo step's faces are the list as it stands less the move's own change, so an edit the headset
            // made meanwhile is not part of the step; the moved vertices go where the points ended.
            std::lock_guard lock(s.facesMutex);
            if (!move.extrude && !app_.meshEdit.editMode) placeTiedFaces(move.faceTies, s.faces, now);
            // The notes must match the final positions before facesBefore is made, because
            // placeTiedFaces moves back only vertices that stand where they were noted.
            tiesPlaced(now);
            facesBefore = s.faces;
            placeTiedFaces(move.faceTies, facesBefore, {});
            if (move.extrude) {
                // The sources keep their start places, and the new caps and sides are added behind
                // them.
                s.faces = facesBefore;
                // All copies move by the same offset, so the first point's travel is enough.
                const glm::dvec3 d = from.empty() ? glm::dvec3(0.0) : to.front() - from.front();
                for (Face& f : extrusionFaces(move.edgeFaces, move.boundedFaces, d)) s.faces.push_back(std::move(f));
            }
        }
        s.facesRevision.fetch_add(1);
        if (app_.meshEdit.editMode) app_.meshEdit.facesFollowPoints();
        // Surfaces follow moved points; an extrusion's copies leave the originals where they are, and the
        // surfaces' break lines on them run on along the joining lines.
        std::optional<SurfaceSnapshot> surfaces;
        if (!move.extrude) {
            surfaces = app_.viewSurfaces.followPoints(from, to);
        } else {
            SurfaceSnapshot surfacesBefore = snapshotSurfaces(s);
            if (extendBreakLinesAlongExtrusion()) surfaces = std::move(surfacesBefore);
        }
        // One call takes drawing, faces and, if they changed, surfaces, so a single undo brings
        // all of them back together.
        recordDrawingUndoWithFaces(s, app_.document.history, move.drawingBefore, std::move(facesBefore),
                                   surfaces ? &*surfaces : nullptr);
        recordLast();
    } else if (move.changed) {
        // Reached by a cancel and by a move that ended where it began.
        putBackMove();
        {
            // The faces go back with the points: only the vertices the move carried.
            std::lock_guard lock(s.facesMutex);
            placeTiedFaces(move.faceTies, s.faces, {});
        }
        s.facesRevision.fetch_add(1);
        if (move.extrude) {
            {
                std::lock_guard lock(s.editMutex);
                // An extrusion had selected its copies, which are gone now, so the selection from
                // before it returns.
                s.selectedLines = move.startLines;
            }
            view.selectedPointIds() = move.startPoints;
            s.editCounter.fetch_add(1);
        }
    }
    // Done before endExtrude, so by then no move counts as running.
    move = MoveSession{};
    view.excludedLines.clear();
    view.excludedPoints.clear();
    app_.meshEdit.endExtrude(asked);  // a duplicate's or extrusion's copies end with their move
}

void ViewTransformTool::putBackMove()
{
    // Only what the move did goes back, in one transaction: the moved points to where they started, turned or
    // scaled circles to their normal and radius, an extrusion's copies away. A line the headset edited
    // meanwhile keeps that edit.
    const MoveSession& m = move;
    app_.shared.editDrawing([&](draw::Drawing& d) {
        for (std::size_t i = 0; i < m.pointIds.size() && i < m.startPositions.size(); ++i)
            if (draw::DrawPoint* p = d.findPoint(m.pointIds[i])) p->p = m.startPositions[i];
        for (const auto& [id, n] : m.circleNormals)
            if (draw::Entity* e = d.findEntity(id)) e->n = n;
        for (const auto& [id, r] : m.circleRadii)
            if (draw::Entity* e = d.findEntity(id)) e->r = r;
        // Without a snapshot only the positions, normals and radii above go back.
        if (m.drawingBefore) draw::putBackRecords(d, *m.drawingBefore, m.createdIds);
        return true;
    });
}

// Each joining line gives a pair, from the source position kept at the start to where its copy
// stands now. Returns whether a surface was changed, so the undo step holds surfaces only then.
// Previews are left out.
bool ViewTransformTool::extendBreakLinesAlongExtrusion()
{
    if (move.joiningLines.empty()) return false;
    VrShared& s = app_.shared;
    std::vector<std::pair<glm::dvec3, glm::dvec3>> pairs;
    {
        std::lock_guard lock(s.stateMutex);
        for (const auto& [id, from] : move.joiningLines) {
            const draw::Entity* e = s.drawing.findEntity(id);
            if (!e || e->pts.size() != 2) continue;
            // The second point of a joining line is the copy, as addLine was given source and copy
            // in that order.
            if (const draw::DrawPoint* to = s.drawing.findPoint(e->pts[1])) pairs.push_back({from, to->p});
        }
    }
    if (pairs.empty()) return false;
    // Kept at 0.01 or more, so a spacing of zero is not passed on.
    const double spacing = std::max(app_.viewSurfaces.settings.spacing, 0.01f);
    bool remeshed = false;
    {
        std::lock_guard lock(s.surfacesMutex);
        for (Surface3d& surface : s.surfaces)
            if (!surface.preview && extendBreakLines(surface, pairs, spacing)) remeshed = true;
    }
    if (remeshed) s.surfacesRevision.fetch_add(1);
    return remeshed;
}

// Runs a stored transform through the same begin, apply and end as a live one. With
// restoreSelection it works on the selection the transform was made with; without it, on what is
// selected now. Refused while a move runs.
bool ViewTransformTool::applyTransform(const LastTransform& op, bool restoreSelection)
{
    if (op.kind == 0 || move.active) return false;
    VrShared& s = app_.shared;
    if (restoreSelection) {
        {
            std::lock_guard lock(s.editMutex);
            s.selectedLines = op.lines;
        }
        app_.commands.cadView.selectedPointIds() = op.points;
        s.editCounter.fetch_add(1);
    }
    if (op.kind == 1 && !restoreSelection && !app_.viewSurfaces.selectedSurfacePoints.empty()) {
        // A move done again with surface points selected moves them.
        if (!beginSurfacePointGrab(ImVec2(0, 0))) return false;
        moveSurfacePoints({op.move[0], op.move[1], op.move[2]});
        endPointMove(true);
        return true;
    }
    if (op.kind == 1 || op.kind == 2) {
        // The mouse position does not matter, since the offset is given and not read from the
        // mouse.
        if (!beginGrabOrExtrude(op.kind == 2, ImVec2(0, 0))) return false;
        applyOffset({op.move[0], op.move[1], op.move[2]});
    } else {
        // The begin methods read the pivot mode from the console settings, so the stored mode is
        // put there for the call and the user's own is restored before any return.
        int& pivotMode = app_.document.console.xfPivot;
        const int saved = pivotMode;
        pivotMode = op.pivot;
        const bool started = op.kind == 3 ? beginRotate() : beginScale(ImVec2(0, 0));
        pivotMode = saved;
        if (!started) return false;
        // With the old selection the stored point is used, as the cursor or settings behind it may
        // have changed. On another selection the pivot just found for it stays, and mode 4 keeps a
        // pivot per island.
        if (restoreSelection && op.pivot != 4) move.pivot = {op.pivotPoint[0], op.pivotPoint[1], op.pivotPoint[2]};
        glm::dmat3 m(1.0);
        if (op.kind == 3) {
            const glm::dvec3 axis = safeNormalise({op.axis[0], op.axis[1], op.axis[2]}, {0, 0, 1});
            m = glm::dmat3(glm::rotate(glm::dmat4(1.0), glm::radians(op.angle), axis));
            move.angle = op.angle;
        } else {
            for (int i = 0; i < 3; ++i) {
                // The stored axes are used, so the result does not depend on the present view or
                // work plane. Each adds its stretch to the identity: factors (2, 1, 1) change only
                // the first direction.
                const glm::dvec3 a(op.axes[i][0], op.axes[i][1], op.axes[i][2]);
                m += (op.scale[i] - 1.0) * glm::outerProduct(a, a);
            }
            move.factor = op.scale[0];
        }
        applyLinearMap(m);
    }
    move.changed = true;
    // op may refer to lastTransform itself, which endPointMove overwrites, so a copy is taken
    // first.
    const LastTransform applied = op;
    endPointMove(true);
    // What a further adjust works on is the values asked for, not those measured back from the result.
    lastTransform.kind = applied.kind;
    std::copy(applied.move, applied.move + 3, lastTransform.move);
    lastTransform.angle = applied.angle;
    std::copy(applied.axis, applied.axis + 3, lastTransform.axis);
    std::copy(applied.scale, applied.scale + 3, lastTransform.scale);
    for (int i = 0; i < 3; ++i) std::copy(applied.axes[i], applied.axes[i] + 3, lastTransform.axes[i]);
    return true;
}

// False means there is nothing to repeat. With a transform but no selection it says so and returns
// true, so the key counts as used.
bool ViewTransformTool::repeatLast()
{
    if (lastTransform.kind == 0) return false;
    bool selected = !app_.commands.cadView.selectedPointIds().empty() ||
                    (lastTransform.kind == 1 && !app_.viewSurfaces.selectedSurfacePoints.empty());
    {
        std::lock_guard editLock(app_.shared.editMutex);
        std::lock_guard stateLock(app_.shared.stateMutex);
        selected = selected || !draw::entityPointIds(app_.shared.drawing, app_.shared.selectedEntityIds()).empty();
    }
    if (!selected) {
        app_.shared.setStatus("Repeat last: select something to do it to");
        return true;
    }
    // A copy, because applyTransform writes lastTransform while it still needs the values.
    const LastTransform op = lastTransform;
    if (applyTransform(op, false))
        app_.shared.setStatus(std::string("Repeat last: ") + transformKindName(op.kind) + " (Shift+R)");
    return true;
}

// Moves the points of the selected entities in one edit and records one undo step. Returns false,
// with nothing recorded, for a vector shorter than 1e-9, one that is not a number, or a selection
// without points.
bool ViewTransformTool::moveSelectionBy(const glm::dvec3& v)
{
    if (!(glm::length(v) >= 1e-9)) return false;
    VrShared& s = app_.shared;
    std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    std::vector<draw::PointMove> moves;
    s.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>& entities) {
        // Three rows of four: the identity with the shift in the last column.
        const draw::Transform shift{{{1, 0, 0, v.x}, {0, 1, 0, v.y}, {0, 0, 1, v.z}}};
        d.transformPoints(draw::entityPointIds(d, entities), shift, &moves);
        return !moves.empty();
    });
    if (moves.empty()) return false;
    std::vector<glm::dvec3> from, to;
    for (const draw::PointMove& m : moves) {
        from.push_back(m.from);
        to.push_back(m.to);
    }
    std::vector<Face> facesBefore;
    // Taken before the faces and surfaces follow. Comparing its revision afterwards tells whether
    // a surface changed, and only then does the undo step carry the snapshot.
    const SurfaceSnapshot surfacesBefore = snapshotSurfaces(s);
    s.followPointMoves(from, to, &facesBefore);  // the surfaces follow through it too
    const bool surfacesMoved = s.surfacesRevision.load() != surfacesBefore.revision;
    recordDrawingUndoWithFaces(s, app_.document.history, before, std::move(facesBefore),
                               surfacesMoved ? &surfacesBefore : nullptr);
    return true;
}

// Places a copy of the selected entities at v and records an undo step for the drawing alone, as
// no face or surface is touched here. A failed edit records nothing and shows its reason if it
// gave one.
bool ViewTransformTool::duplicateSelectionBy(const glm::dvec3& v)
{
    if (!(glm::length(v) >= 1e-9)) return false;
    VrShared& s = app_.shared;
    std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    std::string error;
    const bool done = s.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>& entities) {
        // applyEdit is given a list of its own, since the selection handed to this function is
        // const.
        std::vector<std::uint32_t> ids = entities;
        draw::EditRequest request;
        request.op = draw::EditCopy;
        request.offset = v;
        return draw::applyEdit(d, ids, request, &error);
    });
    if (!done) {
        if (!error.empty()) s.setStatus("Copy: " + error);
        return false;
    }
    recordDrawingUndo(s, app_.document.history, before);
    return true;
}

}  // namespace zelt
