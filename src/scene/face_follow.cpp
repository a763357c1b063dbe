#include "scene/id_index.h"
#include "scene/place_grid.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace zelt {

bool VrShared::followPointMoves(const std::vector<glm::dvec3>& from, const std::vector<glm::dvec3>& to,
                                std::vector<Face>* before)
{
    if (from.size() != to.size()) return false;
    // A face tied to drawing points follows its points by id; only a face without them is matched by position
    // (the first moved point within 1 mm, found through a grid of 1 mm cells).
    std::unordered_map<std::uint32_t, glm::dvec3> corner;
    {
        std::lock_guard lock(facesMutex);
        for (const Face& f : faces)
            if (!f.cornerPointIds.empty() && f.cornerPointIds.size() == f.vertices.size())
                for (std::uint32_t id : f.cornerPointIds) corner.emplace(id, glm::dvec3(0.0));
    }
    if (!corner.empty()) {
        std::lock_guard lock(stateMutex);
        for (auto it = corner.begin(); it != corner.end();) {
            if (const draw::DrawPoint* p = drawing.findPoint(it->first)) {
                it->second = p->p;
                ++it;
            } else {
                it = corner.erase(it);
            }
        }
    }
    // A stack of coincident moved points is one spot, standing for the first of them. Made when a face without
    // corner points first asks.
    std::optional<PlaceGrid> grid;
    std::vector<std::size_t> firstOfSpot;
    auto movedTo = [&](const glm::dvec3& v, glm::dvec3& out) {
        if (!grid) {
            grid.emplace(from);
            firstOfSpot.assign(grid->spotCount(), from.size());
            for (std::size_t k = 0; k < from.size(); ++k) {
                std::size_t& first = firstOfSpot[grid->spotOf(k)];
                if (first == from.size()) first = k;
            }
        }
        std::size_t best = from.size();
        grid->forSpotsNear(v, [&](std::uint32_t, std::uint32_t s) {
            ++faceRelinkDistanceTests;
            const glm::dvec3 d = v - grid->place(s);
            if (firstOfSpot[s] < best && d.x * d.x + d.y * d.y + d.z * d.z <= 1e-6) best = firstOfSpot[s];
        });
        if (best == from.size()) return false;
        out = to[best];
        return true;
    };
    bool moved = false;
    {
        std::lock_guard lock(facesMutex);
        if (before) *before = faces;
        for (Face& f : faces) {
            bool changed = false;
            const bool tied = !f.cornerPointIds.empty() && f.cornerPointIds.size() == f.vertices.size() &&
                              std::all_of(f.cornerPointIds.begin(), f.cornerPointIds.end(),
                                          [&](std::uint32_t id) { return corner.count(id) != 0; });
            for (std::size_t i = 0; i < f.vertices.size(); ++i) {
                glm::dvec3 next;
                if (tied) next = corner[f.cornerPointIds[i]];
                else if (!movedTo(f.vertices[i], next)) continue;
                if (next != f.vertices[i]) {
                    f.vertices[i] = next;
                    changed = true;
                }
            }
            if (changed) {
                f.normal = newellNormal(f.vertices);
                moved = true;
            }
        }
        if (moved) facesRevision.fetch_add(1);
    }
    if (!from.empty() && surfacesFollowMoves && surfacesFollowMoves(from, to)) moved = true;
    return moved;
}

