#include "core/checksum.h"
#include "platform/notes.h"
#include "scene/object_members.h"
#include "scene/line_record_emit.h"
#include "scene/vr_shared.h"
#include "scene/tessellation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

namespace zelt {
namespace {

// A segment and its reverse share a key: the ends in lexicographic order.
struct SegmentKey {
    double v[6];
    bool operator==(const SegmentKey& o) const
    {
        for (int i = 0; i < 6; ++i)
            if (!(v[i] == o.v[i])) return false;
        return true;
    }
};
struct SegmentKeyHash {
    std::size_t operator()(const SegmentKey& k) const { return std::size_t(fnv1a64(k.v, sizeof k.v)); }
};

bool lexLess(const glm::dvec3& a, const glm::dvec3& b)
{
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

SegmentKey keyOf(const glm::dvec3& a, const glm::dvec3& b)
{
    const glm::dvec3& p = lexLess(b, a) ? b : a;
    const glm::dvec3& q = lexLess(b, a) ? a : b;
    return {{p.x, p.y, p.z, q.x, q.y, q.z}};
}

constexpr double kWeldCell = 0.001;

std::int64_t cellOf(double v)
{
    double c = std::floor(v / kWeldCell);
    if (!(c > -1e15 && c < 1e15)) c = 0;
    return std::int64_t(c);
}

std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    const std::uint64_t m = (1u << 21) - 1;
    return (std::uint64_t(x) & m) << 42 | (std::uint64_t(y) & m) << 21 | (std::uint64_t(z) & m);
}

// Points entered by position, for welding the ends of new Lines within 0.001.
class WeldGrid {
public:
    void add(std::uint32_t id, const glm::dvec3& p)
    {
        cells_[cellKey(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back({id, p});
    }
    std::uint32_t nearest(const glm::dvec3& p) const
    {
        std::uint32_t best = 0;
        double bestD = kWeldCell * kWeldCell;
        const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find(cellKey(cx + dx, cy + dy, cz + dz));
                    if (it == cells_.end()) continue;
                    for (const auto& [id, q] : it->second) {
                        const glm::dvec3 d = q - p;
                        const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
                        if (d2 <= bestD) {  // on equal distances the later point wins
                            bestD = d2;
                            best = id;
                        }
                    }
                }
        return best;
    }

private:
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::uint32_t, glm::dvec3>>> cells_;
};

}  // namespace

bool VrShared::runTransaction(const std::function<bool(draw::Drawing&, const std::vector<std::uint32_t>&)>& edit,
                              std::shared_ptr<const draw::Drawing>* before, DrawingWrites writes)
{
    std::lock_guard editLock(editMutex);
    std::lock_guard stateLock(stateMutex);
    absorbLineEdits();
    if (before) *before = snapshotDrawingLocked();
    const std::shared_ptr<const draw::Drawing> published = publishedSnapshotLocked();
    drawing.openObject = std::uint32_t(openObjectId.load());
    drawing.selectedObject = std::uint32_t(selectedObjectId.load());
    drawing.hiddenIds = hiddenIds;
    const std::vector<std::uint32_t> selected = selectedEntityIds();
    // The log is of use only against the drawing the line records were made from (the publication's
    // comparison), which equals the drawing here.
    const bool logged = writes == DrawingWrites::ThroughMethods && published;
    if (logged)
        drawing.editLog.start(drawing.points.size(), drawing.entities.size(), drawing.nextId, currentWeldIndex());
    const bool changed = edit(drawing, selected);
    if (logged && drawing.fixPointLayersOfEdit()) {
        publishDrawingWith(nullptr, published.get());
    } else {
        // One lookup over the points serves the layer repair and the publication while neither adds points.
        const draw::FlatLookup<draw::DrawPoint> pointAt(drawing.points, drawing.pointIndex, drawing.nextId);
        const bool pointsKept = drawing.fixPointLayers(pointAt) == 0;
        publishDrawingWith(pointsKept ? &pointAt : nullptr, published.get());
    }
    drawing.editLog.stop();
    selectEntities(selected);
    editCounter.fetch_add(1);
    return changed;
}

draw::PointWeldIndex* VrShared::currentWeldIndex()
{
    if (!weldIndex_ || weldIndexGeneration_ != drawingGeneration || weldIndex_->worn(drawing)) {
        weldIndex_ = std::make_unique<draw::PointWeldIndex>(drawing, kDrawingWeldTolerance);
        weldIndexGeneration_ = drawingGeneration;
    }
    return weldIndex_.get();
}

void VrShared::followWeldIndex(const draw::DrawingDelta* change, std::uint64_t publishedGeneration)
{
    if (!weldIndex_) return;
    if (!change || weldIndexGeneration_ != publishedGeneration) {
        weldIndex_.reset();
        return;
    }
    weldIndex_->enter(drawing, change->pointsAt(), change->pointsAt() + change->pointsTo());
}

bool VrShared::absorbLineEdits()
{
    if (lineGeneration.load() == drawingGeneration) return false;
    const draw::Drawing& old = drawing;

    // What publication would make of the drawing now.
    std::vector<draw::Segment> segments;
    const std::size_t n = old.entities.size();
    std::vector<std::uint8_t> shown(n, 0);
    std::vector<std::size_t> first(n, 0), count(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!old.isEntityShown(old.entities[i])) continue;
        shown[i] = 1;
        first[i] = segments.size();
        old.tessellateEntity(old.entities[i], segments);
        count[i] = segments.size() - first[i];
    }
    std::unordered_map<SegmentKey, std::vector<std::size_t>, SegmentKeyHash> byKey;
    for (std::size_t s = 0; s < segments.size(); ++s) byKey[keyOf(segments[s].a, segments[s].b)].push_back(s);

