/*
 * Ties faces to points in two stages: the constructor copies ids, places and objects out of the
 * drawing, and link() then works from that copy alone, so only the first stage needs the drawing
 * guarded. For each face, link() drops what the drawing no longer has, finds missing ids by
 * position, takes the object from the points and last moves the corners. publishLinkedFaces does
 * this to a list not yet shared, then swaps it in and marks it as synced.
 */
#include "scene/face_link.h"

#include "scene/drawing.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"

#include <mutex>

namespace zelt {

bool facesWantCornerSearch(const std::vector<Face>& faces)
{
    for (const Face& f : faces)
        if (f.cornerPointIds.size() != f.vertices.size()) return true;
    return false;
}

FacePointIndex::FacePointIndex(const draw::Drawing& drawing, bool cornerSearch) : cornerSearch_(cornerSearch)
{
    known_.reserve(drawing.points.size());
    // The table is used only while ids are dense enough: 1000 points allow a counter up to 73536.
    // Past that it stays empty and ids go to the hash map, so a few points with huge ids do not
    // cost a huge table.
    if (drawing.nextId <= 8 * drawing.points.size() + 65536) slotById_.assign(drawing.nextId, kNoSlot);
    for (const draw::DrawPoint& p : drawing.points) {
        std::uint32_t& slot =
            p.id < slotById_.size() ? slotById_[p.id] : slotOfOtherId_.try_emplace(p.id, kNoSlot).first->second;
        // Records may share an id: the first gives the place, and the first with a non-zero object
        // gives the object. Objects 0, 9, 3 in that order leave 9.
        if (slot == kNoSlot) {
            slot = std::uint32_t(known_.size());
            known_.push_back({p.p, p.ob});
        } else if (known_[slot].ob == 0) {
            known_[slot].ob = p.ob;
        }
        if (cornerSearch) {
            placeOfRecord_.push_back(p.p);
            idOfRecord_.push_back(p.id);
        }
    }
    objectIds_.reserve(drawing.objects.size());
    for (const draw::Object& o : drawing.objects) objectIds_.set(o.id, 0);
}

// Made outside the drawing's lock, from the copied places.
void FacePointIndex::groupPlaces()
{
    // Each spot keeps its last point, and its last point per object: a corner then measures each spot once, and
    // picks what a walk over every point would (the nearest within 1 mm, the last seen on a tie, cells in order;
    // a point of the face's own object before any other). A point's place in the drawing's order ranks it within
    // its cell.
    grid_.emplace(placeOfRecord_);
    placeOfRecord_ = {};
    spots_.resize(grid_->spotCount());
    for (std::uint32_t at = 0; at < idOfRecord_.size(); ++at) {
        const std::uint32_t id = idOfRecord_[at], s = grid_->spotOf(at), ob = knownPoint(id)->ob;
        Spot& spot = spots_[s];
        spot.lastAt = at;
        spot.lastId = id;
        if (ob == 0) continue;
        if (spot.ob == 0 || spot.ob == ob) {
            spot.ob = ob;
            spot.own = {at, id};
            continue;
        }
        // A second object makes the spot mixed, and the first one's entry must reach the map
        // before the mark replaces its id. Objects 5, 8, 5 at records 0, 1, 2 of spot 3 end as (3,
        // 5) at record 2 and (3, 8) at record 1.
        if (spot.ob != kMixed) {
            ownLast_[std::uint64_t(s) << 32 | spot.ob] = spot.own;
            spot.ob = kMixed;
        }
        ownLast_[std::uint64_t(s) << 32 | ob] = {at, id};
    }
    idOfRecord_ = {};
}

const FacePointIndex::KnownPoint* FacePointIndex::knownPoint(std::uint32_t id) const
{
    if (id < slotById_.size()) return slotById_[id] == kNoSlot ? nullptr : &known_[slotById_[id]];
    const auto it = slotOfOtherId_.find(id);
    return it == slotOfOtherId_.end() ? nullptr : &known_[it->second];
}

std::uint32_t FacePointIndex::objectOfPoint(std::uint32_t id) const
{
    const KnownPoint* k = knownPoint(id);
    return k ? k->ob : 0u;
}

const FacePointIndex::OwnLast* FacePointIndex::ownLastOf(std::uint32_t s, std::uint32_t object) const
{
    // The test against kMixed keeps an object id of that same value from taking a mixed spot's
    // leftover `own`.
    if (spots_[s].ob == object && object != kMixed) return &spots_[s].own;
    if (spots_[s].ob != kMixed) return nullptr;
    const auto it = ownLast_.find(std::uint64_t(s) << 32 | object);
    return it == ownLast_.end() ? nullptr : &it->second;
}

// Returns 0 when nothing is within reach. A point of the face's own object wins even when farther:
// one at 0.8 mm beats another object's at 0.1 mm.
std::uint32_t FacePointIndex::nearestPoint(const glm::dvec3& v, std::uint32_t object,
                                           std::uint64_t& distanceTests) const
{
    std::uint32_t best = 0, bestOwn = 0;
    double bestD = 1e-6, bestOwnD = 1e-6;
    std::uint64_t bestRank = 0, bestOwnRank = 0;
    bool any = false, anyOwn = false;
    const auto take = [](double d2, std::uint64_t rank, double& bD, std::uint64_t& bRank, bool& bAny) {
        // A first candidate at exactly the limit passes through !bAny. Later ties go to the higher
        // rank, which holds the cell order in its high half and the record's index in its low
        // half.
        if (!(d2 < bD || (d2 == bD && (!bAny || rank > bRank)))) return false;
        bD = d2;
        bRank = rank;
        bAny = true;
        return true;
    };
    grid_->forSpotsNear(v, [&](std::uint64_t cellOrder, std::uint32_t s) {
        ++distanceTests;
        const glm::dvec3 d = grid_->place(s) - v;
        const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (take(d2, cellOrder << 32 | spots_[s].lastAt, bestD, bestRank, any)) best = spots_[s].lastId;
        if (object == 0 || !(d2 <= bestOwnD)) return;
        const OwnLast* own = ownLastOf(s, object);
        if (own && take(d2, cellOrder << 32 | own->lastAt, bestOwnD, bestOwnRank, anyOwn)) bestOwn = own->lastId;
    });
    return bestOwn ? bestOwn : best;
}

bool FacePointIndex::link(std::vector<Face>& faces, std::uint64_t& distanceTests)
{
    if (cornerSearch_ && !grid_) groupPlaces();
    bool changed = false;
    std::uint32_t lastObject = 0;
    bool lastObjectKnown = false;
    for (Face& f : faces) {
        // A mesh's faces follow each other: one look-up per run of one object's faces.
        if (f.objectId != lastObject) lastObject = f.objectId, lastObjectKnown = objectIds_.contains(f.objectId);
        if (f.objectId != 0 && !lastObjectKnown) {
            f.objectId = 0;
            changed = true;
        }
        if (!f.cornerPointIds.empty() && f.cornerPointIds.size() == f.vertices.size())
            for (std::uint32_t id : f.cornerPointIds)
                if (!knownPoint(id)) {
                    // The loop runs over the list just emptied, so it must stop here.
                    f.cornerPointIds.clear();
                    break;
                }
        if (f.cornerPointIds.size() != f.vertices.size()) {
            if (!cornerSearch_ || f.vertices.empty()) continue;
            // A face owned by an object takes that object's points wherever one lies within reach: another
            // object's point on the same spot (a modifier result over its hidden source) is not its corner.
            draw::PointIds found;
            // All corners or none: if one of four has no point within reach, the ids found are
            // dropped and the face is skipped. Ids found do not by themselves count as a change.
            for (const glm::dvec3& v : f.vertices) {
                const std::uint32_t best = nearestPoint(v, f.objectId, distanceTests);
                if (!best) break;
                found.push_back(best);
            }
            if (found.size() != f.vertices.size()) continue;
            f.cornerPointIds = std::move(found);
        }
        if (f.cornerPointIds.empty()) continue;
        // Points of objects 9, 9, 9 give the face object 9, while 9, 9, 4 or 9, 9, 0 give it none.
        // An object the face still has is kept.
        std::uint32_t common = 0;
        bool same = true;
        for (std::size_t i = 0; i < f.cornerPointIds.size(); ++i) {
            const std::uint32_t ob = objectOfPoint(f.cornerPointIds[i]);
            if (i == 0)
                common = ob;
            else if (ob != common)
                same = false;
        }
        if (same && common != 0 && f.objectId == 0) {
            f.objectId = common;
            changed = true;
        }
        bool moved = false;
        for (std::size_t i = 0; i < f.vertices.size(); ++i) {
            // Not null: the face's ids were either checked above or just found in this same index.
            const glm::dvec3& p = knownPoint(f.cornerPointIds[i])->p;
            if (f.vertices[i] != p) {
                f.vertices[i] = p;
                moved = true;
            }
        }
        if (moved) {
            f.normal = newellNormal(f.vertices);
            changed = true;
        }
    }
    return changed;
}

void publishLinkedFaces(VrShared& scene, std::vector<Face> read, std::optional<FacePointIndex> index,
                        std::uint64_t generation)
{
    std::uint64_t drawingGen = generation;
    if (!index) {
        std::lock_guard lock(scene.stateMutex);
        // Read under the same lock as the copy, so the number belongs to exactly the drawing the
        // faces are linked to.
        drawingGen = scene.drawingGeneration;
        index.emplace(scene.drawing, facesWantCornerSearch(read));
    }
    std::uint64_t distanceTests = 0;
    index->link(read, distanceTests);
    // Let go before the lock is taken, so that nobody waiting for the faces waits for this too.
    index.reset();
    std::lock_guard lock(scene.facesMutex);
    std::swap(scene.faces, read);  // the faces replaced are freed once the lock is let go
    scene.facesRevision.fetch_add(1);
    scene.faceSyncDrawingGeneration = std::int64_t(drawingGen);
    scene.faceSyncFacesRevision = std::int64_t(scene.facesRevision.load());
}

}  // namespace zelt