void VrShared::syncFacesToPoints()
{
    const std::uint64_t facesRev = facesRevision.load();
    std::uint64_t drawingGen;
    {
        std::lock_guard lock(stateMutex);
        drawingGen = drawingGeneration;
    }
    if (std::int64_t(drawingGen) == faceSyncDrawingGeneration && std::int64_t(facesRev) == faceSyncFacesRevision)
        return;

    bool relink = false;
    {
        std::lock_guard lock(facesMutex);
        // No face, nothing to follow: the walk over every point below would find nothing to do.
        if (faces.empty()) {
            faceSyncDrawingGeneration = std::int64_t(drawingGen);
            faceSyncFacesRevision = std::int64_t(facesRev);
            return;
        }
        for (const Face& f : faces)
            if (f.cornerPointIds.size() != f.vertices.size()) relink = true;
    }
    // Each point id's position (from its first record) and object (from its first record in one), copied under
    // the lock. Ids below the drawing's counter find theirs in a table by id: a drawing of a million points then
    // costs two walks, not a million hash nodes.
    struct KnownPoint {
        glm::dvec3 p;
        std::uint32_t ob = 0;
    };
    constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    std::vector<KnownPoint> known;
    std::vector<std::uint32_t> slotById;
    std::unordered_map<std::uint32_t, std::uint32_t> slotOfOtherId;
    std::vector<glm::dvec3> placeOfRecord;  // each point record's place and id, in the drawing's order
    std::vector<std::uint32_t> idOfRecord;
    draw::IdIndex objectIds;  // a set: a flat table, no node per object
    {
        std::lock_guard lock(stateMutex);
        known.reserve(drawing.points.size());
        if (drawing.nextId <= 8 * drawing.points.size() + 65536) slotById.assign(drawing.nextId, kNoSlot);
        for (const draw::DrawPoint& p : drawing.points) {
            std::uint32_t& slot =
                p.id < slotById.size() ? slotById[p.id] : slotOfOtherId.try_emplace(p.id, kNoSlot).first->second;
            if (slot == kNoSlot) {
                slot = std::uint32_t(known.size());
                known.push_back({p.p, p.ob});
            } else if (known[slot].ob == 0) {
                known[slot].ob = p.ob;
            }
            if (relink) {
                placeOfRecord.push_back(p.p);
                idOfRecord.push_back(p.id);
            }
        }
        objectIds.reserve(drawing.objects.size());
        for (const draw::Object& o : drawing.objects) objectIds.set(o.id, 0);
    }
    const auto knownPoint = [&](std::uint32_t id) -> const KnownPoint* {
        if (id < slotById.size()) return slotById[id] == kNoSlot ? nullptr : &known[slotById[id]];
        const auto it = slotOfOtherId.find(id);
        return it == slotOfOtherId.end() ? nullptr : &known[it->second];
    };
    const auto objectOfPoint = [&](std::uint32_t id) {
        const KnownPoint* k = knownPoint(id);
        return k ? k->ob : 0u;
    };

    // The points grouped by exact position (a stack of coincident copies is one spot), each spot with its last
    // point, and its last point per object: a corner then measures each spot once, and picks what a walk over
    // every point would (the nearest within 1 mm, the last seen on a tie, cells in order; a point of the face's
    // own object before any other). A point's place in the drawing's order ranks it within its cell.
    struct OwnLast {
        std::uint32_t lastAt = 0, lastId = 0;
    };
    constexpr std::uint32_t kMixed = 0xFFFFFFFFu;
    struct Spot {
        std::uint32_t lastAt = 0, lastId = 0;
        std::uint32_t ob = 0;  // the one object of its points, 0 none yet, kMixed when several (then in ownLast)
        OwnLast own;           // the last point of that one object
    };
    std::optional<PlaceGrid> grid;
    std::vector<Spot> spots;
    std::unordered_map<std::uint64_t, OwnLast> ownLast;  // (spot, object) -> its last point, spots of several
    if (relink) {
        grid.emplace(placeOfRecord);
        placeOfRecord = {};
        spots.resize(grid->spotCount());
        for (std::uint32_t at = 0; at < idOfRecord.size(); ++at) {
            const std::uint32_t id = idOfRecord[at], s = grid->spotOf(at), ob = knownPoint(id)->ob;
            Spot& spot = spots[s];
            spot.lastAt = at;
            spot.lastId = id;
            if (ob == 0) continue;
            if (spot.ob == 0 || spot.ob == ob) {
                spot.ob = ob;
                spot.own = {at, id};
                continue;
            }
            if (spot.ob != kMixed) {
                ownLast[std::uint64_t(s) << 32 | spot.ob] = spot.own;
                spot.ob = kMixed;
            }
            ownLast[std::uint64_t(s) << 32 | ob] = {at, id};
        }
        idOfRecord = {};
    }
    const auto ownLastOf = [&](std::uint32_t s, std::uint32_t object) -> const OwnLast* {
        if (spots[s].ob == object && object != kMixed) return &spots[s].own;
        if (spots[s].ob != kMixed) return nullptr;
        const auto it = ownLast.find(std::uint64_t(s) << 32 | object);
        return it == ownLast.end() ? nullptr : &it->second;
    };
    const auto nearestPoint = [&](const glm::dvec3& v, std::uint32_t object) -> std::uint32_t {
        std::uint32_t best = 0, bestOwn = 0;
        double bestD = 1e-6, bestOwnD = 1e-6;
        std::uint64_t bestRank = 0, bestOwnRank = 0;
        bool any = false, anyOwn = false;
        const auto take = [](double d2, std::uint64_t rank, double& bD, std::uint64_t& bRank, bool& bAny) {
            if (!(d2 < bD || (d2 == bD && (!bAny || rank > bRank)))) return false;
            bD = d2;
            bRank = rank;
            bAny = true;
            return true;
        };
        grid->forSpotsNear(v, [&](std::uint64_t cellOrder, std::uint32_t s) {
            ++faceRelinkDistanceTests;
            const glm::dvec3 d = grid->place(s) - v;
            const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (take(d2, cellOrder << 32 | spots[s].lastAt, bestD, bestRank, any)) best = spots[s].lastId;
            if (object == 0 || !(d2 <= bestOwnD)) return;
            const OwnLast* own = ownLastOf(s, object);
            if (own && take(d2, cellOrder << 32 | own->lastAt, bestOwnD, bestOwnRank, anyOwn)) bestOwn = own->lastId;
        });
        return bestOwn ? bestOwn : best;
    };

    bool changed = false;
    {
        std::lock_guard lock(facesMutex);
        std::uint32_t lastObject = 0;
        bool lastObjectKnown = false;
        for (Face& f : faces) {
            // A mesh's faces follow each other: one look-up per run of one object's faces.
            if (f.objectId != lastObject) lastObject = f.objectId, lastObjectKnown = objectIds.contains(f.objectId);
            if (f.objectId != 0 && !lastObjectKnown) {
                f.objectId = 0;
                changed = true;
            }
            if (!f.cornerPointIds.empty() && f.cornerPointIds.size() == f.vertices.size())
                for (std::uint32_t id : f.cornerPointIds)
                    if (!knownPoint(id)) {
                        f.cornerPointIds.clear();
                        break;
                    }
            if (f.cornerPointIds.size() != f.vertices.size()) {
                if (!relink || f.vertices.empty()) continue;
                // A face owned by an object takes that object's points wherever one lies within reach: another
                // object's point on the same spot (a modifier result over its hidden source) is not its corner.
                draw::PointIds found;
                for (const glm::dvec3& v : f.vertices) {
                    const std::uint32_t best = nearestPoint(v, f.objectId);
                    if (!best) break;
                    found.push_back(best);
                }
                if (found.size() != f.vertices.size()) continue;
                f.cornerPointIds = std::move(found);
            }
            if (f.cornerPointIds.empty()) continue;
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
    }
    if (changed) facesRevision.fetch_add(1);
    faceSyncDrawingGeneration = std::int64_t(drawingGen);
    faceSyncFacesRevision = std::int64_t(facesRevision.load());
}

}  // namespace zelt