    // Line records take segments in order.
    std::vector<std::int64_t> takenBy(segments.size(), -1);
    std::int64_t lastMatched = -1;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        auto it = byKey.find(keyOf(lines[r].a, lines[r].b));
        if (it == byKey.end()) continue;
        auto next = std::upper_bound(it->second.begin(), it->second.end(), lastMatched,
                                     [](std::int64_t v, std::size_t s) { return v < std::int64_t(s); });
        if (next == it->second.end()) continue;
        takenBy[*next] = std::int64_t(r);
        lastMatched = std::int64_t(*next);
    }

    // An entity is kept when consecutive line records took all its segments. One that is shown but gives no
    // segments (it cannot be drawn as it is) had no line records to lose and is carried over like a hidden one.
    std::unordered_map<std::size_t, std::size_t> keptAtRecord;
    std::vector<std::uint8_t> carry(n, 0), kept(n, 0);
    int curvesDegraded = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!shown[i] || count[i] == 0) {
            carry[i] = 1;
            continue;
        }
        const std::int64_t m = takenBy[first[i]];
        bool ok = m >= 0;
        for (std::size_t j = 1; ok && j < count[i]; ++j) ok = takenBy[first[i] + j] == m + std::int64_t(j);
        if (ok) {
            kept[i] = 1;
            keptAtRecord[std::size_t(m)] = i;
        } else if (old.entities[i].k != draw::KindLine) {
            ++curvesDegraded;
        }
    }

    draw::Drawing fresh;
    fresh.assignFieldsOf(old);
    fresh.objects = old.objects;
    fresh.defs = old.defs;
    fresh.rebuildIndex();

    WeldGrid grid;
    std::unordered_set<std::uint32_t> copied;
    auto copyPoint = [&](std::uint32_t id) {
        if (!copied.insert(id).second) return;
        if (const draw::DrawPoint* p = old.findPoint(id)) {
            fresh.addPointRecord(*p);
            grid.add(id, p->p);
        }
    };
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i] || carry[i])
            for (std::uint32_t id : old.entities[i].pts) copyPoint(id);
    for (const draw::DrawPoint& p : old.points)
        if (p.f & draw::kPointStandalone) copyPoint(p.id);
    for (std::size_t i = 0; i < n; ++i)
        if (carry[i]) fresh.addEntity(old.entities[i]);

    auto weldOrCreate = [&](const glm::dvec3& p, const LineRecord& rec, std::uint32_t avoid, bool enter) {
        std::uint32_t id = grid.nearest(p);
        if (id != 0 && id != avoid) return id;
        id = fresh.createPoint(p, rec.layer, rec.colour.data());
        if (id && enter) grid.add(id, p);
        return id;
    };
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const LineRecord& rec = lines[r];
        if (auto it = keptAtRecord.find(r); it != keptAtRecord.end()) {
            draw::Entity e = old.entities[it->second];
            std::memcpy(e.rgba.data(), rec.colour.data(), 4);
            draw::setFixedText(e.li, rec.layer);
            fresh.addEntity(e);
            r += count[it->second] - 1;
            continue;
        }
        const std::uint32_t a = weldOrCreate(rec.a, rec, 0, true);
        const glm::dvec3 d = rec.b - rec.a;
        const bool apart = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) > kWeldCell;
        const std::uint32_t b = weldOrCreate(rec.b, rec, a, apart);
        if (a && b) fresh.addLine(a, b, rec.layer, rec.colour.data());
    }
    if (curvesDegraded > 0) {
        std::fprintf(stderr, "[draw] %d curve(s) became straight lines after a direct change of the line list\n",
                     curvesDegraded);
        note("draw: %d curve(s) became straight lines after a direct line-list change", curvesDegraded);
    }
    fresh.rebuildIndex();
    fresh.fixPointLayers();
    drawing = std::move(fresh);
    publishDrawing();
    return true;
}

