#include "scene/undo_stack.h"

#include <algorithm>
#include <unordered_set>

#include "scene/layer_table.h"

namespace zelt {
namespace {

bool continuesGroup(const std::vector<UndoStep>& s, std::size_t i)
{
    return i > 0 && s[i].kind == UndoCloudPose && s[i - 1].kind == UndoCloudPose && s[i - 1].group != 0 &&
           s[i - 1].group == s[i].group;
}

// Length of the logical step at the front: one step, or the run of kind-6 steps sharing its non-zero group.
std::size_t frontRun(const std::vector<UndoStep>& s)
{
    std::size_t i = 1;
    if (s.size() > 1 && s[0].kind == UndoCloudPose)
        while (i < s.size() && s[i].kind == UndoCloudPose && s[0].group != 0 && s[i].group == s[0].group) ++i;
    return i;
}

template <class T>
std::size_t vectorBytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

std::size_t facesBytes(const std::vector<Face>& faces)
{
    std::size_t n = vectorBytes(faces);
    for (const Face& f : faces) n += vectorBytes(f.vertices) + vectorBytes(f.cornerPointIds);
    return n;
}

std::size_t surfacesBytes(const std::vector<Surface3d>& surfaces)
{
    std::size_t n = vectorBytes(surfaces);
    for (const Surface3d& s : surfaces)
        n += vectorBytes(s.vertices) + vectorBytes(s.baseVertices) + vectorBytes(s.triangles) + vectorBytes(s.boundaryEdges);
    return n;
}

}  // namespace

std::size_t approximateBytes(const draw::Drawing& d)
{
    std::size_t n = sizeof d + vectorBytes(d.points) + vectorBytes(d.objects) + vectorBytes(d.defs) +
                    vectorBytes(d.entities);
    for (const draw::Entity& e : d.entities) n += vectorBytes(e.pts) + e.tx.capacity();
    // The id tables: two slots of 8 bytes per record at most.
    n += (d.points.size() + d.entities.size() + d.objects.size() + d.defs.size()) * 16;
    return n;
}

std::size_t UndoHistory::logicalSteps() const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < undoStack.size(); ++i)
        if (!continuesGroup(undoStack, i)) ++n;
    return n;
}

std::size_t UndoHistory::snapshotBytes(const std::shared_ptr<const draw::Drawing>& drawing) const
{
    auto it = snapshotBytes_.find(drawing.get());
    if (it != snapshotBytes_.end() && it->second.first.lock() == drawing) return it->second.second;
    // Entries of snapshots let go meanwhile go before the table outgrows the stacks.
    if (snapshotBytes_.size() > 4 * (undoStack.size() + redoStack.size()) + 16)
        for (auto e = snapshotBytes_.begin(); e != snapshotBytes_.end();)
            e = e->second.first.expired() ? snapshotBytes_.erase(e) : std::next(e);
    const std::size_t bytes = approximateBytes(*drawing);
    snapshotBytes_.insert_or_assign(drawing.get(), std::make_pair(std::weak_ptr<const draw::Drawing>(drawing), bytes));
    return bytes;
}

std::size_t UndoHistory::heldBytes() const
{
    std::unordered_set<const draw::Drawing*> seen;
    std::size_t n = 0;
    for (const UndoStep& s : undoStack) {
        for (const auto* d : {&s.drawingBefore, &s.drawingAfter})
            if (*d && seen.insert(d->get()).second) n += snapshotBytes(*d);
        n += vectorBytes(s.dimensionsBefore) + vectorBytes(s.dimensionsAfter);
        n += facesBytes(s.facesBefore) + facesBytes(s.facesAfter);
        n += surfacesBytes(s.surfacesBefore) + surfacesBytes(s.surfacesAfter);
        n += vectorBytes(s.bookmarksBefore) + vectorBytes(s.bookmarksAfter);
        n += vectorBytes(s.layersBefore) + vectorBytes(s.layersAfter);
        n += vectorBytes(s.surfaceFields);
    }
    return n;
}

void UndoHistory::pushUndo(UndoStep step)
{
    step.serial = ++lastSerial;
    undoStack.push_back(std::move(step));
    std::size_t n = logicalSteps();
    while (n > kUndoLogicalLimit && !undoStack.empty()) {
        undoStack.erase(undoStack.begin(), undoStack.begin() + std::ptrdiff_t(frontRun(undoStack)));
        --n;
    }
    // Past the byte budget the oldest steps go too, but the newest logical step always stays.
    while (n > 1 && heldBytes() > byteBudget) {
        undoStack.erase(undoStack.begin(), undoStack.begin() + std::ptrdiff_t(frontRun(undoStack)));
        --n;
    }
    redoStack.clear();
}

