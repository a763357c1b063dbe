/*
 * Selects, edits, opens and closes the drawing's objects for the panels and the view, working on
 * the state in app.shared. The selection is held as line indices in selectedLines plus the command
 * view's point ids, and a change to it is followed by a bump of editCounter. Methods that alter an
 * object ask lockRefusal first, then run a lambda through ui::propertyEdit or ui::objectEdit; the
 * lambda returns false when there is nothing to change. Where both locks are held, editMutex is
 * taken before stateMutex, as the reverse order could deadlock. Pivot and align picks are armed by
 * a start method and wait until viewPickInput gets a click.
 */
#include "app/objects/edits.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/common/transform_tool_service.h"
#include "cad/cad_console.h"
#include "cad/cad_view.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "ui/imgui_glue/screen_point.h"
#include "ui/keys.h"
#include "app/document/document.h"
#include "app/objects/file.h"
#include "app/objects/gizmo.h"
#include "scene/object_frame.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// Exact comparison with no tolerance, used for positions, angles and scales alike: a difference of
// 1e-9 still counts as an edit, while retyping the same value does not.
bool samePlacement(const glm::dvec3& a, const glm::dvec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A vector no longer than 1e-12 gives zero rather than a division by almost nothing, so callers
// test the result with dot(v, v) == 0.0 to learn that no direction was left.
glm::dvec3 unit(const glm::dvec3& v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 1e-12 ? v / l : glm::dvec3(0.0);
}

glm::dvec3 cross(const glm::dvec3& a, const glm::dvec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const glm::dvec3& a, const glm::dvec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The rotation whose columns are the three axes, as the angles an object reads.
glm::dvec3 anglesOfAxes(const glm::dvec3& x, const glm::dvec3& y, const glm::dvec3& z)
{
    // Mat3 is indexed row first, so row i gathers component i of each axis and the axes end up as
    // columns. alignObjectX relies on the same layout when it reads Z back from r[0][2], r[1][2],
    // r[2][2]. The axes must be unit length and at right angles, or the matrix is no rotation.
    draw::Mat3 r;
    for (int i = 0; i < 3; ++i) r[std::size_t(i)] = {x[i], y[i], z[i]};
    return draw::eulerDegFromRotation(r);
}

// The object an element inside `ob` is clicked as: the one directly inside the open object; 0 for none.
std::uint32_t clickableObject(const draw::Drawing& d, std::uint32_t ob)
{
    // An element directly in the open object is clicked as itself, hence 0. With object 9 inside 7
    // inside 5, an element of 9 is clicked as 5 when nothing is open, and as 7 when 5 is open.
    if (ob == 0 || ob == d.openObject) return 0;
    return d.childOnPathTo(ob, d.openObject);
}

// Selects what the objects hold in place of the selection: their entities, and their standalone points that no
// line uses.
void selectObjectContents(App& app, const std::vector<std::uint32_t>& objectIds)
{
    // Runs before the locks below are taken, and must come first: the entities and points chosen
    // afterwards would otherwise be cleared again.
    app.objectToolService->clearDrawingSelection();
    std::vector<std::uint32_t> standalone;
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        std::vector<std::uint32_t> entities, points;
        for (std::uint32_t id : objectIds) d.objectContents(id, &entities, &points);
        app.shared.selectEntities(entities);
        const std::unordered_set<std::uint32_t> used = app.shared.usedPointIds();
        for (std::uint32_t id : points)
            if (const draw::DrawPoint* p = d.findPoint(id); p && (p->f & draw::kPointStandalone) && !used.count(id))
                standalone.push_back(id);
    }
    app.commandService->commandView()->selectedPointIds() = standalone;
    app.shared.editCounter.fetch_add(1);
}

}  // namespace

// The binding is made in the body, once the gizmo member exists; the destructor undoes it in its
// own body, before the members are destroyed.
ObjectEdits::ObjectEdits(App& owner) : app(owner), gizmo(std::make_unique<ObjectGizmo>(owner))
{
    app.objectSelection.bind(*this);
}

