// The selection's guards, run by the frame loop once a frame: nothing on a locked layer stays selected, and an
// object touched by the selection becomes the whole object unless it is locked.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app.h"
#include "cad/cad_view.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "scene/vr_shared.h"
#include "app/objects/edits.h"

namespace zelt {
namespace {

// Corrects the selection lists in passes over them, not at each click. One pass removes whatever
// lies on a locked layer; the other drops locked objects and adds the missing lines and points of
// the unlocked objects the selection touches. Both take editMutex before stateMutex, note a name
// while locked, and set the status only after the locks are released. A separate guard refuses
// changes while a part of an object is picked on its own.
bool contains(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), std::string(name)) != names.end();
}

// The object an element inside `ob` is clicked as (the one directly inside the open object, none for the
// picked part); 0 for none.
std::uint32_t clickableOf(const draw::Drawing& d, std::uint32_t ob) { return ob ? d.outermostObject(ob) : 0; }

}  // namespace

void ObjectEdits::dropLockedFromSelection()
{
    VrShared& s = app.shared;
    // One copy of the layer table serves the whole pass, so the surface checks below can hand out
    // pointers to its names without layersMutex.
    const std::vector<LayerInfo> layers = s.copyLayers();
    std::vector<std::string> locked;
    for (const LayerInfo& l : layers)
        if (l.locked) locked.push_back(l.name);
    // With no locked layer there is nothing to drop, and the pass ends before taking the edit and
    // state locks.
    if (locked.empty()) return;

    std::string named;
    // Only the first layer met is kept, so the message names one layer even when elements on
    // several were dropped.
    auto note = [&named](const char* layer) {
        if (named.empty()) named = layer;
    };
    bool linesDropped = false;
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        const draw::Drawing& d = s.drawing;
        const std::size_t before = s.selectedLines.size();
        std::erase_if(s.selectedLines, [&](std::int32_t i) {
            // An index outside the line table has no layer to check, so it stays in the list.
            if (i < 0 || std::size_t(i) >= s.lines.size()) return false;
            if (contains(locked, s.lines[std::size_t(i)].layer)) {
                note(s.lines[std::size_t(i)].layer);
                return true;
            }
            // The object's own layer counts too: a line on the unlocked layer "A" is dropped when
            // its object lies on the locked layer "B".
            const draw::Object* o = d.findObject(s.objectOfLine(i));
            if (o && contains(locked, o->li)) {
                note(o->li);
                return true;
            }
            return false;
        });
        linesDropped = s.selectedLines.size() < before;
        std::erase_if(app.commandService->commandView()->selectedPointIds(), [&](std::uint32_t id) {
            const draw::DrawPoint* p = d.findPoint(id);
            if (!p) return false;
            if (contains(locked, p->li)) {
                note(p->li);
                return true;
            }
            // As with lines, a point also goes when the object it is clicked as lies on a locked
            // layer.
            const draw::Object* o = p->ob ? d.findObject(d.outermostObject(p->ob)) : nullptr;
            if (o && contains(locked, o->li)) {
                note(o->li);
                return true;
            }
            return false;
        });
    }
    // Only dropped lines raise the counter; points, faces and surfaces leave it alone.
    if (linesDropped) s.editCounter.fetch_add(1);
    {
        std::lock_guard lock(s.facesMutex);
        std::erase_if(app.objectToolService->faceSelection(), [&](std::int32_t i) {
            if (i < 0 || std::size_t(i) >= s.faces.size() || !contains(locked, s.faces[std::size_t(i)].layer))
                return false;
            note(s.faces[std::size_t(i)].layer);
            return true;
        });
    }
    {
        std::lock_guard lock(s.surfacesMutex);
        // A surface names its layer by its place in the layer table.
        auto lockedLayerOf = [&](int surface) -> const char* {
            if (surface < 0 || std::size_t(surface) >= s.surfaces.size()) return nullptr;
            const std::int32_t layer = s.surfaces[std::size_t(surface)].layer;
            // A layer index outside the table counts as unlocked. The result is null unless the
            // surface's layer is locked, so callers use it both as the test and as the name.
            if (layer < 0 || std::size_t(layer) >= layers.size() || !layers[std::size_t(layer)].locked) return nullptr;
            return layers[std::size_t(layer)].name.c_str();
        };
        std::erase_if(app.document.surfaceSelection, [&](int i) {
            const char* layer = lockedLayerOf(i);
            if (layer) note(layer);
            return layer != nullptr;
        });
        std::erase_if(app.viewSurfaces.selectedSurfacePoints, [&](const SurfacePointRef& r) {
            const char* layer = lockedLayerOf(r.surface);
            if (layer) note(layer);
            return layer != nullptr;
        });
    }
    // A name is noted only when something was removed, so frames that drop nothing leave the
    // status alone.
    if (!named.empty())
        s.setStatus("Layer '" + named + "' is locked: nothing on it can be selected or changed -- unlock the layer first");
}

