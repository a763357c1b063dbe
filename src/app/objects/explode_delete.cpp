// Taking an object apart and deleting it. Both are one undo step that also holds the faces, the 3D surfaces and
// the dimensions they hand on or remove, so undo gives the object back with everything that followed it.
#include <algorithm>
#include <unordered_set>

#include "app/app.h"
#include "app/common/object_tool_service.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include "app/objects/edits.h"
#include "scene/placement_delta.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// What an object operation keeps of the shared lists around the drawing before it runs.
struct AroundTheDrawing {
    std::vector<Face> faces;
    SurfaceSnapshot surfaces;
    std::vector<Dimension> dimensions;
};

AroundTheDrawing takeAround(VrShared& s)
{
    AroundTheDrawing out;
    {
        std::lock_guard lock(s.facesMutex);
        out.faces = s.faces;
    }
    out.surfaces = snapshotSurfaces(s);
    out.dimensions = s.copyDimensions();
    return out;
}

// One drawing step with the faces, and the surfaces and dimensions when they changed.
void recordWithAround(App& app, std::shared_ptr<const draw::Drawing> before, AroundTheDrawing around,
                      bool dimensionsChanged)
{
    VrShared& s = app.shared;
    const bool surfacesChanged = s.surfacesRevision.load() != around.surfaces.revision;
    UndoHistory& history = app.document.history;
    recordDrawingUndoWithFaces(s, history, std::move(before), std::move(around.faces),
                               surfacesChanged ? &around.surfaces : nullptr);
    if (dimensionsChanged && !history.undoStack.empty()) {
        UndoStep& step = history.amendNewest();
        step.hasDimensions = true;
        step.dimensionsBefore = std::move(around.dimensions);
        step.dimensionsAfter = s.copyDimensions();
    }
}

}  // namespace

bool ObjectEdits::explodeObject(std::uint32_t objectId)
{
    if (const std::string refusal = lockRefusal(objectId); !refusal.empty()) {
        app.shared.setStatus(refusal);
        return false;
    }
    VrShared& s = app.shared;
    AroundTheDrawing around = takeAround(s);
    std::string name;
    std::uint32_t parent = 0;
    ObjectPlacement parentPlacement;  // the identity for a top-level object
    std::vector<std::uint32_t> contents;
    std::shared_ptr<const draw::Drawing> before;
    const bool exploded = s.editDrawing(
        [&](draw::Drawing& d) {
            const draw::Object* o = d.findObject(objectId);
            if (!o) return false;
            name = o->nm;
            parent = o->pa;
            if (const draw::Object* p = d.findObject(parent)) parentPlacement = placementOf(*p);
            d.objectContents(objectId, &contents, nullptr);
            return d.dissolveObject(objectId);
        },
        &before);
    if (!exploded) return false;

    {
        std::lock_guard lock(s.facesMutex);
        for (Face& f : s.faces)
            if (f.objectId == objectId) f.objectId = parent;
    }
    s.facesRevision.fetch_add(1);
    // Attached geometry goes to the parent, with the parent's placement as the one it last saw: nothing moves.
    bool surfacesMoved = false, dimensionsMoved = false;
    {
        std::lock_guard lock(s.surfacesMutex);
        for (Surface3d& surface : s.surfaces)
            if (surface.sourceObject == objectId) {
                surface.sourceObject = parent;
                surface.sourcePlacement = placementToArray(parentPlacement);
                surfacesMoved = true;
            }
    }
    if (surfacesMoved) s.surfacesRevision.fetch_add(1);
    {
        std::lock_guard lock(s.dimensionsMutex);
        for (Dimension& dim : s.dimensions)
            if (dim.object == std::int32_t(objectId)) {
                dim.object = std::int32_t(parent);
                dim.placement = placementToArray(parentPlacement);
                dimensionsMoved = true;
            }
        if (dimensionsMoved) ++s.dimensionRevision;
    }
    recordWithAround(app, std::move(before), std::move(around), dimensionsMoved);
    {
        // What was in it stays selected, one level up.
        std::lock_guard edit(s.editMutex);
        std::lock_guard state(s.stateMutex);
        s.selectEntities(contents);
    }
    s.editCounter.fetch_add(1);
    s.setStatus("Object '" + name + "' exploded -- what was in it is still selected, one level up");
    return true;
}

bool ObjectEdits::deleteObject(std::uint32_t objectId)
{
    VrShared& s = app.shared;
    AroundTheDrawing around = takeAround(s);
    std::unordered_set<std::uint32_t> subtree;
    {
        std::lock_guard lock(s.stateMutex);
        for (std::uint32_t id : s.drawing.objectSubtree(objectId)) subtree.insert(id);
    }
    if (subtree.empty()) return false;
    std::shared_ptr<const draw::Drawing> before;
    s.editDrawing(
        [&](draw::Drawing& d) {
            d.eraseObject(objectId);
            return true;
        },
        &before);
    {
        std::lock_guard lock(s.facesMutex);
        std::erase_if(s.faces, [&](const Face& f) { return subtree.count(f.objectId) != 0; });
    }
    s.facesRevision.fetch_add(1);
    std::size_t surfacesGone = 0;
    {
        std::lock_guard lock(s.surfacesMutex);
        surfacesGone = std::erase_if(s.surfaces, [&](const Surface3d& f) { return subtree.count(f.sourceObject) != 0; });
    }
    if (surfacesGone) s.surfacesRevision.fetch_add(1);
    // Its dimensions are let go where they stand, inside this step, so undo attaches them again.
    bool dimensionsLetGo = false;
    {
        std::lock_guard lock(s.dimensionsMutex);
        for (Dimension& dim : s.dimensions)
            if (dim.object > 0 && subtree.count(std::uint32_t(dim.object))) {
                dim.object = 0;
                dimensionsLetGo = true;
            }
        if (dimensionsLetGo) ++s.dimensionRevision;
    }
    app.objectToolService->faceSelection().clear();
    app.document.surfaceSelection.clear();
    app.viewSurfaces.selectedSurfacePoints.clear();
    recordWithAround(app, std::move(before), std::move(around), dimensionsLetGo);
    return true;
}

}  // namespace zelt