ObjectEdits::~ObjectEdits() { app.objectSelection.unbind(*this); }

ui::PropertyEditContext ObjectEdits::editContext()
{
    return {app.shared, app.document.history, app.commandService->commandView()->selectedDimension};
}

std::vector<std::uint32_t> ObjectEdits::selectedObjects() { return app.commandService->commandView()->selectedObjects(); }

// Returns the object only if the whole selection belongs to it, else 0. One touched object is not
// enough: with object 4 and a loose line selected, the line's ob of 0 makes clickableObject answer
// 0, not 4, so the result is 0. Ids that are no longer in the drawing are passed over.
std::uint32_t ObjectEdits::singleSelectedObject()
{
    const std::vector<std::uint32_t> touched = selectedObjects();
    if (touched.size() != 1) return 0;
    const std::uint32_t id = touched.front();
    const std::vector<std::uint32_t> points = app.commandService->commandView()->selectedPointIds();
    std::lock_guard edit(app.shared.editMutex);
    std::lock_guard state(app.shared.stateMutex);
    const draw::Drawing& d = app.shared.drawing;
    for (std::uint32_t e : app.shared.selectedEntityIds())
        if (const draw::Entity* entity = d.findEntity(e); entity && clickableObject(d, entity->ob) != id) return 0;
    for (std::uint32_t p : points)
        if (const draw::DrawPoint* point = d.findPoint(p); point && clickableObject(d, point->ob) != id) return 0;
    return id;
}

// Mode 0 replaces the selection, mode 2 takes the object out of it, and another mode adds to it. A
// locked object can only be taken out; the refusal comes before anything is cleared, so the
// earlier selection survives it. An unknown id does nothing.
void ObjectEdits::selectObject(std::uint32_t objectId, int mode)
{
    std::string name;
    bool locked = false;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(objectId);
        if (!o) return;
        name = o->nm;
        locked = (o->f & draw::kObjectLocked) != 0;
    }
    if (locked && mode != 2) {
        app.shared.setStatus("Object '" + name + "' is locked -- unlock it in Properties or the Layers panel to "
                             "select it");
        return;
    }
    if (!locked && mode == 0) app.objectToolService->clearDrawingSelection();
    if (app.shared.selectedObjectId.load() != 0) app.shared.setSelectedObject(0);
    std::vector<std::uint32_t>& points = app.commandService->commandView()->selectedPointIds();
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        const std::vector<std::int32_t> lines = app.shared.linesInObject(objectId);
        const std::vector<std::uint32_t> subtree = d.objectSubtree(objectId);
        // The whole subtree is needed, not just the id, because a point's ob names the innermost
        // object that holds it: a point in a nested object must be matched too.
        const std::unordered_set<std::uint32_t> tree(subtree.begin(), subtree.end());
        std::vector<std::int32_t>& selected = app.shared.selectedLines;
        if (mode == 2) {
            const std::unordered_set<std::int32_t> drop(lines.begin(), lines.end());
            std::erase_if(selected, [&](std::int32_t i) { return drop.count(i) != 0; });
            std::erase_if(points, [&](std::uint32_t id) {
                const draw::DrawPoint* p = d.findPoint(id);
                return p && p->ob && tree.count(p->ob);
            });
        } else {
            // The object's lines are line indices: a mark a line says which are in already, where a hash set of
            // a large mesh's lines would take a node each.
            std::vector<bool> have(app.shared.lineEntityIds.size(), false);
            // Indices already selected are checked against the current line count, so one left
            // over from a longer list is ignored instead of writing past the end of the marks.
            for (std::int32_t i : selected)
                if (i >= 0 && std::size_t(i) < have.size()) have[std::size_t(i)] = true;
            selected.reserve(selected.size() + lines.size());
            for (std::int32_t i : lines)
                if (!have[std::size_t(i)]) {
                    have[std::size_t(i)] = true;
                    selected.push_back(i);
                }
            // The points no entity uses are looked for only among the object's standalone points, which a mesh
            // has none of.
            std::vector<const draw::DrawPoint*> standalone;
            for (const draw::DrawPoint& p : d.points)
                if ((p.f & draw::kPointStandalone) && tree.count(p.ob)) standalone.push_back(&p);
            if (!standalone.empty()) {
                const std::unordered_set<std::uint32_t> used = app.shared.usedPointIds();
                // Seeded with the points already selected, so adding an object a second time does
                // not list its points twice.
                std::unordered_set<std::uint32_t> chosen(points.begin(), points.end());
                for (const draw::DrawPoint* p : standalone)
                    if (!used.count(p->id) && chosen.insert(p->id).second) points.push_back(p->id);
            }
        }
    }
    app.shared.editCounter.fetch_add(1);
    app.shared.setStatus(mode == 2 ? "Object '" + name + "' deselected"
                                   : "Object '" + name + "' selected -- drag its gizmo (or G / R) to move it, Properties "
                                     "turns and scales it, double-click to edit what is in it");
}