void UndoHistory::absorbVrUndoSteps(VrShared& vr)
{
    std::vector<VrEditRecord> queued;
    {
        std::lock_guard lock(vr.vrEditMutex);
        queued.swap(vr.vrEdits);
    }
    for (VrEditRecord& r : queued) {
        UndoStep s;
        switch (r.kind) {
        case 0:
            s.kind = UndoDrawing;
            s.drawingBefore = std::move(r.drawingBefore);
            s.drawingAfter = std::move(r.drawingAfter);
            s.hasFaces = r.hasFaces;
            s.facesBefore = std::move(r.facesBefore);
            s.facesAfter = std::move(r.facesAfter);
            break;
        case 1:
            s.kind = UndoDimensions;
            s.dimensionsBefore = std::move(r.dimensionsBefore);
            s.dimensionsAfter = std::move(r.dimensionsAfter);
            break;
        case 2:
            s.kind = UndoBookmarks;
            s.bookmarksBefore = std::move(r.bookmarksBefore);
            s.bookmarksAfter = std::move(r.bookmarksAfter);
            break;
        default:
            s.kind = UndoSurfaces;
            s.surfacesBefore = std::move(r.surfacesBefore);
            s.surfacesAfter = std::move(r.surfacesAfter);
            break;
        }
        pushUndo(std::move(s));
    }
}

bool UndoHistory::undo(const std::function<void(const UndoStep&, bool)>& apply)
{
    if (undoStack.empty()) return false;
    UndoStep s = std::move(undoStack.back());
    undoStack.pop_back();
    apply(s, true);
    redoStack.push_back(std::move(s));
    return true;
}

bool UndoHistory::redo(const std::function<void(const UndoStep&, bool)>& apply)
{
    if (redoStack.empty()) return false;
    UndoStep s = std::move(redoStack.back());
    redoStack.pop_back();
    apply(s, false);
    undoStack.push_back(std::move(s));
    return true;
}

namespace {

void restoreDrawing(VrShared& vr, const std::shared_ptr<const draw::Drawing>& chosen)
{
    if (chosen) vr.replaceDrawing(chosen);
}

void cutLineSelection(VrShared& vr)
{
    std::size_t count;
    {
        std::lock_guard lock(vr.stateMutex);
        count = vr.lines.size();
    }
    std::lock_guard lock(vr.editMutex);
    auto& sel = vr.selectedLines;
    sel.erase(std::remove_if(sel.begin(), sel.end(),
                             [&](std::int32_t i) { return i < 0 || std::size_t(i) >= count; }),
              sel.end());
}

void setFaces(VrShared& vr, const std::vector<Face>& faces)
{
    std::lock_guard lock(vr.facesMutex);
    vr.faces = faces;
    vr.facesRevision.fetch_add(1);
}

// The preview mesh is in no step: restoring a list keeps the live preview, after the restored surfaces.
void setSurfaces(VrShared& vr, const std::vector<Surface3d>& surfaces)
{
    std::lock_guard lock(vr.surfacesMutex);
    std::vector<Surface3d> next = withoutPreview(surfaces);
    for (Surface3d& live : vr.surfaces)
        if (live.preview) next.push_back(std::move(live));
    vr.surfaces = std::move(next);
    vr.surfacesRevision.fetch_add(1);
}

// Only the layers the step removed or added change: layers added since by something that records no step
// stay, and the kept ones keep their present colour and flags.
void restoreLayers(VrShared& vr, UndoHistory& history, const UndoStep& s, bool undo)
{
    const std::vector<Layer>& chosen = undo ? s.layersBefore : s.layersAfter;
    const std::vector<Layer>& other = undo ? s.layersAfter : s.layersBefore;
    const std::vector<std::int32_t> map = editLayerTable(vr, [&](std::vector<Layer>& table) {
        std::vector<Layer> next = layerTableTowards(table, chosen, other);
        if (next.empty()) return false;  // one layer always remains
        bool same = next.size() == table.size();
        for (std::size_t i = 0; same && i < next.size(); ++i) same = layerName(next[i]) == layerName(table[i]);
        if (same) return false;
        table = std::move(next);
        return true;
    });
    if (!map.empty() && history.followLayerIndices) history.followLayerIndices(map);
}

}  // namespace

