#include "scene/vr_shared.h"

#include <algorithm>
#include <cstring>

namespace zelt {

VrShared::VrShared()
{
    gradientPresets.push_back(
        {"Custom", {{0.0f, 0.05f, 0.05f, 0.35f}, {0.35f, 0.1f, 0.75f, 0.9f}, {0.7f, 0.95f, 0.85f, 0.15f},
                    {1.0f, 0.85f, 0.1f, 0.1f}}});
    skyStops = {{0.0f, 0.1f, 0.09f, 0.09f}, {0.5f, 0.52f, 0.6f, 0.7f}, {1.0f, 0.16f, 0.3f, 0.52f}};
    Layer zero;
    draw::setFixedText(zero.name, "0");
    layers.push_back(zero);
    const int tap[12] = {0, 0, 0, 0, 0, 0, 1, 4, 15, 0, 11, 10};
    const int hold[12] = {0, 0, 0, 0, 0, 0, 0, 20, 18, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        buttonTap[i].store(tap[i]);
        buttonHold[i].store(hold[i]);
    }
    segmentCache.max_load_factor(1.0f);
    segmentCache.reserve(8);
}

VrShared::~VrShared()
{
    stopVr();
    vrCloud.reset();
}

void VrShared::requestVrStop() { vrStopRequested.store(1); }

void VrShared::stopVr()
{
    requestVrStop();
    if (vrSessionThread.joinable()) vrSessionThread.join();
}

void VrShared::joinVrIfEnded()
{
    if (vrSessionThread.joinable() && vrEnded.load()) vrSessionThread.join();
}

void VrShared::setStatus(const std::string& text)
{
    std::lock_guard lock(statusMutex);
    if (&text != &status) status = text;
}

std::string VrShared::statusText()
{
    std::lock_guard lock(statusMutex);
    return status;
}

bool SharedRegionBox::contains(const glm::vec3& p) const
{
    const glm::vec4 q = worldToRegion * glm::vec4(p, 1.0f);
    return q.x >= min.x && q.x <= max.x && q.y >= min.y && q.y <= max.y && q.z >= min.z && q.z <= max.z;
}

SharedRegionBox VrShared::regionBoxCopy()
{
    std::lock_guard lock(regionBoxMutex);
    return regionBox;
}

void VrShared::publishRegionBox(const SharedRegionBox& box)
{
    std::lock_guard lock(regionBoxMutex);
    regionBox = box;
}

std::shared_ptr<const draw::Drawing> VrShared::snapshotDrawing()
{
    std::lock_guard lock(stateMutex);
    return snapshotDrawingLocked();
}

std::shared_ptr<const draw::Drawing> VrShared::snapshotDrawingLocked()
{
    absorbLineEdits();
    if (lastSnapshot_ && lastSnapshotGeneration_ == drawingGeneration) return lastSnapshot_;
    // Made as a changeable object, so the undo history may keep it and change it in place (ownSnapshotLocked).
    // Its point and entity stores get room to grow by half, which costs no memory until used: the history puts
    // the next edits' records into it, and a store filled to its capacity would be copied whole by the first.
    auto copy = std::make_shared<draw::Drawing>();
    copy->points.reserve(drawing.points.size() + drawing.points.size() / 2);
    copy->entities.reserve(drawing.entities.size() + drawing.entities.size() / 2);
    *copy = drawing;
    lastSnapshot_ = std::move(copy);
    lastSnapshotMade_ = lastSnapshot_.get();
    lastSnapshotGeneration_ = drawingGeneration;
    return lastSnapshot_;
}

namespace {

// A copy made a slice at a time: the next at most `budget` records of `from` after the `into.size()` copied so far.
// Returns how many it copied.
template <class T>
std::size_t appendNextSlice(std::vector<T>& into, const std::vector<T>& from, std::size_t budget)
{
    const std::size_t n = std::min(budget, from.size() - into.size());
    const auto start = from.begin() + std::ptrdiff_t(into.size());
    into.insert(into.end(), start, start + std::ptrdiff_t(n));
    return n;
}

}  // namespace

bool VrShared::snapshotDrawingInSlicesLocked(std::size_t records)
{
    absorbLineEdits();
    if (lastSnapshot_ && lastSnapshotGeneration_ == drawingGeneration) return true;
    if (!slicedSnapshot_ || slicedSnapshotGeneration_ != drawingGeneration ||
        slicedSnapshot_->points.size() > drawing.points.size() ||
        slicedSnapshot_->entities.size() > drawing.entities.size()) {
        // Room as snapshotDrawingLocked gives it.
        slicedSnapshot_ = std::make_shared<draw::Drawing>();
        slicedSnapshot_->points.reserve(drawing.points.size() + drawing.points.size() / 2);
        slicedSnapshot_->entities.reserve(drawing.entities.size() + drawing.entities.size() / 2);
        slicedSnapshotGeneration_ = drawingGeneration;
    }
    draw::Drawing& copy = *slicedSnapshot_;
    records -= appendNextSlice(copy.points, drawing.points, records);
    appendNextSlice(copy.entities, drawing.entities, records);
    if (copy.points.size() < drawing.points.size() || copy.entities.size() < drawing.entities.size()) return false;
    // The rest whole: the drawing's copy assignment with its two large stores set aside meanwhile.
    std::vector<draw::DrawPoint> points = std::move(copy.points), livePoints;
    std::vector<draw::Entity> entities = std::move(copy.entities), liveEntities;
    livePoints.swap(drawing.points);
    liveEntities.swap(drawing.entities);
    const auto putBack = [&] {
        drawing.points.swap(livePoints);
        drawing.entities.swap(liveEntities);
    };
    try {
        copy = drawing;
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    copy.points = std::move(points);
    copy.entities = std::move(entities);
    lastSnapshot_ = std::move(slicedSnapshot_);
    lastSnapshotMade_ = lastSnapshot_.get();
    lastSnapshotGeneration_ = drawingGeneration;
    return true;
}

SharedFaces VrShared::snapshotFacesLocked()
{
    // Compared, not trusted to a revision: a writer of the list that forgets to count it cannot make a step keep
    // faces that are not the ones it saw.
    SharedFaces list = facesSnapshot_.lock();
    if (!list || !list->holds(faces)) {
        list = shareFaces(faces);
        facesSnapshot_ = list;
        facesCopiedForSnapshots += faces.size();
    }
    return list;
}

std::shared_ptr<std::vector<Face>> VrShared::copyFacesInSlicesLocked(std::size_t count)
{
    const std::uint64_t revision = facesRevision.load();
    if (!slicedFaces_ || slicedFacesRevision_ != revision || slicedFacesStorage_ != faces.data() ||
        slicedFaces_->size() > faces.size()) {
        slicedFaces_ = std::make_shared<std::vector<Face>>();
        slicedFaces_->reserve(faces.size());
        slicedFacesRevision_ = revision;
        slicedFacesStorage_ = faces.data();
    }
    std::vector<Face>& copy = *slicedFaces_;
    facesCopiedForSnapshots += appendNextSlice(copy, faces, count);
    if (copy.size() < faces.size()) return nullptr;
    // Handed over whole: the holder reads it on another thread, so no later slice may go into it.
    slicedFacesStorage_ = nullptr;
    return std::move(slicedFaces_);
}

std::shared_ptr<draw::Drawing> VrShared::ownSnapshotLocked(const std::shared_ptr<const draw::Drawing>& snapshot) const
{
    if (!snapshot || snapshot != lastSnapshot_ || snapshot.get() != lastSnapshotMade_) return nullptr;
    return std::const_pointer_cast<draw::Drawing>(snapshot);
}

void VrShared::adoptSnapshotLocked(const std::shared_ptr<const draw::Drawing>& snapshot)
{
    if (snapshot.get() != lastSnapshotMade_) lastSnapshotMade_ = nullptr;
    lastSnapshot_ = snapshot;
    lastSnapshotGeneration_ = drawingGeneration;
}

void VrShared::replaceDrawing(const std::shared_ptr<const draw::Drawing>& snapshot)
{
    if (!snapshot) return;
    std::lock_guard editLock(editMutex);
    std::lock_guard stateLock(stateMutex);
    replaceDrawingLocked(snapshot);
}

void VrShared::replaceDrawingLocked(const std::shared_ptr<const draw::Drawing>& snapshot, const draw::DrawingDelta* change)
{
    if (!snapshot) return;
    const std::vector<std::uint32_t> selected = selectedEntityIds();
    const bool linesFromHere = lineGeneration.load() == drawingGeneration;
    if (change && linesFromHere && change->apply(drawing, true)) {
        publishDrawingWith(nullptr, nullptr, change);
    } else {
        const std::shared_ptr<const draw::Drawing> published = publishedSnapshotLocked();
        // Only what differs is rewritten: an undo of a small edit in a large drawing copies the edit, not the
        // drawing.
        drawing.assignChanged(*snapshot);
        publishDrawingWith(nullptr, published.get() != snapshot.get() ? published.get() : nullptr);
    }
    selectEntities(selected);
    // The drawing now equals the snapshot: later snapshots may hand it out again.
    adoptSnapshotLocked(snapshot);
    editCounter.fetch_add(1);
}

void VrShared::putMadeDrawingLocked(const std::shared_ptr<const draw::Drawing>& snapshot, draw::Drawing& whole,
                                    const draw::DrawingDelta& change, LineRecordRun* ahead,
                                    std::unique_ptr<draw::PointWeldIndex> weld)
{
    const std::vector<std::uint32_t> selected = selectedEntityIds();
    std::swap(drawing, whole);
    if (weld) weldIndex_.reset();  // not followed through the change: the made one takes its place
    publishDrawingWith(nullptr, nullptr, &change, ahead);
    // Made from the drawing before the publication's synchronisation: good while that moved no point.
    if (weld && !drawing.lastSyncMovedPoints()) {
        weldIndex_ = std::move(weld);
        weldIndexGeneration_ = drawingGeneration;
    }
    selectEntities(selected);
    adoptSnapshotLocked(snapshot);
    editCounter.fetch_add(1);
}

ReadyDrawing VrShared::makeDrawingReady(draw::Drawing whole, const std::function<void(const char* step)>& step)
{
    ReadyDrawing ready;
    {
        std::lock_guard lock(stateMutex);
        ready.openObject = std::uint32_t(openObjectId.load());
        ready.selectedObject = std::uint32_t(selectedObjectId.load());
        ready.hiddenIds = hiddenIds;
    }
    ready.dashScale = std::max(ltScale.load(), 0.001f);
    ready.drawing = std::move(whole);
    // An open object the drawing may not hold is left to the publication, which closes it.
    if (ready.openObject != 0) return ready;
    // In the publication's order: the object fields, then the synchronisation, which writes the stores directly.
    draw::Drawing& d = ready.drawing;
    d.openObject = 0;
    d.selectedObject = ready.selectedObject;
    d.hiddenIds = ready.hiddenIds;
    if (step) step(ReadyDrawing::kSyncStep);
    d.editLog.pointsRewritten();
    d.editLog.entitiesRewritten();
    d.syncLinkedCopies();
    if (step) step(ReadyDrawing::kLinesStep);
    ready.lines = LineRecordEmitter::run(d, 0, d.entities.size(), ready.dashScale);
    ready.made = true;
    return ready;
}

bool VrShared::putReadyDrawingLocked(ReadyDrawing& ready)
{
    const bool asMade = ready.made && ready.openObject == std::uint32_t(openObjectId.load()) &&
                        ready.selectedObject == std::uint32_t(selectedObjectId.load()) &&
                        ready.hiddenIds == hiddenIds && ready.dashScale == std::max(ltScale.load(), 0.001f);
    // Swapped, so that the drawing it replaces is freed by the caller, outside the lock.
    std::swap(drawing, ready.drawing);
    if (!asMade) {
        publishDrawing();
        return false;
    }
    publishDrawingWith(nullptr, nullptr, nullptr, &ready.lines, true);
    return true;
}

std::vector<LayerInfo> VrShared::copyLayers()
{
    std::lock_guard lock(layersMutex);
    std::vector<LayerInfo> out;
    out.reserve(layers.size());
    for (const Layer& l : layers) out.push_back({l.name, l.r, l.g, l.b, l.visible != 0, l.locked != 0});
    return out;
}

std::vector<Dimension> VrShared::copyDimensions()
{
    std::lock_guard lock(dimensionsMutex);
    return dimensions;
}

bool VrShared::isLayerLocked(std::string_view name)
{
    std::lock_guard lock(layersMutex);
    for (const Layer& l : layers)
        if (name == l.name) return l.locked != 0;
    return false;
}

std::string VrShared::lockedObjectMessage(std::uint32_t objectId)
{
    std::string layer;
    {
        std::lock_guard lock(stateMutex);
        if (const draw::Object* o = drawing.findObject(objectId)) layer = o->li;
    }
    if (layer.empty()) return {};
    return isLayerLocked(layer) ? layer : std::string();
}

void VrShared::setContourLines(std::shared_ptr<const ContourLines> lines)
{
    {
        std::lock_guard lock(contoursMutex);
        contours = std::move(lines);
    }
    contoursGeneration.fetch_add(1);
}

void VrShared::setSelectedObject(std::uint32_t objectId)
{
    selectedObjectId.store(std::int32_t(objectId));
    std::lock_guard lock(stateMutex);
    drawing.selectedObject = objectId;
}

std::unordered_set<std::uint32_t> VrShared::usedPointIds() const
{
    std::unordered_set<std::uint32_t> used;
    for (const draw::Entity& e : drawing.entities) used.insert(e.pts.begin(), e.pts.end());
    return used;
}

namespace {

// True, `kept` taking the drawing's present keys, when a list found from the drawing as it was published then is
// out of date.
bool drawingKeysMoved(const VrShared& s, std::int64_t (&kept)[3])
{
    const std::int64_t keys[3] = {std::int64_t(s.drawingGeneration), std::int64_t(s.drawing.entities.size()),
                                  std::int64_t(s.drawing.points.size())};
    if (std::memcmp(keys, kept, sizeof keys) == 0) return false;
    std::memcpy(kept, keys, sizeof keys);
    return true;
}

}  // namespace

const std::unordered_set<std::uint32_t>& VrShared::refreshUsedPoints()
{
    if (drawingKeysMoved(*this, usedPointCacheKeys)) usedPointCache = usedPointIds();
    return usedPointCache;
}

namespace {

// Brings `places`, the places (ascending) of the records of one of the drawing's stores that `picks` takes, found
// when the drawing was published with the keys `kept` holds, up to the drawing as published now: through the runs
// of the publications since (`runOf` gives a run's part for this store), the records before and after them moved
// as they are; by a walk over every record when those runs are not all at hand. `counted` is the key of the
// store's size.
template <class Picks, class RunOf>
void followPlaces(VrShared& s, std::int64_t (&kept)[3], int counted, std::size_t records,
                  std::vector<std::uint32_t>& places, Picks&& picks, RunOf&& runOf)
{
    const std::int64_t since = kept[0];
    const std::size_t before = std::size_t(kept[counted]);
    if (!drawingKeysMoved(s, kept)) return;
    const std::uint64_t now = s.drawingGeneration;
    bool followed = since >= 0 && std::uint64_t(since) < now && now - std::uint64_t(since) <= s.recentLineRuns.size();
    ChangedStretch changed;
    changed.reset(before);
    std::size_t count = before;
    for (std::uint64_t g = std::uint64_t(since); followed && g < now; ++g) {
        const LineRun& run = s.recentLineRuns[g % s.recentLineRuns.size()];
        std::uint32_t first = 0, goneEnd = 0, comeEnd = 0;
        runOf(run, first, goneEnd, comeEnd);
        followed = run.fromGeneration == g && first <= goneEnd && first <= comeEnd && goneEnd <= count;
        if (!followed) break;
        changed.replace(first, goneEnd, comeEnd);
        count = count - goneEnd + comeEnd;
    }
    if (!followed || count != records) {
        ++s.placeListWalks;
        places.clear();
        for (std::size_t i = 0; i < records; ++i)
            if (picks(i)) places.push_back(std::uint32_t(i));
        return;
    }
    std::size_t front = 0, index = 0;
    std::vector<std::uint32_t> after;
    for (std::uint32_t base : places) {
        if (!changed.present(base, index)) continue;
        if (index < changed.first) places[front++] = std::uint32_t(index);
        else after.push_back(std::uint32_t(index));
    }
    places.resize(front);
    for (std::size_t i = changed.first; i < changed.end; ++i)
        if (picks(i)) places.push_back(std::uint32_t(i));
    places.insert(places.end(), after.begin(), after.end());
}

}  // namespace

const std::vector<std::uint32_t>& VrShared::standalonePointIndices()
{
    followPlaces(
        *this, standalonePointCacheKeys, 2, drawing.points.size(), standalonePointCache,
        [&](std::size_t i) { return (drawing.points[i].f & draw::kPointStandalone) != 0; },
        [](const LineRun& run, std::uint32_t& first, std::uint32_t& goneEnd, std::uint32_t& comeEnd) {
            first = run.pointFirst, goneEnd = run.pointGoneEnd, comeEnd = run.pointComeEnd;
        });
    return standalonePointCache;
}

const std::vector<std::uint32_t>& VrShared::noteEntityIndices()
{
    followPlaces(
        *this, noteEntityCacheKeys, 1, drawing.entities.size(), noteEntityCache,
        [&](std::size_t i) {
            const std::uint8_t k = drawing.entities[i].k;
            return k == draw::KindText || k == draw::KindMText || k == draw::KindLeader;
        },
        [](const LineRun& run, std::uint32_t& first, std::uint32_t& goneEnd, std::uint32_t& comeEnd) {
            first = run.entityFirst, goneEnd = run.entityGoneEnd, comeEnd = run.entityComeEnd;
        });
    return noteEntityCache;
}

const std::vector<std::uint32_t>& VrShared::filledOutlineIndices()
{
    followPlaces(
        *this, filledOutlineCacheKeys, 1, drawing.entities.size(), filledOutlineCache,
        [&](std::size_t i) { return draw::Drawing::isFilledOutline(drawing.entities[i]); },
        [](const LineRun& run, std::uint32_t& first, std::uint32_t& goneEnd, std::uint32_t& comeEnd) {
            first = run.entityFirst, goneEnd = run.entityGoneEnd, comeEnd = run.entityComeEnd;
        });
    return filledOutlineCache;
}

}  // namespace zelt