// Replaces the selection with several objects in one pass over the lines, rather than one pass an
// object. A single id goes through selectObject, with its status text and its refusal that keeps
// the old selection; here locked objects are dropped without a message and the old selection is
// cleared regardless. An empty list therefore just clears.
void ObjectEdits::selectObjects(const std::vector<std::uint32_t>& objectIds)
{
    if (objectIds.size() == 1) {
        selectObject(objectIds.front(), 0);
        return;
    }
    app.objectToolService->clearDrawingSelection();
    if (app.shared.selectedObjectId.load() != 0) app.shared.setSelectedObject(0);
    std::vector<std::uint32_t>& points = app.commandService->commandView()->selectedPointIds();
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        // Only the listed objects are tested for the lock. A locked object nested in a wanted one
        // still comes along, since the climb below reaches the wanted parent.
        std::unordered_set<std::uint32_t> wanted;
        for (std::uint32_t id : objectIds)
            if (const draw::Object* o = d.findObject(id); o && !(o->f & draw::kObjectLocked)) wanted.insert(id);
        // Whether an object lies in a wanted one, each object's answer found once.
        std::unordered_map<std::uint32_t, bool> inside;
        const auto within = [&](std::uint32_t ob) {
            std::vector<std::uint32_t> path;
            bool found = false;
            // The step limit ends the climb even if the parent ids form a ring; a chain that gives
            // no answer in 64 steps counts as outside.
            for (int step = 0; step < 64 && ob != 0; ++step) {
                if (const auto it = inside.find(ob); it != inside.end()) {
                    found = it->second;
                    break;
                }
                path.push_back(ob);
                if (wanted.count(ob)) {
                    found = true;
                    break;
                }
                const draw::Object* o = d.findObject(ob);
                ob = o ? o->pa : 0;
            }
            // The answer holds for everything passed on the way up. With 5 wanted and 9 inside 7
            // inside 5, asking for 9 records true for 9, 7 and 5, and a later line in 7 is
            // answered at the first lookup.
            for (std::uint32_t id : path) inside[id] = found;
            return found;
        };
        std::vector<std::int32_t>& selected = app.shared.selectedLines;
        for (std::size_t i = 0; i < app.shared.lineEntityIds.size(); ++i)
            if (const draw::Entity* e = d.findEntity(app.shared.lineEntityIds[i]); e && e->ob != 0 && within(e->ob))
                selected.push_back(std::int32_t(i));
        const std::unordered_set<std::uint32_t> used = app.shared.usedPointIds();
        for (const draw::DrawPoint& p : d.points)
            if (p.ob != 0 && (p.f & draw::kPointStandalone) && !used.count(p.id) && within(p.ob)) points.push_back(p.id);
    }
    app.shared.editCounter.fetch_add(1);
}