void applyUndoStep(VrShared& vr, UndoHistory& history, const UndoStep& s, bool undo)
{
    if (s.hasLayers && undo) restoreLayers(vr, history, s, true);
    switch (s.kind) {
    case UndoDrawing:
        restoreDrawing(vr, undo ? s.drawingBefore : s.drawingAfter);
        if (s.hasFaces) setFaces(vr, undo ? s.facesBefore : s.facesAfter);
        if (s.hasSurfaces) setSurfaces(vr, undo ? s.surfacesBefore : s.surfacesAfter);
        if (s.hasDimensions) {
            std::lock_guard lock(vr.dimensionsMutex);
            vr.dimensions = undo ? s.dimensionsBefore : s.dimensionsAfter;
            ++vr.dimensionRevision;
        }
        cutLineSelection(vr);
        vr.editCounter.fetch_add(1);
        break;
    case UndoDimensions: {
        {
            std::lock_guard lock(vr.dimensionsMutex);
            vr.dimensions = undo ? s.dimensionsBefore : s.dimensionsAfter;
            ++vr.dimensionRevision;
        }
        cutLineSelection(vr);
        vr.editCounter.fetch_add(1);
        break;
    }
    case UndoFaces:
        setFaces(vr, undo ? s.facesBefore : s.facesAfter);
        break;
    case UndoFacesAndSurfaces:
        setFaces(vr, undo ? s.facesBefore : s.facesAfter);
        setSurfaces(vr, undo ? s.surfacesBefore : s.surfacesAfter);
        vr.editCounter.fetch_add(1);
        break;
    case UndoSurfaces:
        setSurfaces(vr, undo ? s.surfacesBefore : s.surfacesAfter);
        break;
    case UndoSurfaceFields:
        restoreSurfaceFields(vr, s.surfaceFields, undo);
        break;
    case UndoCloudPose:
        history.pendingCloudStep = s;
        history.cloudStepUndo = undo;
        history.cloudStepPending = true;
        break;
    case UndoBookmarks: {
        std::lock_guard lock(vr.bookmarksMutex);
        vr.bookmarks = undo ? s.bookmarksBefore : s.bookmarksAfter;
        vr.bookmarkCount = vr.bookmarks.size();
        break;
    }
    case UndoContours:
        vr.setContourLines(undo ? s.contoursBefore : s.contoursAfter);
        break;
    default:
        break;
    }
    if (s.hasLayers && !undo) restoreLayers(vr, history, s, false);
}

void recordDrawingUndo(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before)
{
    UndoStep s;
    s.kind = UndoDrawing;
    s.drawingBefore = std::move(before);
    s.drawingAfter = vr.snapshotDrawing();
    history.pushUndo(std::move(s));
}

void recordDrawingUndoWithFaces(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                                std::vector<Face> facesBefore, const SurfaceSnapshot* surfacesBefore)
{
    UndoStep s;
    s.kind = UndoDrawing;
    s.drawingBefore = std::move(before);
    s.drawingAfter = vr.snapshotDrawing();
    s.hasFaces = true;
    s.facesBefore = std::move(facesBefore);
    {
        std::lock_guard lock(vr.facesMutex);
        s.facesAfter = vr.faces;
    }
    if (surfacesBefore) {
        s.hasSurfaces = true;
        s.surfacesBefore = withoutPreview(surfacesBefore->surfaces);
        std::lock_guard lock(vr.surfacesMutex);
        s.surfacesAfter = withoutPreview(vr.surfaces);
    }
    history.pushUndo(std::move(s));
}

void recordDimensionUndo(VrShared& vr, UndoHistory& history, std::vector<Dimension> before)
{
    UndoStep s;
    s.kind = UndoDimensions;
    s.dimensionsBefore = std::move(before);
    s.dimensionsAfter = vr.copyDimensions();
    history.pushUndo(std::move(s));
}

void recordFacesUndo(VrShared& vr, UndoHistory& history, std::vector<Face> before)
{
    UndoStep s;
    s.kind = UndoFaces;
    s.facesBefore = std::move(before);
    {
        std::lock_guard lock(vr.facesMutex);
        s.facesAfter = vr.faces;
    }
    history.pushUndo(std::move(s));
}

void recordSurfacesUndo(VrShared& vr, UndoHistory& history, std::vector<Surface3d> before)
{
    UndoStep s;
    s.kind = UndoSurfaces;
    s.surfacesBefore = withoutPreview(std::move(before));
    {
        std::lock_guard lock(vr.surfacesMutex);
        s.surfacesAfter = withoutPreview(vr.surfaces);
    }
    history.pushUndo(std::move(s));
}

std::vector<Surface3d> withoutPreview(std::vector<Surface3d> surfaces)
{
    surfaces.erase(std::remove_if(surfaces.begin(), surfaces.end(), [](const Surface3d& s) { return s.preview; }),
                   surfaces.end());
    return surfaces;
}

SurfaceSnapshot snapshotSurfaces(VrShared& vr)
{
    SurfaceSnapshot snap;
    std::lock_guard lock(vr.surfacesMutex);
    snap.surfaces = withoutPreview(vr.surfaces);
    snap.revision = vr.surfacesRevision.load();
    return snap;
}

}  // namespace zelt