void VrShared::publishDrawing() { publishDrawingWith(nullptr); }

std::shared_ptr<const draw::Drawing> VrShared::publishedSnapshotLocked() const
{
    if (!lastSnapshot_ || lastSnapshotGeneration_ != drawingGeneration || lineGeneration.load() != drawingGeneration)
        return nullptr;
    return lastSnapshot_;
}

std::shared_ptr<const draw::DrawingDelta> VrShared::lastChangeSinceLocked(const draw::Drawing* from) const
{
    if (!from || from != lastChangeFrom_ || lineGeneration.load() != drawingGeneration) return nullptr;
    return lastChange_;
}

void VrShared::publishDrawingWith(const draw::FlatLookup<draw::DrawPoint>* knownPointAt, const draw::Drawing* previous,
                                  const draw::DrawingDelta* known, LineRecordRun* ahead, bool madeReady)
{
    // A drawing made ready took these fields as they still stand, and its synchronisation may have changed its
    // selected object since.
    if (!madeReady) {
        const std::uint32_t open = std::uint32_t(openObjectId.load());
        drawing.openObject = open;
        if (open != 0 && !drawing.findObject(open)) {
            drawing.openObject = 0;
            openObjectId.store(0);
        }
        drawing.selectedObject = std::uint32_t(selectedObjectId.load());
        drawing.hiddenIds = hiddenIds;
    }
    // A change from the last publication's drawing (known, or found here against it) that brings nothing
    // object-related into a drawing without objects leaves the synchronisation nothing to do: it is not asked to
    // walk every record.
    const bool withoutObjects = publishedWithoutObjects_ && drawing.objects.empty() && drawing.defs.empty();
    std::shared_ptr<const draw::DrawingDelta> foundBeforeSync;
    if (withoutObjects && !known && previous) {
        foundBeforeSync = std::make_shared<const draw::DrawingDelta>(
            draw::DrawingDelta::between(*previous, drawing, &drawing.editLog));
        if (foundBeforeSync->bringsObjects()) foundBeforeSync.reset();
    }
    const bool nothingToSync = withoutObjects && ((known && !known->bringsObjects()) || foundBeforeSync);
    // A drawing made elsewhere with its records ahead had its linked copies matched there.
    const bool syncedAhead = (known && ahead) || madeReady;
    // The synchronisation writes the stores directly.
    if (!nothingToSync && !syncedAhead) {
        drawing.editLog.pointsRewritten();
        drawing.editLog.entitiesRewritten();
    }
    const bool synced = nothingToSync || syncedAhead ? false
                        : knownPointAt ? drawing.syncLinkedCopies(*knownPointAt)
                                       : drawing.syncLinkedCopies();
    publishedWithoutObjects_ = nothingToSync || drawing.lastSyncFoundNoObjects();
    if (drawing.selectedObject != std::uint32_t(selectedObjectId.load()))
        selectedObjectId.store(std::int32_t(drawing.selectedObject));

    const float dashScale = std::max(ltScale.load(), 0.001f);
    // With no object open and none hidden every object is shown: the objects' parents are not walked, each
    // step a look-up through the object index.
    LineRecordEmitter emitter(drawing, dashScale, &segmentCache);
    notShownObjects.clear();
    if (!emitter.everyObjectShown())
        for (const draw::Object& o : drawing.objects)
            if (!drawing.isObjectShown(o.id)) notShownObjects.push_back(o.id);

    contextLines.clear();
    if (drawing.openObject != 0 && showContext) {
        std::vector<draw::Segment> ctx;
        for (const draw::Entity& e : drawing.entities)
            if (drawing.isShownOutsideOpenObject(e.ob)) drawing.tessellateEntity(e, ctx);
        for (const draw::Segment& s : ctx) {
            if (s.construction) continue;
            LineRecord rec;
            rec.a = s.a;
            rec.b = s.b;
            if (const draw::Entity* e = drawing.findEntity(s.entity)) {
                std::memcpy(rec.colour.data(), e->rgba.data(), 4);
                std::memcpy(rec.layer, e->li, sizeof rec.layer);
            } else {
                rec.colour = {0, 0, 0, 0};
            }
            rec.dashLength = 0.5f;
            contextLines.push_back(rec);
        }
    }

    // A walk over the whole store looks points up in a flat table (made here unless the caller's still holds);
    // a run of a few entities asks the drawing's own index rather than pay for a table over every point.
    const bool knownHolds = knownPointAt && !drawing.lastSyncMovedPoints();
    std::optional<draw::FlatLookup<draw::DrawPoint>> ownPointAt;
    if (knownHolds) emitter.pointAt = knownPointAt;

    // Only the changed run of entities is drawn again when the rest of the drawing is what the records were
    // made from: a line typed into a large drawing costs its own records, not a walk over every entity.
    // A known change (an undo's) is what the drawing moved by before the synchronisation: it holds only when
    // the synchronisation changed nothing more.
    lastChange_.reset();
    lastChangeFrom_ = nullptr;
    const auto linesMadeFrom = [&](std::size_t entities) {
        return lineStarts_.size() == entities + 1 && lineStarts_.back() == lines.size() &&
               lineEntityIds.size() == lines.size() && linesDashScale_ == dashScale &&
               !(drawing.openObject != 0 && showContext);
    };
    const draw::DrawingDelta* change = nullptr;
    if (known && !synced &&
        linesMadeFrom(drawing.entities.size() + known->entitiesFrom() - known->entitiesTo())) {
        change = known;
    } else if (previous && linesMadeFrom(previous->entities.size())) {
        lastChange_ = foundBeforeSync ? foundBeforeSync
                                      : std::make_shared<const draw::DrawingDelta>(
                                            draw::DrawingDelta::between(*previous, drawing, &drawing.editLog));
        lastChangeFrom_ = previous;
        change = lastChange_.get();
    }
    lastLineRun = LineRun{};
    if (change && change->keepsOtherEntities()) {
        const std::size_t at = change->entitiesAt(), gone = change->entitiesFrom(), come = change->entitiesTo();
        const std::size_t first = lineStarts_[at], end = lineStarts_[at + gone];
        const std::size_t pointsAt = change->pointsAt();
        // The run once its line records `first` to `end` became those up to `comeEnd`.
        const auto runTo = [&](std::size_t comeEnd) {
            return LineRun{lineGeneration.load(),
                           std::uint32_t(first),
                           std::uint32_t(end),
                           std::uint32_t(comeEnd),
                           std::uint32_t(at),
                           std::uint32_t(at + gone),
                           std::uint32_t(at + come),
                           std::uint32_t(pointsAt),
                           std::uint32_t(pointsAt + change->pointsFrom()),
                           std::uint32_t(pointsAt + change->pointsTo())};
        };
        // Every entity's records made ahead from this very drawing: taken whole, where putting a large run in
        // among the others would move them all.
        if (ahead && change == known && ahead->at == 0 && ahead->count == drawing.entities.size() &&
            ahead->dashScale == dashScale) {
            lines = std::move(ahead->lines);
            lineEntityIds = std::move(ahead->entityIds);
            lineStarts_ = std::move(ahead->starts);
            lineStarts_.push_back(std::uint32_t(lines.size()));
            lastLineRun = runTo(lineStarts_[at + come]);
        } else {
            std::vector<LineRecord> runLines;
            std::vector<std::uint32_t> runIds, runStarts;
            if (ahead && ahead->at == at && ahead->count == come && ahead->dashScale == dashScale && change == known) {
                // Made ahead from this very drawing: taken as they are.
                runLines = std::move(ahead->lines);
                runIds = std::move(ahead->entityIds);
                runStarts = std::move(ahead->starts);
                for (std::uint32_t& start : runStarts) start += std::uint32_t(first);
            } else {
                emitter.emit(at, at + come, runLines, runIds, runStarts, first);
            }
            const std::ptrdiff_t moved = std::ptrdiff_t(runLines.size()) - std::ptrdiff_t(end - first);
            if (first == end && end == lines.size()) {
                // Records added behind the others (an append): into the run's own room when it has some for all.
                draw::appendTaking(lines, runLines);
                draw::appendTaking(lineEntityIds, runIds);
            } else {
                // A list that grows past its storage takes room to grow by half more (untouched, it costs no memory):
                // filled to its capacity, the next line typed would copy every record.
                if (const std::size_t grown = std::size_t(std::ptrdiff_t(lines.size()) + moved); grown > lines.capacity()) {
                    lines.reserve(grown + grown / 2);
                    lineEntityIds.reserve(grown + grown / 2);
                }
                lines.erase(lines.begin() + std::ptrdiff_t(first), lines.begin() + std::ptrdiff_t(end));
                lines.insert(lines.begin() + std::ptrdiff_t(first), runLines.begin(), runLines.end());
                lineEntityIds.erase(lineEntityIds.begin() + std::ptrdiff_t(first), lineEntityIds.begin() + std::ptrdiff_t(end));
                lineEntityIds.insert(lineEntityIds.begin() + std::ptrdiff_t(first), runIds.begin(), runIds.end());
            }
            lineStarts_.erase(lineStarts_.begin() + std::ptrdiff_t(at), lineStarts_.begin() + std::ptrdiff_t(at + gone));
            lineStarts_.insert(lineStarts_.begin() + std::ptrdiff_t(at), runStarts.begin(), runStarts.end());
            if (moved != 0)
                for (std::size_t i = at + come; i < lineStarts_.size(); ++i)
                    lineStarts_[i] = std::uint32_t(std::ptrdiff_t(lineStarts_[i]) + moved);
            // The run's records counted before they were taken in (taking them leaves runLines empty).
            lastLineRun = runTo(std::size_t(std::ptrdiff_t(end) + moved));
        }
    } else {
        // The records' storage is kept from the last publication; at least a record per entity, so a drawing
        // that grew by many entities reserves once.
        if (ahead && (madeReady || (known && !synced)) && ahead->at == 0 && ahead->count == drawing.entities.size() &&
            ahead->dashScale == dashScale) {
            // Every record made ahead from this very drawing (the records had not been made before, or it
            // replaces the drawing whole).
            lines = std::move(ahead->lines);
            lineEntityIds = std::move(ahead->entityIds);
            lineStarts_ = std::move(ahead->starts);
        } else {
            const std::size_t before = lines.size();
            lines.clear();
            lineEntityIds.clear();
            lineStarts_.clear();
            lines.reserve(std::max(before, drawing.entities.size()));
            lineEntityIds.reserve(std::max(before, drawing.entities.size()));
            lineStarts_.reserve(drawing.entities.size() + 1);
            if (!knownHolds) {
                ownPointAt.emplace(drawing.points, drawing.pointIndex, drawing.nextId);
                emitter.pointAt = &*ownPointAt;
            }
            emitter.emit(0, drawing.entities.size(), lines, lineEntityIds, lineStarts_, 0);
        }
        lineStarts_.push_back(std::uint32_t(lines.size()));
        if (2 * emitter.served() + 64 < segmentCache.size()) {
            for (auto it = segmentCache.begin(); it != segmentCache.end();) {
                const draw::Entity* e = drawing.findEntity(it->first);
                if (!e || e->k == draw::KindLine || e->k == draw::KindPolyline)
                    it = segmentCache.erase(it);
                else
                    ++it;
            }
        }
    }
    linesDashScale_ = dashScale;
    recentLineRuns[lineGeneration.load() % recentLineRuns.size()] = lastLineRun;
    const std::uint64_t publishedGeneration = drawingGeneration;
    drawingGeneration = lineGeneration.fetch_add(1) + 1;
    followWeldIndex(change, publishedGeneration);
    if (weldIndex_) weldIndexGeneration_ = drawingGeneration;
}