// An empty result means the edit may go on. A missing object also gives an empty result, so each
// edit lambda has to look the object up again and return false when it is not found.
std::string ObjectEdits::lockRefusal(std::uint32_t objectId)
{
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(objectId);
        if (!o) return {};
        if (o->f & draw::kObjectLocked) return std::string("Object '") + o->nm + "' is locked -- unlock it to change it";
    }
    const std::string layer = ui::lockedLayerOfObject(app.shared, objectId);
    if (!layer.empty()) return "That object is on the locked layer '" + layer + "' -- unlock the layer to change it";
    return {};
}

// Moves, turns and scales the object together with its contents. The entities and points inside
// are gathered as edit targets beforehand, and attachments are followed only after a change was
// really made.
bool ObjectEdits::setObjectXform(std::uint32_t objectId, const glm::dvec3& position, const glm::dvec3& rotationDeg,
                                 const glm::dvec3& scale)
{
    if (const std::string refusal = lockRefusal(objectId); !refusal.empty()) {
        app.shared.setStatus(refusal);
        return false;
    }
    // Everything in it moves, so a member on a locked layer refuses the move as a whole.
    ui::EditTargets targets;
    {
        std::lock_guard lock(app.shared.stateMutex);
        app.shared.drawing.objectContents(objectId, &targets.entities, &targets.points);
    }
    const bool moved = ui::propertyEdit(editContext(), targets, [&](draw::Drawing& d) {
        // Looked up inside the edit because the lock was released after the contents were
        // gathered, and the object may have changed or gone since then.
        const draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        if (samePlacement(o->pv, position) && samePlacement(o->rt, rotationDeg) && samePlacement(o->sc, scale))
            return false;
        return d.setObjectXform(objectId, position, rotationDeg, scale);
    });
    if (moved) followObjectAttachments();
    return moved;
}

bool ObjectEdits::setObjectOrigin(std::uint32_t objectId, const glm::dvec3& pivot)
{
    if (const std::string refusal = lockRefusal(objectId); !refusal.empty()) {
        app.shared.setStatus(refusal);
        return false;
    }
    return ui::objectEdit(editContext(), objectId, [&](draw::Drawing& d) {
        const draw::Object* o = d.findObject(objectId);
        if (!o || samePlacement(o->pv, pivot)) return false;
        return d.movePivot(objectId, pivot);
    });
}

// Goes through setObjectRotationScale instead of setObjectXform: no contents are passed as targets
// and no attachments are followed, in keeping with the message in alignXPickAt that nothing moved.
bool ObjectEdits::applyObjectRotScale(std::uint32_t objectId, const glm::dvec3& rotationDeg, const glm::dvec3& scale)
{
    if (const std::string refusal = lockRefusal(objectId); !refusal.empty()) {
        app.shared.setStatus(refusal);
        return false;
    }
    return ui::objectEdit(editContext(), objectId, [&](draw::Drawing& d) {
        const draw::Object* o = d.findObject(objectId);
        if (!o || (samePlacement(o->rt, rotationDeg) && samePlacement(o->sc, scale))) return false;
        return d.setObjectRotationScale(objectId, rotationDeg, scale);
    });
}

bool ObjectEdits::workPlaneActive()
{
    std::lock_guard lock(app.shared.workPlanesMutex);
    // Negative means no plane is active; the upper check covers an index that the list of planes
    // no longer reaches.
    return app.shared.activePlane >= 0 && std::size_t(app.shared.activePlane) < app.shared.workPlanes.size();
}

