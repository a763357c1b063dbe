#include "scene/undo_stack.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "core/parallel.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"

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

std::size_t surfacesBytes(const std::vector<Surface3d>& surfaces)
{
    std::size_t n = vectorBytes(surfaces);
    for (const Surface3d& s : surfaces)
        n += vectorBytes(s.vertices) + vectorBytes(s.baseVertices) + vectorBytes(s.triangles) + vectorBytes(s.boundaryEdges);
    return n;
}

// Without the face lists: steps share those, and the history counts each list once.
std::size_t stepBytes(const UndoStep& s)
{
    std::size_t n = 0;
    if (s.drawingBridge) n += s.drawingBridge->bytes();
    if (s.drawingChange) n += s.drawingChange->bytes();
    n += vectorBytes(s.dimensionsBefore) + vectorBytes(s.dimensionsAfter);
    n += surfacesBytes(s.surfacesBefore) + surfacesBytes(s.surfacesAfter);
    n += vectorBytes(s.bookmarksBefore) + vectorBytes(s.bookmarksAfter);
    n += vectorBytes(s.layersBefore) + vectorBytes(s.layersAfter);
    n += vectorBytes(s.surfaceFields);
    return n;
}

}  // namespace

std::size_t approximateBytes(const draw::Drawing& d)
{
    std::size_t n = sizeof d + vectorBytes(d.points) + vectorBytes(d.objects) + vectorBytes(d.defs) +
                    vectorBytes(d.entities);
    for (const draw::Entity& e : d.entities) n += e.pts.heapBytes() + e.tx.heapBytes();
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

std::uint64_t UndoHistory::topDrawingSerial() const
{
    for (auto it = undoStack.rbegin(); it != undoStack.rend(); ++it)
        if (it->kind == UndoDrawing && it->drawingChange) return it->serial;
    return 0;
}

std::size_t UndoHistory::heldBytes() const
{
    std::size_t n = 0;
    if (anchor_) {
        if (anchorBytesOf_ != anchor_.get()) {
            anchorBytes_ = approximateBytes(*anchor_);
            anchorBytesOf_ = anchor_.get();
        }
        n += anchorBytes_;
    }
    std::unordered_set<const FaceList*> counted;
    for (const UndoStep& s : undoStack) {
        if (!s.bytesHeld) s.bytesHeld = stepBytes(s);
        n += *s.bytesHeld;
        for (const SharedFaces* list : {&s.facesBefore, &s.facesAfter})
            if (*list && counted.insert(list->get()).second) n += (*list)->bytes();
    }
    return n;
}

draw::Drawing& UndoHistory::ownAnchor(const draw::Drawing* sharedWith)
{
    const long ours = 1 + (sharedWith == anchor_.get() ? 1 : 0);
    if (anchor_.use_count() > ours) {
        anchor_ = std::make_shared<draw::Drawing>(*anchor_);
        anchorBytesOf_ = nullptr;
    }
    return *anchor_;
}

void UndoHistory::pushUndo(UndoStep step, std::shared_ptr<draw::Drawing> after)
{
    takeDrawings(step, std::move(after));
    putOnStack(std::move(step));
}

void UndoHistory::takeDrawings(UndoStep& step, std::shared_ptr<draw::Drawing> after)
{
    // A change found by the caller is taken as it is when it leaves its records to the after drawing.
    const bool found = step.drawingChange && !step.drawingChange->keepsAfterRecords();
    if (step.kind == UndoDrawing && (!step.drawingChange || found) && step.drawingBefore && step.drawingAfter) {
        // The bridge is needed only to go on below this step, so only when a drawing step is below it.
        if (anchor_ && topDrawingSerial() != 0 && anchor_.get() != step.drawingBefore.get())
            step.drawingBridge = std::make_shared<const draw::DrawingDelta>(
                draw::DrawingDelta::between(*anchor_, *step.drawingBefore));
        if (step.drawingBridge && step.drawingBridge->empty()) step.drawingBridge.reset();
        // The anchor is this after: the change need not hold its records again.
        if (!found)
            step.drawingChange = std::make_shared<draw::DrawingDelta>(
                draw::DrawingDelta::between(*step.drawingBefore, *step.drawingAfter, nullptr, draw::AfterRecords::Left));
        anchor_ = after && after.get() == step.drawingAfter.get() ? std::move(after)
                                                                  : std::make_shared<draw::Drawing>(*step.drawingAfter);
        anchorBytesOf_ = nullptr;
        step.drawingBefore.reset();
        step.drawingAfter.reset();
    }
}

bool UndoHistory::takeOverAnchor(UndoStep& step, const draw::Drawing& live, const draw::Drawing* sharedWith,
                                 std::shared_ptr<const draw::DrawingDelta> known)
{
    if (!anchor_ || step.drawingBefore.get() != anchor_.get() || anchorSerial_ != topDrawingSerial()) return false;
    // The history, the step's before and the scene's snapshot: no one else may see the anchor change.
    if (anchor_.use_count() > 2 + (sharedWith == anchor_.get() ? 1 : 0)) return false;
    // The anchor takes the known difference, or without one is compared with the drawing and takes it in the
    // same pass: either way the records it gives up move into the step rather than being copied there and dropped
    // here. The step keeps what the anchor gave up; the records the anchor took are in it alone.
    std::shared_ptr<draw::DrawingDelta> change;
    std::ptrdiff_t growth = 0;
    if (known) {
        std::optional<draw::DrawingDelta> taken = known->applyLeavingAfterRecords(*anchor_);
        if (!taken) return false;
        growth = known->growth(true);
        change = std::make_shared<draw::DrawingDelta>(std::move(*taken));
    } else {
        change = std::make_shared<draw::DrawingDelta>(
            draw::DrawingDelta::moveAcross(*anchor_, live, draw::AfterRecords::Left));
        growth = change->growth(true);
    }
    if (anchorBytesOf_ == anchor_.get()) anchorBytes_ = std::size_t(std::ptrdiff_t(anchorBytes_) + growth);
    step.drawingChange = std::move(change);
    step.drawingBefore.reset();
    step.drawingAfter.reset();
    return true;
}

void UndoHistory::putOnStack(UndoStep step)
{
    step.serial = ++lastSerial;
    if (step.kind == UndoDrawing && step.drawingChange) anchorSerial_ = step.serial;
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

UndoStep& UndoHistory::amendNewest()
{
    UndoStep& step = undoStack.back();
    step.bytesHeld.reset();
    return step;
}

void UndoHistory::dropNewest()
{
    if (undoStack.empty()) return;
    UndoStep s = std::move(undoStack.back());
    undoStack.pop_back();
    if (s.kind != UndoDrawing || !s.drawingChange || !anchor_ || anchorSerial_ != s.serial) return;
    // The anchor goes back to the drawing the step below left.
    draw::Drawing& a = ownAnchor(nullptr);
    if (s.drawingChange->apply(a, false) && (!s.drawingBridge || s.drawingBridge->apply(a, false)))
        anchorSerial_ = topDrawingSerial();
    else
        anchorSerial_ = 0;
    anchorBytesOf_ = nullptr;
}

std::shared_ptr<const draw::Drawing> UndoHistory::moveAnchor(const UndoStep& s, bool undo,
                                                             const draw::Drawing* sharedWith)
{
    if (s.kind != UndoDrawing || !s.drawingChange || !anchor_) return nullptr;
    if (undo) {
        // The step just left the undo stack: the anchor is its after.
        if (anchorSerial_ != s.serial) return nullptr;
        draw::Drawing& a = ownAnchor(sharedWith);
        if (!s.drawingChange->apply(a, false)) return nullptr;
        if (anchorBytesOf_ == &a) anchorBytes_ = std::size_t(std::ptrdiff_t(anchorBytes_) + s.drawingChange->growth(false));
        anchorSerial_ = topDrawingSerial();
        if (!s.drawingBridge) return anchor_;
        // What changed between the step below and this one stays in the drawing put back; the anchor goes on
        // to the step below's after.
        auto putBack = std::make_shared<const draw::Drawing>(a);
        if (!s.drawingBridge->apply(a, false)) anchorSerial_ = 0;
        return putBack;
    }
    // The step just left the redo stack: the anchor is the after of the newest drawing step below it.
    if (anchorSerial_ != topDrawingSerial()) return nullptr;
    draw::Drawing& a = ownAnchor(sharedWith);
    if (s.drawingBridge && !s.drawingBridge->apply(a, true)) return nullptr;
    if (!s.drawingChange->apply(a, true)) {
        if (s.drawingBridge) s.drawingBridge->apply(a, false);
        return nullptr;
    }
    if (anchorBytesOf_ == &a && !s.drawingBridge)
        anchorBytes_ = std::size_t(std::ptrdiff_t(anchorBytes_) + s.drawingChange->growth(true));
    else
        anchorBytesOf_ = nullptr;
    anchorSerial_ = s.serial;
    return anchor_;
}

std::shared_ptr<const draw::Drawing> UndoHistory::stepDrawing(const UndoStep& step, bool before) const
{
    if (step.kind != UndoDrawing || !step.drawingChange || !anchor_) return nullptr;
    const auto result = [](draw::Drawing& d) { return std::make_shared<const draw::Drawing>(std::move(d)); };
    // From the anchor (the newest undo step's after) down the undo stack...
    draw::Drawing d = *anchor_;
    for (auto it = undoStack.rbegin(); it != undoStack.rend(); ++it) {
        if (it->kind != UndoDrawing || !it->drawingChange) continue;
        if (&*it == &step && !before) return result(d);
        if (!it->drawingChange->apply(d, false)) return nullptr;
        if (&*it == &step) return result(d);
        if (it->drawingBridge && !it->drawingBridge->apply(d, false)) return nullptr;
    }
    // ...or up the redo stack.
    d = *anchor_;
    for (auto it = redoStack.rbegin(); it != redoStack.rend(); ++it) {
        if (it->kind != UndoDrawing || !it->drawingChange) continue;
        if (it->drawingBridge && !it->drawingBridge->apply(d, true)) return nullptr;
        if (&*it == &step && before) return result(d);
        if (!it->drawingChange->apply(d, true)) return nullptr;
        if (&*it == &step) return result(d);
    }
    return nullptr;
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
            s.facesBefore = shareFaces(std::move(r.facesBefore));
            s.facesAfter = shareFaces(std::move(r.facesAfter));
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
    // Going back, the anchor lets go of the step's after records: the step takes them first, for its redo.
    if (s.kind == UndoDrawing && s.drawingChange && anchor_ && anchorSerial_ == s.serial &&
        s.drawingChange->takeAfterRecords(*anchor_))
        s.bytesHeld.reset();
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
    // Back on the undo stack with the anchor as its after: the anchor holds its after records again.
    if (s.kind == UndoDrawing && s.drawingChange && anchor_ && anchorSerial_ == s.serial) {
        s.drawingChange->leaveAfterRecords();
        s.bytesHeld.reset();
    }
    undoStack.push_back(std::move(s));
    return true;
}

namespace {

// The drawing the step puts back: its own whole drawing when it still holds one, else the history's anchor moved
// across the step. The anchor is changed and put in under the same hold of the locks, so no reader takes the
// scene's snapshot (the anchor) while it changes.
void restoreDrawing(VrShared& vr, UndoHistory& history, const UndoStep& s, bool undo)
{
    std::lock_guard editLock(vr.editMutex);
    std::lock_guard stateLock(vr.stateMutex);
    if (const auto& whole = undo ? s.drawingBefore : s.drawingAfter) {
        vr.replaceDrawingLocked(whole);
        return;
    }
    if (!s.drawingChange) return;
    vr.absorbLineEdits();
    const draw::Drawing* shared = history.anchor() && vr.isSnapshotLocked(history.anchor().get()) ? history.anchor().get()
                                                                                                    : nullptr;
    // The drawing is the anchor as the step found it: the step's own difference takes it where the anchor went.
    const bool liveIsAnchor = shared && vr.publishedSnapshotLocked().get() == shared;
    if (const auto chosen = history.moveAnchor(s, undo, shared)) {
        if (liveIsAnchor && undo)
            vr.replaceDrawingLocked(chosen, std::make_unique<draw::DrawingDelta>(s.drawingChange->reversed()).get());
        else if (liveIsAnchor && !s.drawingBridge)
            vr.replaceDrawingLocked(chosen, s.drawingChange.get());
        else
            vr.replaceDrawingLocked(chosen);
    } else
        std::fprintf(stderr, "[undo] the drawing step %llu does not fit the history's drawing; the drawing is kept\n",
                     static_cast<unsigned long long>(s.serial));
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

void setFaces(VrShared& vr, const SharedFaces& list)
{
    std::lock_guard lock(vr.facesMutex);
    vr.faces = facesOf(list);
    if (list) vr.adoptFacesSnapshotLocked(list);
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
        restoreDrawing(vr, history, s, undo);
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

namespace {

// The drawing part of a drawing step whose before is set: taken over the anchor when the before is the anchor
// (no copy of the drawing), else with a snapshot of the drawing as its after.
void takeDrawingChange(VrShared& vr, UndoHistory& history, UndoStep& s)
{
    std::lock_guard lock(vr.stateMutex);
    vr.absorbLineEdits();
    const draw::Drawing* shared = history.anchor() && vr.isSnapshotLocked(history.anchor().get()) ? history.anchor().get()
                                                                                                    : nullptr;
    if (history.takeOverAnchor(s, vr.drawing, shared, vr.lastChangeSinceLocked(history.anchor().get()))) {
        vr.adoptSnapshotLocked(history.anchor());
        return;
    }
    s.drawingAfter = vr.snapshotDrawingLocked();
    history.takeDrawings(s, vr.ownSnapshotLocked(s.drawingAfter));
}

// Pushes a drawing step whose before is set, with the faces as they are now when it keeps them (`withFaces`).
// The faces and the drawing are each a pass over a large mesh, under a mutex of their own: they are taken side
// by side.
void pushDrawingStep(VrShared& vr, UndoHistory& history, UndoStep s, bool withFaces = false)
{
    SharedFaces facesAfter;
    parallelForEach(withFaces ? 2 : 1, [&](std::uint64_t part) {
        if (part == 0) {
            takeDrawingChange(vr, history, s);
            return;
        }
        std::lock_guard lock(vr.facesMutex);
        facesAfter = vr.snapshotFacesLocked();
    });
    if (withFaces) s.facesAfter = std::move(facesAfter);
    history.putOnStack(std::move(s));
}

}  // namespace

void recordDrawingUndo(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before)
{
    UndoStep s;
    s.kind = UndoDrawing;
    s.drawingBefore = std::move(before);
    pushDrawingStep(vr, history, std::move(s));
}

void recordMadeDrawingUndo(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                           std::shared_ptr<draw::Drawing> after, std::shared_ptr<draw::DrawingDelta> change)
{
    UndoStep s;
    s.kind = UndoDrawing;
    s.drawingBefore = std::move(before);
    {
        std::lock_guard lock(vr.stateMutex);
        s.drawingAfter = vr.snapshotDrawingLocked();
        if (s.drawingAfter.get() == after.get()) {
            // Still the drawing: the history keeps it and the change as they are, neither copied nor compared.
            s.drawingChange = std::move(change);
            history.takeDrawings(s, std::move(after));
        } else {
            history.takeDrawings(s, vr.ownSnapshotLocked(s.drawingAfter));
        }
    }
    history.putOnStack(std::move(s));
}

void recordDrawingUndoWithFaces(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                                std::vector<Face> facesBefore, const SurfaceSnapshot* surfacesBefore)
{
    recordDrawingUndoWithFaces(vr, history, std::move(before), shareFaces(std::move(facesBefore)), surfacesBefore);
}

void recordDrawingUndoWithFaces(VrShared& vr, UndoHistory& history, std::shared_ptr<const draw::Drawing> before,
                                SharedFaces facesBefore, const SurfaceSnapshot* surfacesBefore)
{
    UndoStep s;
    s.kind = UndoDrawing;
    s.drawingBefore = std::move(before);
    s.hasFaces = true;
    s.facesBefore = std::move(facesBefore);
    if (surfacesBefore) {
        s.hasSurfaces = true;
        s.surfacesBefore = withoutPreview(surfacesBefore->surfaces);
        std::lock_guard lock(vr.surfacesMutex);
        s.surfacesAfter = withoutPreview(vr.surfaces);
    }
    pushDrawingStep(vr, history, std::move(s), true);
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
    s.facesBefore = shareFaces(std::move(before));
    {
        std::lock_guard lock(vr.facesMutex);
        s.facesAfter = vr.snapshotFacesLocked();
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