std::vector<std::uint32_t> VrShared::selectedEntityIds() const
{
    std::vector<std::uint32_t> out;
    std::unordered_set<std::uint32_t> seen;
    for (std::int32_t i : selectedLines) {
        if (i < 0 || std::size_t(i) >= lines.size() || std::size_t(i) >= lineEntityIds.size()) continue;
        const std::uint32_t id = lineEntityIds[std::size_t(i)];
        if (seen.insert(id).second) out.push_back(id);
    }
    return out;
}

void VrShared::selectEntities(const std::vector<std::uint32_t>& entityIds)
{
    selectedLines.clear();
    if (entityIds.empty()) return;  // nothing to find among the line records
    const std::unordered_set<std::uint32_t> want(entityIds.begin(), entityIds.end());
    for (std::size_t i = 0; i < lineEntityIds.size(); ++i)
        if (want.count(lineEntityIds[i])) selectedLines.push_back(std::int32_t(i));
}

void VrShared::setObjectLocked(std::uint32_t objectId, bool lockedNow, bool* changed)
{
    bool found = false;
    runTransaction([&](draw::Drawing& d, const std::vector<std::uint32_t>&) {
        draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        if (lockedNow)
            o->f &= std::uint8_t(~draw::kObjectLocked);
        else
            o->f |= draw::kObjectLocked;
        found = true;
        return true;
    });
    if (changed) *changed = found;
}

}  // namespace zelt