// Turns the object's Z to the plane's normal and its X to the plane's X, keeping its scale. Each
// lock is released before applyObjectRotScale, which takes stateMutex itself by way of
// lockRefusal.
bool ObjectEdits::alignObjectToWorkPlane(std::uint32_t objectId)
{
    glm::dvec3 x, n;
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        const int i = app.shared.activePlane;
        if (i < 0 || std::size_t(i) >= app.shared.workPlanes.size()) {
            app.shared.setStatus("Align to the work plane: no work plane is set");
            return false;
        }
        const auto& f = app.shared.workPlanes[std::size_t(i)].frame;
        x = {f[0], f[1], f[2]};
        n = {f[8], f[9], f[10]};
    }
    const glm::dvec3 z = unit(n);
    // The part of X along the normal is removed so the axes are truly at right angles: X (1, 0, 1)
    // with normal (0, 0, 1) becomes (1, 0, 0). An X parallel to the normal leaves zero, which the
    // next check refuses.
    const glm::dvec3 ax = unit(x - z * dot(x, z));
    if (dot(z, z) == 0.0 || dot(ax, ax) == 0.0) {
        app.shared.setStatus("Align to the work plane: the work plane has no usable axes");
        return false;
    }
    glm::dvec3 scale;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(objectId);
        if (!o) return false;
        scale = o->sc;
    }
    return applyObjectRotScale(objectId, anglesOfAxes(ax, cross(z, ax), z), scale);
}

// Points the object's X along the direction while disturbing its Z as little as possible. A
// direction of zero length, as from a line whose ends coincide, returns false without a message.
bool ObjectEdits::alignObjectX(std::uint32_t objectId, const glm::dvec3& direction)
{
    const glm::dvec3 x = unit(direction);
    if (dot(x, x) == 0.0) return false;
    glm::dvec3 scale, z0;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Object* o = app.shared.drawing.findObject(objectId);
        if (!o) return false;
        scale = o->sc;
        const draw::Mat3 r = draw::rotationFromEulerDeg(o->rt);
        z0 = {r[0][2], r[1][2], r[2][2]};
    }
    // Z as near as it can stay: its part across the new X; a Z along the line falls back to the world's.
    glm::dvec3 z = unit(z0 - x * dot(z0, x));
    // World Z fails as well when the new X is vertical, and then world Y serves. For direction (0,
    // 0, 5) on an unturned object, X is (0, 0, 1), both Z attempts give zero, Z becomes (0, 1, 0)
    // and cross(z, x) makes Y (1, 0, 0), still right-handed.
    if (dot(z, z) == 0.0) z = unit(glm::dvec3(0, 0, 1) - x * x.z);
    if (dot(z, z) == 0.0) z = unit(glm::dvec3(0, 1, 0) - x * x.y);
    return applyObjectRotScale(objectId, anglesOfAxes(x, cross(z, x), z), scale);
}

bool ObjectEdits::makeSingleUser(std::uint32_t objectId)
{
    if (const std::string refusal = lockRefusal(objectId); !refusal.empty()) {
        app.shared.setStatus(refusal);
        return false;
    }
    return ui::objectEdit(editContext(), objectId, [&](draw::Drawing& d) {
        const draw::Object* o = d.findObject(objectId);
        // Nothing to separate without a definition or with a single user of it. If objects 3 and 8
        // share one, the call for 3 gives it its own; a following call for 8 finds one user and
        // returns false.
        if (!o || o->df == 0 || d.objectsOfDef(o->df).size() < 2) return false;
        return d.defineFromObject(objectId);
    });
}

void ObjectEdits::selectLinkedCopies(std::uint32_t objectId)
{
    std::vector<std::uint32_t> copies;
    std::string name;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        const draw::Object* o = d.findObject(objectId);
        if (!o) return;
        name = o->nm;
        // An object without a definition stands alone, so the list holds just itself. The object
        // asked about is part of the list and of the count in the message.
        copies = o->df ? d.objectsOfDef(o->df) : std::vector<std::uint32_t>{objectId};
        // Locked copies stay out, as a click would leave them.
        std::erase_if(copies, [&d](std::uint32_t id) {
            const draw::Object* c = d.findObject(id);
            return !c || (c->f & draw::kObjectLocked);
        });
    }
    // Called after stateMutex is released: selectObjectContents takes editMutex first, so calling
    // it with stateMutex held would turn the lock order round.
    selectObjectContents(app, copies);
    app.shared.setStatus(std::to_string(copies.size()) + " linked copies of '" + name + "' selected");
}