// Works in three steps under both locks: collect the objects the selection touches, take the
// locked ones out, then complete the rest. If objects 4 and 7 are touched and 4 is locked, the
// lines and points of 4 leave the selection and those missing from 7 are added.
void ObjectEdits::completeObjectSelection()
{
    VrShared& s = app.shared;
    std::string lockedName;
    bool changed = false;
    {
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        const draw::Drawing& d = s.drawing;
        if (d.objects.empty()) return;
        std::vector<std::uint32_t>& points = app.commandService->commandView()->selectedPointIds();
        std::vector<std::uint32_t> order;  // as first met, so the last locked one named is the last met
        std::unordered_set<std::uint32_t> touched, lockedObjects;
        auto touch = [&](std::uint32_t o) {
            // insert reports true only the first time, so each object enters order once however
            // many of its lines are selected. 0, meaning no object, never gets in.
            if (o && touched.insert(o).second) order.push_back(o);
        };
        for (std::int32_t i : s.selectedLines) touch(s.objectOfLine(i));
        for (std::uint32_t id : points)
            if (const draw::DrawPoint* p = d.findPoint(id)) touch(clickableOf(d, p->ob));
        if (touched.empty()) return;
        // The loop runs over order and not over touched, because it erases from touched as it
        // goes.
        for (std::uint32_t id : order)
            if (const draw::Object* o = d.findObject(id); o && (o->f & draw::kObjectLocked)) {
                lockedName = o->nm;
                lockedObjects.insert(id);
                touched.erase(id);
            }
        if (!lockedObjects.empty()) {
            const std::size_t before = s.selectedLines.size();
            std::erase_if(s.selectedLines, [&](std::int32_t i) { return lockedObjects.count(s.objectOfLine(i)) != 0; });
            std::erase_if(points, [&](std::uint32_t id) {
                const draw::DrawPoint* p = d.findPoint(id);
                return p && lockedObjects.count(clickableOf(d, p->ob)) != 0;
            });
            changed = s.selectedLines.size() != before;
        }
        if (!touched.empty()) {
            // Taken after the locked lines are gone. The set makes the test below quick, and since
            // each line index is visited once, the lines appended in the loop cannot appear twice.
            const std::unordered_set<std::int32_t> selected(s.selectedLines.begin(), s.selectedLines.end());
            for (std::size_t i = 0; i < s.lineEntityIds.size(); ++i) {
                const draw::Entity* e = d.findEntity(s.lineEntityIds[i]);
                if (!e || e->ob == 0 || selected.count(std::int32_t(i))) continue;
                // A picked part yields 0 here, which touched never holds, so its lines are not
                // added.
                if (touched.count(clickableOf(d, e->ob))) {
                    s.selectedLines.push_back(std::int32_t(i));
                    changed = true;
                }
            }
            const std::unordered_set<std::uint32_t>& used = s.refreshUsedPoints();
            const std::unordered_set<std::uint32_t> have(points.begin(), points.end());
            for (const draw::DrawPoint& p : d.points) {
                // Only standalone points inside an object that are not in the used set are added,
                // and those already selected are passed over.
                if (p.ob == 0 || !(p.f & draw::kPointStandalone) || used.count(p.id) || have.count(p.id)) continue;
                if (touched.count(clickableOf(d, p.ob))) {
                    points.push_back(p.id);
                    changed = true;
                }
            }
        }
    }
    if (!lockedName.empty())
        s.setStatus("Object '" + lockedName + "' is locked -- not selected (unlock it in Properties or Layers)");
    // A selection that is already whole adds nothing, so running every frame does not keep raising
    // the counter.
    if (changed) s.editCounter.fetch_add(1);
}

// Returns true to refuse the change. The extrude guard asks this first, so for a picked part this
// message is shown instead of its own.
bool ObjectEdits::objectPartGuard()
{
    if (app.shared.selectedObjectId.load() == 0) return false;
    app.shared.setStatus("That is a part of an object picked on its own (Alt+click) -- Edit object to change it");
    return true;
}

}  // namespace zelt