bool ObjectEdits::saveObjectFile(std::uint32_t objectId, const std::string& path, std::string& message)
{
    // The zelt:: prefix is needed because the member function's name hides the free function of
    // the same name.
    return zelt::saveObjectFile(app.shared, objectId, path, message);
}

// Opens the object, or the source object named by its _modof attribute, for editing. The lock is
// tested on the object that will really open, and a refusal comes before any tool is cancelled or
// selection cleared.
void ObjectEdits::editObject(std::uint32_t objectId)
{
    std::uint32_t target = 0;
    std::string name;
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        const draw::Object* o = d.findObject(objectId);
        if (!o) return;
        target = objectId;
        // A modifier result opens the object it was made from.
        for (const draw::ObjectAttribute& a : o->at)
            if (a.k == "_modof") {
                char* end = nullptr;
                const unsigned long source = std::strtoul(a.v.c_str(), &end, 10);
                // The whole text must be a number, not zero, and name an existing object: "12" can
                // redirect to object 12, while "12a" stops at the letter and is ignored. This
                // check also guarantees that the lookup of target below finds an object.
                if (end && *end == 0 && source && d.findObject(std::uint32_t(source))) target = std::uint32_t(source);
            }
        const draw::Object* t = d.findObject(target);
        name = t->nm;
        if (t->f & draw::kObjectLocked) {
            app.shared.setStatus("Object '" + name + "' is locked -- unlock it to edit it");
            return;
        }
    }
    // Every pending in-view tool ends first: none of them may act on the object once everything else is hidden.
    cancelPicks();
    app.objectToolService->cancelTrim();
    if (pendingInsert.armed) cancelInsert();
    if (app.transformToolService->grabMoveRunning()) app.transformToolService->endPointMove(false);
    app.objectToolService->clearDrawingSelection();
    app.shared.openObjectId.store(std::int32_t(target));
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        app.shared.absorbLineEdits();
        app.shared.publishDrawing();
        // These are line indices, not ids, so they are dropped under the same locks as the
        // publish; no index from before can then be read against the new lines.
        app.shared.selectedLines.clear();
    }
    app.shared.editCounter.fetch_add(1);
    app.shared.setStatus("Editing object '" + name +
                         "' -- everything else is hidden; what you draw joins it. Done (or Esc) when finished");
}

// Goes up one level at a time. With 7 inside 5, leaving 7 opens 5 and selects 7; leaving 5 then
// stores 0, which means no object is open.
void ObjectEdits::leaveObjectEdit()
{
    const std::uint32_t open = std::uint32_t(std::max(0, app.shared.openObjectId.load()));
    if (open == 0) return;
    // Read before anything is absorbed or published, since an object left empty may be gone
    // afterwards and its parent could no longer be looked up.
    std::uint32_t parent = 0;
    {
        std::lock_guard lock(app.shared.stateMutex);
        if (const draw::Object* o = app.shared.drawing.findObject(open)) parent = o->pa;
    }
    cancelPicks();
    app.objectToolService->clearDrawingSelection();
    app.shared.openObjectId.store(std::int32_t(parent));
    bool stillThere = false;
    std::string parentName;
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        app.shared.absorbLineEdits();
        app.shared.drawing.openObject = parent;
        app.shared.publishDrawing();
        // Asked only after the drawing is published, because that is when an emptied object has
        // disappeared; selecting it would then do nothing.
        stillThere = app.shared.drawing.findObject(open) != nullptr;
        if (const draw::Object* p = parent ? app.shared.drawing.findObject(parent) : nullptr) parentName = p->nm;
    }
    app.shared.editCounter.fetch_add(1);
    if (stillThere) selectObject(open);
    else app.shared.setStatus("Object editing finished -- the object was left empty, so it is gone");
    // Set last on purpose: selectObject writes its own status, which this one replaces while a
    // parent is still open.
    if (parent != 0) app.shared.setStatus("Back to editing '" + parentName + "' (Done again to leave it)");
}

void ObjectEdits::startPivotPick(std::uint32_t objectId)
{
    // Clears both picks before arming this one, so at most one is waiting and a click has a single
    // meaning.
    cancelPicks();
    pivotPickObject = objectId;
    app.shared.setStatus("PIVOT  click where the object's pivot goes (snaps work)   Esc / right-click: leave it");
}

void ObjectEdits::startAlignXPick(std::uint32_t objectId)
{
    cancelPicks();
    alignXPickObject = objectId;
    app.shared.setStatus("ALIGN X  click a line: the object's X axis turns to run along it   Esc / right-click: "
                         "leave it");
}

void ObjectEdits::cancelPicks() { pivotPickObject = alignXPickObject = 0; }

// Returns true when the input is taken by a waiting pick. Escape cancels wherever the mouse is,
// but a right-click only over the view.
bool ObjectEdits::viewPickInput(const ImVec2& imageMin, bool hovered)
{
    if (pivotPickObject == 0 && alignXPickObject == 0) return false;
    // Remembered before cancelPicks sets both ids to 0, as the message afterwards depends on which
    // pick it was.
    const bool pivot = pivotPickObject != 0;
    if (ui::isKeyPressed(ui::Key::Escape) || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        cancelPicks();
        app.shared.setStatus(pivot ? "Pivot: left where it was" : "Align X: cancelled");
        app.commandService->commandView()->rightClickUsedFrame = ImGui::GetFrameCount();
        return true;
    }
    // Without a left click the pick stays armed, yet hovering over the view is still reported as
    // taken.
    if (!hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return hovered;
    const ScreenPoint at = toScreenPoint(ImGui::GetMousePos(), imageMin);
    app.commandService->commandView()->leftClickUsedFrame = ImGui::GetFrameCount();
    if (pivot) pivotPickAt(at);
    else alignXPickAt(at);
    return true;
}

void ObjectEdits::pivotPickAt(const ScreenPoint& at)
{
    // Copied first because cancelPicks sets it to 0. The pick lasts for one click, whether or not
    // that click finds a point.
    const std::uint32_t id = pivotPickObject;
    cancelPicks();
    glm::dvec3 world;
    int kind = -1;
    if (!app.commandService->commandView()->snapCursor(at, world, kind)) return;
    // The message is written only on success, so a lock refusal set by setObjectOrigin stays
    // readable.
    if (setObjectOrigin(id, world))
        app.shared.setStatus("Pivot placed -- the object turns and scales about it (Properties)");
}

void ObjectEdits::alignXPickAt(const ScreenPoint& at)
{
    const std::uint32_t id = alignXPickObject;
    cancelPicks();
    double t = 0.0;
    const int line = app.commandService->commandView()->pickLine(at, t);
    if (line < 0) {
        app.shared.setStatus("Align X: no line there -- nothing changed");
        return;
    }
    glm::dvec3 a, b;
    {
        std::lock_guard lock(app.shared.stateMutex);
        // The line was picked before this lock was taken, so its index is checked again in case
        // the list has become shorter.
        if (std::size_t(line) >= app.shared.lines.size()) return;
        a = app.shared.lines[std::size_t(line)].a;
        b = app.shared.lines[std::size_t(line)].b;
    }
    // X runs from the line's a end to its b end, so a line drawn the other way turns the axis to
    // the opposite direction.
    if (alignObjectX(id, b - a)) app.shared.setStatus("The object's X now runs along that line (nothing moved)");
}

}  // namespace zelt
