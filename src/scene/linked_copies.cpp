// Keeping linked copies equal: structural repairs after every edit and copying a changed copy to the others.
#include <utility>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "core/checksum.h"
#include "core/grouped_runs.h"
#include "core/parallel.h"
#include "scene/drawing.h"
#include "scene/object_frame.h"
#include "scene/object_members.h"
#include "scene/placement_delta.h"

namespace zelt::draw {

namespace {

// A running 64-bit digest: every step is a bijection of the state, so inputs that differ in one word always
// give different digests; keys are never 0 (0 means "none" in the memo).
class Digest {
public:
    template <class Integer>
    void add(Integer i)
    {
        static_assert(std::is_integral_v<Integer>);
        const std::uint64_t v = static_cast<std::uint64_t>(i);
        h_ ^= v;
        h_ *= 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 31;
    }
    void add(double v) = delete;
    void addReal(double v)
    {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        add(b);
    }
    void addReal(const glm::dvec3& v)
    {
        addReal(v.x);
        addReal(v.y);
        addReal(v.z);
    }
    std::uint64_t value() const { return h_; }
    std::uint64_t key() const { return h_ | 1; }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

std::uint64_t floatBits(float v)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// What the frame of an object is made of.
void addPlacement(Digest& d, const Object& o)
{
    d.addReal(o.pv);
    d.addReal(o.rt);
    d.addReal(o.sc);
}

bool samePlacement(const ObjectPlacement& a, const Object& b)
{
    return std::memcmp(&a.pivot, &b.pv, sizeof a.pivot) == 0 &&
           std::memcmp(&a.rotation, &b.rt, sizeof a.rotation) == 0 && std::memcmp(&a.scale, &b.sc, sizeof a.scale) == 0;
}

// Two digests of separate words joined into one (two chains run side by side: a record digest costs the
// latency of the longer chain, not of all its words).
std::uint64_t joined(const Digest& a, const Digest& b)
{
    Digest h;
    h.add(a.value());
    h.add(b.value());
    return h.value();
}

// One member point: id, position, local position, flags and key.
std::uint64_t pointRecordDigest(const DrawPoint& p)
{
    Digest a, b;
    a.add(p.id);
    b.add(static_cast<std::uint64_t>(p.f) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.ky)) << 8);
    a.addReal(p.p);
    b.addReal(p.lc);
    return joined(a, b);
}

// The point ids an entity uses.
std::uint64_t pointIdsDigest(const Entity& e)
{
    Digest h;
    h.add(e.pts.size());
    for (std::uint32_t id : e.pts) h.add(id);
    return h.value();
}

// The keys of the points an entity uses, looked up.
std::uint64_t pointKeysDigest(const Entity& e, const FlatLookup<DrawPoint>& pointAt)
{
    Digest h;
    h.add(0x4B);
    h.add(e.pts.size());
    for (std::uint32_t id : e.pts) {
        const DrawPoint* p = pointAt.find(id);
        h.add(p ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(p->ky)) : 0x100000000ull);
    }
    return h.value();
}

// One member entity: every field the signature reads, and (as a digest) what decides the keys of its points.
std::uint64_t entityRecordDigest(const Entity& e, std::uint64_t pointsDigest)
{
    Digest h, g;
    h.add(static_cast<std::uint64_t>(e.k) | static_cast<std::uint64_t>(e.f) << 8 |
          static_cast<std::uint64_t>(e.ds) << 16 | static_cast<std::uint64_t>(e.fl) << 24 |
          static_cast<std::uint64_t>(e.hp) << 32 | static_cast<std::uint64_t>(e.jt) << 40);
    g.add(floatBits(e.dl) | floatBits(e.hs) << 32);
    h.add(floatBits(e.ha) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.ky)) << 32);
    g.add(pointsDigest);
    if (e.k == KindCircle) {
        h.addReal(e.r);
        h.addReal(e.n);
    }
    if (e.k >= KindEllipse && e.k <= KindLeader) {
        h.addReal(e.n);
        h.addReal(e.ta);
        h.addReal(e.th);
        h.addReal(e.bw);
        h.addReal(e.ra);
        h.addReal(e.a0);
        h.addReal(e.a1);
        h.add(e.tx.size());
        h.add(fnv1a64(e.tx.data(), e.tx.size()));
    }
    return joined(h, g);
}

// The members' record digests in store order.
std::uint64_t combine(MemberSpan members, const std::vector<std::uint64_t>& recordDigests)
{
    Digest h;
    h.add(members.size());
    for (std::uint32_t i : members) h.add(recordDigests[i]);
    return h.value();
}

// What the synchronisation knows of a copy's source A and target B: their direct members (store positions,
// in store order) and the store sizes they were taken at. `recordsMoved` is set when the copy removed records,
// which moves positions.
struct KnownMembers {
    std::vector<std::uint32_t> aEntities, aPoints, bEntities, bPoints;
    std::size_t entityCount = 0, pointCount = 0;
    bool* recordsMoved = nullptr;
};

void copyContents(Drawing& d, std::uint32_t aId, std::uint32_t bId, std::unordered_set<std::uint32_t>& newObjects,
                  const KnownMembers* known);

}  // namespace

bool Drawing::syncLinkedCopies() { return syncLinkedCopies(true, nullptr); }

bool Drawing::syncLinkedCopies(const FlatLookup<DrawPoint>& pointAt) { return syncLinkedCopies(true, &pointAt); }

bool Drawing::syncLinkedCopiesFromScratch() { return syncLinkedCopies(false, nullptr); }

bool Drawing::syncLinkedCopies(bool reuse, const FlatLookup<DrawPoint>* knownPointAt)
{
    if (!reuse) linkedCopyMemo_.byObject.clear();
    // Every path below that adds or removes points (copies in phases 3 and 7) says so; the rest only writes
    // fields.
    const std::size_t pointsAtStart = points.size();
    const SignatureAhead ahead = std::exchange(signatureAhead_, SignatureAhead{});  // for this call only
    lastSyncMovedPoints_ = false;
    lastSyncFoundNoObjects_ = false;
    // 1. nothing object-related at all
    auto anyMember = [&] {
        return std::any_of(entities.begin(), entities.end(), [](const Entity& e) { return e.ob != 0; }) ||
               std::any_of(points.begin(), points.end(), [](const DrawPoint& p) { return p.ob != 0; });
    };
    if (objects.empty() && !anyMember()) {
        defs.clear();
        linkedCopyMemo_.byObject.clear();
        lastSyncFoundNoObjects_ = true;
        return false;
    }
    bool changed = false;

    // 2. references (members of one object mostly follow each other: one lookup per run). The same pass
    // over the entities counts the owners of each point for phase 3, notes the objects entities use for
    // phase 4 and the object of every record for the member table, and digests each entity's point ids;
    // none of it reads anything the rest of this phase changes.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> owner(points.size(), kNone);  // per point: the object of its first user
    std::vector<char> mixed(points.size(), 0);               // and whether its users differ
    std::vector<std::uint32_t> entitySlot(entities.size(), kNone), pointSlot(points.size(), kNone);
    // Digests of every record as phase 2 leaves it (the entity's with its point ids), for the object digests.
    std::vector<std::uint64_t> entityDigests(entities.size(), 0), pointDigests(points.size(), 0);
    std::optional<FlatLookup<DrawPoint>> ownPointAt;
    if (!knownPointAt) ownPointAt.emplace(points, pointIndex, nextId);
    const FlatLookup<DrawPoint>& pointAtFirst = knownPointAt ? *knownPointAt : *ownPointAt;
    // Objects are looked up for runs of the entities and the points: the table pays for itself at as many ids.
    const std::size_t objectLookups = entities.size() + points.size();
    const FlatLookup<Object> objectAtFirst(objects, objectIndex, nextId, objectLookups);
    // Both walks run on several threads for a large drawing: they wait on memory (large records, point lists
    // on the heap), and each writes only its own records. An owner is entered by compare-and-swap; which
    // user's object lands first does not matter, as it is read only when all users agree.
    struct PositionOf {
        const FlatLookup<Object>* objectAt;
        std::uint32_t last = 0, lastPos = kNone;
        std::uint32_t operator()(std::uint32_t ob)
        {
            if (ob != last) last = ob, lastPos = objectAt->position(ob);
            return lastPos;
        }
    };
    // Threads only where each gets a large share (starting threads on a busy machine costs more than a walk
    // over a drawing of some hundred thousand records saves).
    auto walkThreads = [](std::size_t n) { return parallelWorkerCount(n); };
    parallelFor(entities.size(), walkThreads(entities.size()),
                [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        PositionOf positionOf{&objectAtFirst};
        for (std::uint64_t ei = begin; ei < end; ++ei) {
            if (ei + 8 < end && !entities[ei + 8].pts.empty()) __builtin_prefetch(entities[ei + 8].pts.data());
            Entity& e = entities[ei];
            if (e.ob != 0) {
                const std::uint32_t pos = positionOf(e.ob);
                if (pos == kNone) e.ob = 0, e.ky = 0;
                else entitySlot[ei] = pos;
            }
            for (std::uint32_t id : e.pts) {
                const std::uint32_t pi = pointAtFirst.position(id);
                if (pi == kNone) continue;
                std::atomic_ref<std::uint32_t> first(owner[pi]);
                std::uint32_t expected = kNone;
                if (!first.compare_exchange_strong(expected, e.ob, std::memory_order_relaxed) && expected != e.ob)
                    std::atomic_ref<char>(mixed[pi]).store(1, std::memory_order_relaxed);
            }
            entityDigests[ei] = entityRecordDigest(e, pointIdsDigest(e));
        }
    });
    std::vector<char> usedByEntity(objects.size(), 0);  // by object store position
    for (std::uint32_t pos : entitySlot)
        if (pos != kNone) usedByEntity[pos] = 1;
    // The points' own repair, and (phase 3, which reads only the owners counted above and the point itself) a
    // top-level point whose users are all in one object joins it. The objects points name are noted for
    // phase 4.
    std::atomic<bool> foreignFound{false};
    parallelFor(points.size(), walkThreads(points.size()),
                [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        PositionOf positionOf{&objectAtFirst};
        bool foreignHere = false;
        for (std::uint64_t pi = begin; pi < end; ++pi) {
            DrawPoint& p = points[pi];
            if (p.ob != 0) {
                const std::uint32_t pos = positionOf(p.ob);
                if (pos == kNone) {
                    p.ob = 0;
                    p.ky = 0;
                    p.f = static_cast<std::uint8_t>(p.f & ~kPointLocalValid);
                } else {
                    pointSlot[pi] = pos;
                }
            }
            if (p.ob == 0 && owner[pi] != kNone && owner[pi] != 0 && !mixed[pi]) {
                p.ob = owner[pi];
                p.ky = 0;
                p.f = static_cast<std::uint8_t>(p.f & ~kPointLocalValid);
                pointSlot[pi] = positionOf(p.ob);
            }
            if (owner[pi] != kNone && (mixed[pi] || owner[pi] != p.ob)) foreignHere = true;
            pointDigests[pi] = pointRecordDigest(p);
        }
        if (foreignHere) foreignFound.store(true);
    });
    const bool foreign = foreignFound.load();  // some entity uses a point of another object (or of none)
    std::vector<char> usedByPoint(objects.size(), 0);
    for (std::uint32_t pos : pointSlot)
        if (pos != kNone) usedByPoint[pos] = 1;
    for (Object& o : objects) {
        if (o.pa == 0) continue;
        if (o.pa == o.id || !findObject(o.pa)) {
            o.pa = 0;
            continue;
        }
        int count = 0;
        for (const Object* a = findObject(o.pa); a && count < 63; a = a->pa ? findObject(a->pa) : nullptr) ++count;
        if (count >= 63) o.pa = 0;  // a cycle, or deeper than nesting allows
    }
    if (selectedObject != 0 && !findObject(selectedObject)) selectedObject = 0;
    {
        // Sets of ids in flat tables: a drawing of a hundred thousand objects, each with its own definition,
        // costs no node per id.
        IdIndex defIds;
        defIds.reserve(defs.size());
        for (const Def& d : defs) defIds.set(d.id, 0);
        for (Object& o : objects)
            if (o.df == 0 || !defIds.contains(o.df)) {
                o.df = addDef(o.nm);
                defIds.set(o.df, 0);
            }
    }
    {
        IdIndex used;
        used.reserve(objects.size());
        for (const Object& o : objects) used.set(o.df, 0);
        defs.erase(std::remove_if(defs.begin(), defs.end(), [&](const Def& d) { return !used.contains(d.id); }),
                   defs.end());
    }

    // 3. unshare points between objects. Owners are counted first, so a top-level point joins an object
    // only when every entity that uses it is in that one object, whatever the store order.
    // (The joining happened with the points' repair above.)
    bool copied = false;  // points were copied: the stores moved
    {
        for (std::size_t ei = 0; foreign && ei < entities.size(); ++ei) {
            for (std::size_t k = 0; k < entities[ei].pts.size(); ++k) {
                const DrawPoint* p = findPoint(entities[ei].pts[k]);
                if (!p || p->ob == entities[ei].ob) continue;
                const std::uint32_t id = takeId();
                if (id == 0) continue;
                DrawPoint c = *p;
                c.id = id;
                c.ob = entities[ei].ob;
                c.ky = 0;
                c.f = static_cast<std::uint8_t>(c.f & ~(kPointStandalone | kPointLocalValid | kPointKeep));
                addPointRecord(c);
                entities[ei].pts[k] = id;
                copied = true;
            }
        }
        if (copied) dropUnusedPoints();
        if (copied) lastSyncMovedPoints_ = true;
    }

    // 4. empty objects
    bool objectsRemoved = false;
    {
        // Entity objects stay as phase 2 left them; the points' objects only change when points were copied.
        IdIndex namedByRecords;
        namedByRecords.reserve(objects.size() + 1);
        namedByRecords.set(0, 0);
        std::uint32_t last = 0;
        auto name = [&](IdIndex& named, std::uint32_t ob) {
            if (ob != last) named.set(ob, 0), last = ob;  // runs of one object cost one insert
        };
        for (std::size_t oi = 0; oi < objects.size(); ++oi)
            if (usedByEntity[oi] || (usedByPoint[oi] && !copied)) namedByRecords.set(objects[oi].id, 0);
        if (copied)
            for (const DrawPoint& p : points) name(namedByRecords, p.ob);
        for (bool removed = true; removed;) {
            removed = false;
            IdIndex named = namedByRecords;
            last = 0;
            for (const Object& o : objects) name(named, o.pa);
            const std::size_t before = objects.size();
            objects.erase(std::remove_if(objects.begin(), objects.end(),
                                         [&](const Object& o) {
                                             return !named.contains(o.id) && !(openObject && isInObject(o.id, openObject));
                                         }),
                          objects.end());
            if (objects.size() != before) {
                removed = changed = objectsRemoved = true;
                rebuildIndex();
            }
        }
    }

    // Members are gathered once here: neither the key numbering nor the placement fit adds or removes a
    // record, so the store positions hold until phase 7 copies. The owners noted in phase 2 serve while no
    // record moved.
    // The first object lookup holds unless phase 4 removed objects.
    std::optional<FlatLookup<Object>> objectAtAfterRemoval;
    if (objectsRemoved) objectAtAfterRemoval.emplace(objects, objectIndex, nextId, objectLookups);
    const FlatLookup<Object>& objectAt = objectsRemoved ? *objectAtAfterRemoval : objectAtFirst;
    MemberTable members;
    if (copied || objectsRemoved) {
        members = MemberTable(*this);
    } else {
        std::vector<std::uint32_t> childSlot(objects.size(), kNone);
        for (std::size_t oi = 0; oi < objects.size(); ++oi)
            if (objects[oi].pa != 0 && objects[oi].pa != objects[oi].id)
                childSlot[oi] = objectAt.position(objects[oi].pa);
        members = MemberTable(objects.size(), entitySlot, pointSlot, childSlot);
    }
    // Members are listed under the record an id finds; a repeated id's other records have none of their own.
    const std::size_t objectCount = objects.size();
    std::vector<char> isIndexed(objectCount);
    for (std::size_t oi = 0; oi < objectCount; ++oi) isIndexed[oi] = objectAt.position(objects[oi].id) == oi;
    auto indexed = [&](std::size_t oi) { return isIndexed[oi] != 0; };
    std::optional<FlatLookup<DrawPoint>> pointAtAfterCopies;
    if (copied) pointAtAfterCopies.emplace(points, pointIndex, nextId);
    const FlatLookup<DrawPoint>& pointAt = copied ? *pointAtAfterCopies : pointAtFirst;
    // With unique point ids and every used point in its user's object, an entity's point keys follow from its
    // point ids and its object's points (both digested), so the record digests of phase 2 serve without point
    // look-ups; otherwise the entity digests look the keys up.
    const bool quickReferences = !foreign && !copied && pointAtFirst.idsUnique();
    const std::uint64_t threads = parallelWorkerCount(members.memberCount());
    // The memo is met in the order it was written; an object found elsewhere looks it up by id (the table is
    // made the first time).
    std::optional<IdIndex> memoAt;
    auto memoOf = [&](std::size_t oi) -> const LinkedCopyMemo::Entry* {
        const std::vector<LinkedCopyMemo::Entry>& memo = linkedCopyMemo_.byObject;
        const std::uint32_t id = objects[oi].id;
        if (oi < memo.size() && memo[oi].objectId == id) return &memo[oi];
        if (!memoAt) {
            memoAt.emplace();
            memoAt->reserve(memo.size());
            for (std::size_t i = 0; i < memo.size(); ++i) memoAt->set(memo[i].objectId, i);
        }
        const std::size_t at = memoAt->position(id);
        return at == IdIndex::kNone ? nullptr : &memo[at];
    };

    // Digests of what the key numbering, the placement fit and the signature read, per object, so that an
    // object whose inputs equal those of an earlier call takes that call's result.
    std::vector<std::uint64_t> pointDigest(objectCount, 0), entityDigest(objectCount, 0);
    auto redigestRecords = [&](std::size_t oi) {
        for (std::uint32_t i : members.points(oi)) pointDigests[i] = pointRecordDigest(points[i]);
        for (std::uint32_t i : members.entities(oi))
            entityDigests[i] = entityRecordDigest(
                entities[i], quickReferences ? pointIdsDigest(entities[i]) : pointKeysDigest(entities[i], pointAt));
    };
    auto digestObject = [&](std::size_t oi) {
        pointDigest[oi] = combine(members.points(oi), pointDigests);
        entityDigest[oi] = combine(members.entities(oi), entityDigests);
    };
    if (copied || objectsRemoved) {  // records moved or were added: their digests are taken again
        entityDigests.assign(entities.size(), 0);
        pointDigests.assign(points.size(), 0);
        parallelFor(objectCount, threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t i = begin; i < end; ++i)
                if (indexed(i)) redigestRecords(i);
        });
    }
    std::vector<std::uint64_t> keysKey(objectCount, 0);
    for (std::size_t oi = 0; oi < objectCount; ++oi) {
        if (!indexed(oi)) continue;
        digestObject(oi);
        Digest k;
        k.add(0x6B);
        k.add(pointDigest[oi]);
        k.add(entityDigest[oi]);
        k.add(members.children(oi).size());
        for (std::uint32_t c : members.children(oi)) k.add(static_cast<std::uint32_t>(objects[c].ky));
        keysKey[oi] = k.key();
    }

    // 5. keys, object by object in store order. Repeated keys are cleared object by object on several threads
    // (each writes only its own members); the definitions' next keys and the new keys follow in store order.
    // An object whose keys were all in order before, with the same digest, is only counted.
    std::vector<char> keysInOrder(objectCount, 0);
    std::vector<std::int64_t> highestLeft(objectCount, -1);  // the highest key left standing; -1: none
    std::vector<char> numberedAfresh(objectCount, 0);        // every member's key set 1, 2, ... in member order
    {
        auto forEachKey = [&](std::size_t oi, auto&& visit) {
            if (!indexed(oi)) return;
            for (std::uint32_t i : members.entities(oi)) visit(entities[i].ky);
            for (std::uint32_t i : members.points(oi)) visit(points[i].ky);
            for (std::uint32_t i : members.children(oi)) visit(objects[i].ky);
        };
        IdIndex defAt;  // of a repeated id, the last definition
        defAt.reserve(defs.size());
        for (std::size_t i = 0; i < defs.size(); ++i) defAt.set(defs[i].id, i);
        auto defOf = [&](const Object& o) -> Def* {
            const std::size_t at = defAt.position(o.df);
            return at == IdIndex::kNone ? nullptr : &defs[at];
        };
        std::vector<char> kept(objectCount, 0), hasZero(objectCount, 0), nearLimit(objectCount, 0),
            cleared(objectCount, 0);
        std::vector<std::uint32_t> toNumber;
        std::size_t toNumberMembers = 0;
        for (std::size_t oi = 0; oi < objectCount; ++oi) {
            if (!indexed(oi)) continue;
            if (const LinkedCopyMemo::Entry* m = memoOf(oi); m && m->keysInOrderKey == keysKey[oi]) {
                kept[oi] = 1;
                highestLeft[oi] = m->highestKey;
                keysInOrder[oi] = 1;
                continue;
            }
            toNumber.push_back(static_cast<std::uint32_t>(oi));
            toNumberMembers += members.entities(oi).size() + members.points(oi).size();
        }
        parallelFor(toNumber.size(), std::min<std::uint64_t>(parallelWorkerCount(toNumberMembers), toNumber.size()),
                    [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            std::vector<char> seen;
            for (std::uint64_t n = begin; n < end; ++n) {
                const std::uint32_t oi = toNumber[n];
                const std::size_t count =
                    members.entities(oi).size() + members.points(oi).size() + members.children(oi).size();
                // A repeated key is cleared (the first keeps it); keys are usually dense, so a bitmap serves.
                std::int64_t highest = 0;
                forEachKey(oi, [&](std::int32_t& k) { highest = std::max<std::int64_t>(highest, k); });
                const bool dense = highest <= static_cast<std::int64_t>(4 * count + 1024);
                std::unordered_set<std::int32_t> sparse;
                if (dense) seen.assign(static_cast<std::size_t>(highest) + 1, 0);
                forEachKey(oi, [&](std::int32_t& k) {
                    if (k != 0) {
                        bool repeated = false;
                        if (dense && k > 0) {
                            repeated = seen[static_cast<std::size_t>(k)] != 0;
                            seen[static_cast<std::size_t>(k)] = 1;
                        } else {
                            repeated = !sparse.insert(k).second;
                        }
                        if (repeated) k = 0, cleared[oi] = 1;
                        else kept[oi] = 1;
                    }
                    if (k == 0) hasZero[oi] = 1;
                    if (k == std::numeric_limits<std::int32_t>::max()) nearLimit[oi] = 1;
                    highestLeft[oi] = std::max<std::int64_t>(highestLeft[oi], k);
                });
                keysInOrder[oi] = kept[oi] && !hasZero[oi] && !cleared[oi] && !nearLimit[oi];
            }
        });
        // The next key of the definition follows every key left standing.
        if (std::find(nearLimit.begin(), nearLimit.end(), 1) == nearLimit.end()) {
            for (std::size_t oi = 0; oi < objectCount; ++oi) {
                Def* def = highestLeft[oi] >= 0 ? defOf(objects[oi]) : nullptr;
                if (def && highestLeft[oi] >= def->nk) def->nk = static_cast<std::int32_t>(highestLeft[oi] + 1);
            }
        } else {
            // A key at the top of the range: raised key by key in store order, as the counter wraps.
            for (std::size_t oi = 0; oi < objectCount; ++oi) {
                Def* def = defOf(objects[oi]);
                forEachKey(oi, [&](std::int32_t& k) {
                    if (def && k >= def->nk)
                        def->nk = static_cast<std::int32_t>(static_cast<std::uint32_t>(k) + 1u);
                });
            }
        }
        for (Def& d : defs) d.nk = std::max(d.nk, 1);
        std::vector<char> renumbered(cleared);
        for (std::size_t oi = 0; oi < objectCount; ++oi) {
            Def* d = defOf(objects[oi]);
            if (!d) continue;
            if (kept[oi]) {
                if (!hasZero[oi]) continue;
                forEachKey(oi, [&](std::int32_t& k) {
                    if (k == 0) k = d->nk++;
                });
                renumbered[oi] = 1;
            } else {
                std::int32_t n = 0;
                forEachKey(oi, [&](std::int32_t& k) { k = ++n; });
                numberedAfresh[oi] = 1;
                d->nk = std::max(d->nk, n + 1);
                if (n > 0) renumbered[oi] = 1;
            }
        }
        // New keys change the digests of those objects' records, and without the quick references (keys looked
        // up across objects) those of every entity.
        std::vector<std::uint32_t> toDigest;
        std::size_t toDigestMembers = 0;
        for (std::size_t oi = 0; oi < objectCount; ++oi)
            if (indexed(oi) && (renumbered[oi] || !quickReferences)) {
                toDigest.push_back(static_cast<std::uint32_t>(oi));
                toDigestMembers += members.entities(oi).size() + members.points(oi).size();
            }
        parallelFor(toDigest.size(), std::min<std::uint64_t>(parallelWorkerCount(toDigestMembers), toDigest.size()),
                    [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                        for (std::uint64_t n = begin; n < end; ++n) {
                            redigestRecords(toDigest[n]);
                            digestObject(toDigest[n]);
                        }
                    });
    }
    // 6. placements from moved points; a fit whose inputs once changed nothing is skipped.
    std::vector<std::uint64_t> fitKey(objectCount, 0);
    std::vector<char> skipFit(objectCount, 0), placed(objectCount, 0);
    {
        std::vector<std::uint32_t> tree, inTree(objectCount, 0);
        for (std::size_t oi = 0; oi < objectCount; ++oi) {
            if (!indexed(oi)) continue;
            Digest k;
            k.add(0x66u);
            k.add(openObject != 0 && isInObject(objects[oi].id, openObject) ? 1u : 0u);
            addPlacement(k, objects[oi]);
            k.add(pointDigest[oi]);
            // Descendants, when there are any, in any fixed order: the fit reads their frames and points.
            if (!members.children(oi).empty()) {
                tree.assign(1, static_cast<std::uint32_t>(oi));
                inTree[oi] = static_cast<std::uint32_t>(oi + 1);
                for (std::size_t t = 0; t < tree.size(); ++t)
                    for (std::uint32_t c : members.children(tree[t])) {
                        const std::uint32_t cp = objectAt.position(objects[c].id);
                        if (cp == FlatLookup<Object>::kNone || inTree[cp] == oi + 1) continue;
                        inTree[cp] = static_cast<std::uint32_t>(oi + 1);
                        tree.push_back(cp);
                        addPlacement(k, objects[cp]);
                        k.add(pointDigest[cp]);
                    }
            }
            fitKey[oi] = k.key();
            const LinkedCopyMemo::Entry* m = memoOf(oi);
            skipFit[oi] = m && m->fitUnchangedKey == fitKey[oi];
        }
    }
    // Only the placements, which the fit may change: a copy of whole objects would copy their attributes.
    std::vector<ObjectPlacement> beforeFit;
    beforeFit.reserve(objectCount);
    for (std::size_t oi = 0; oi < objectCount; ++oi)
        if (!skipFit[oi]) beforeFit.push_back(placementOf(objects[oi]));
    if (fitObjectPlacements(*this, members, skipFit, placed, objectAt)) changed = true;
    std::vector<char> fitUnchanged(skipFit);
    for (std::size_t oi = 0, b = 0; oi < objectCount; ++oi) {
        if (skipFit[oi]) continue;
        const ObjectPlacement& before = beforeFit[b++];
        if (!indexed(oi)) continue;
        for (std::uint32_t i : members.points(oi)) pointDigests[i] = pointRecordDigest(points[i]);
        const std::uint64_t after = combine(members.points(oi), pointDigests);
        fitUnchanged[oi] = !placed[oi] && after == pointDigest[oi] && samePlacement(before, objects[oi]);
        pointDigest[oi] = after;
    }

    // 7. carry changes between instances. Members and instances are gathered once and again only after a
    // copy changed the stores, so a pass over an unchanged drawing is linear in its size.
    std::unordered_set<std::uint32_t> fresh;
    // The ids of each definition's instances in store order: one compressed table, runs found by definition id.
    IdIndex instanceRunOf;
    std::vector<std::uint32_t> instanceStart, instanceIds;
    auto gatherInstances = [&] {
        instanceRunOf.clear();
        instanceRunOf.reserve(objects.size());
        std::vector<std::uint32_t> runOf(objects.size());
        std::size_t runs = 0;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            std::size_t run = instanceRunOf.position(objects[i].df);
            if (run == IdIndex::kNone) instanceRunOf.set(objects[i].df, run = runs++);
            runOf[i] = static_cast<std::uint32_t>(run);
        }
        groupIntoRuns(
            objects.size(), runs, [&](std::size_t i) { return runOf[i]; }, [&](std::size_t i) { return objects[i].id; },
            instanceStart, instanceIds);
    };
    auto instancesOf = [&](std::uint32_t defId) -> MemberSpan {
        const std::size_t run = instanceRunOf.position(defId);
        if (run == IdIndex::kNone) return {};
        return {instanceIds.data() + instanceStart[run], instanceStart[run + 1] - instanceStart[run]};
    };
    gatherInstances();
    // Signatures stay valid until a copy changes that object's contents; those of unchanged contents come
    // from the memo. Each is reached by id through `signedAt` in `all`: those found below by store position,
    // slot objectCount standing for signature 0, and those worked out later (after a copy dropped them)
    // appended.
    IdIndex signedAt;
    std::vector<std::uint64_t> all(objectCount + 1, 0);
    LinkedCopyMemo next;
    next.byObject.reserve(objectCount);
    bool pointAtValid = true;
    {
        std::vector<std::uint64_t> sigKey(objectCount, 0);
        std::vector<char> signedHere(objectCount, 0);  // whether `all` holds the object's signature
        std::vector<std::uint32_t> missing;
        for (std::size_t oi = 0; oi < objectCount; ++oi) {
            // Only instances of a definition are compared below; any other object's signature is worked out
            // if it is ever asked for, so a drawing of many plain objects pays none.
            if (!indexed(oi) || objects[oi].df == 0) continue;
            signedHere[oi] = 1;
            Digest k;
            k.add(0x5191u);
            addPlacement(k, objects[oi]);
            k.add(pointDigest[oi]);
            k.add(entityDigest[oi]);
            k.add(members.children(oi).size());
            for (std::uint32_t c : members.children(oi)) {
                k.add(static_cast<std::uint32_t>(objects[c].ky));
                k.add(objects[c].df);
                addPlacement(k, objects[c]);
            }
            sigKey[oi] = k.key();
            const LinkedCopyMemo::Entry* m = memoOf(oi);
            // The signature worked out ahead holds for contents as they were handed over: members numbered
            // afresh in store order (each entity's points its own object's, looked up by unique ids), their
            // points where the fit found them, the counts it was made for and no child.
            const bool aheadHolds = ahead.objectId != 0 && ahead.objectId == objects[oi].id && quickReferences &&
                                    numberedAfresh[oi] && fitUnchanged[oi] &&
                                    members.entities(oi).size() == ahead.entities &&
                                    members.points(oi).size() == ahead.points && members.children(oi).empty();
            if (m && m->signatureKey == sigKey[oi]) all[oi] = m->signature;
            else if (aheadHolds) all[oi] = ahead.signature;
            else missing.push_back(static_cast<std::uint32_t>(oi));
        }
        // Signatures cost far more per member than a walk: threads pay from some ten thousand members each.
        std::size_t missingMembers = 0;
        for (std::uint32_t oi : missing) missingMembers += members.entities(oi).size() + members.points(oi).size();
        parallelFor(missing.size(), std::min<std::uint64_t>(parallelWorkerCount(missingMembers * 6), missing.size()),
                    [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                        for (std::uint64_t i = begin; i < end; ++i) {
                            const std::uint32_t oi = missing[i];
                            all[oi] = signatureOfMembers(*this, objects[oi].id, members.entities(oi),
                                                         members.points(oi), members.children(oi), &pointAt);
                        }
                    });
        signedAt.reserve(objectCount);
        for (std::size_t i = 0; i < objectCount; ++i) {
            const std::uint32_t q = objectAt.position(objects[i].id);
            if (q == FlatLookup<Object>::kNone) signedAt.set(objects[i].id, objectCount);
            else if (signedHere[q]) signedAt.set(objects[i].id, q);
            if (q != i) continue;
            LinkedCopyMemo::Entry& e = next.byObject.emplace_back();
            e.objectId = objects[i].id;
            e.keysInOrderKey = keysInOrder[i] ? keysKey[i] : 0;
            e.highestKey = highestLeft[i];
            e.fitUnchangedKey = fitUnchanged[i] ? fitKey[i] : 0;
            e.signatureKey = sigKey[i];
            e.signature = all[i];
        }
    }
    linkedCopyMemo_ = std::move(next);
    // The member table holds while copies only append records: a copy's target then takes its own lists (what
    // it had, and what was appended for it). A copy that removed records moves positions: the table is then
    // gathered again when next needed.
    bool tableValid = true;
    struct Lists {
        std::vector<std::uint32_t> entities, points, children;
    };
    std::unordered_map<std::uint32_t, Lists> ownLists;
    auto ensureTable = [&] {
        if (tableValid) return;
        members = MemberTable(*this);
        ownLists.clear();
        tableValid = true;
    };
    auto membersOf = [&](std::uint32_t id, MemberSpan& e, MemberSpan& p, MemberSpan& c) {
        if (auto it = ownLists.find(id); it != ownLists.end()) {
            e = {it->second.entities.data(), it->second.entities.size()};
            p = {it->second.points.data(), it->second.points.size()};
            c = {it->second.children.data(), it->second.children.size()};
            return;
        }
        const Object* o = findObject(id);
        const std::size_t q = o ? static_cast<std::size_t>(o - objects.data()) : objects.size();
        e = members.entities(q), p = members.points(q), c = members.children(q);
    };
    auto signature = [&](std::uint32_t id) {
        if (const std::size_t at = signedAt.position(id); at != IdIndex::kNone) return all[at];
        ensureTable();
        std::uint64_t s = 0;
        if (findObject(id)) {
            MemberSpan e, p, c;
            membersOf(id, e, p, c);
            s = signatureOfMembers(*this, id, e, p, c, pointAtValid ? &pointAt : nullptr);
        }
        signedAt.set(id, all.size());
        all.push_back(s);
        return s;
    };
    auto copyWithKnownMembers = [&](std::uint32_t src, std::uint32_t target) {
        ensureTable();
        KnownMembers known;
        MemberSpan e, p, c;
        membersOf(src, e, p, c);
        known.aEntities.assign(e.begin(), e.end());
        known.aPoints.assign(p.begin(), p.end());
        membersOf(target, e, p, c);
        known.bEntities.assign(e.begin(), e.end());
        known.bPoints.assign(p.begin(), p.end());
        known.entityCount = entities.size();
        known.pointCount = points.size();
        bool moved = false;
        known.recordsMoved = &moved;
        copyContents(*this, src, target, fresh, &known);
        lastSyncMovedPoints_ = true;
        if (moved) {
            tableValid = false;
            return;
        }
        Lists own;
        own.entities = std::move(known.bEntities);
        for (std::size_t i = known.entityCount; i < entities.size(); ++i)
            if (entities[i].ob == target) own.entities.push_back(static_cast<std::uint32_t>(i));
        own.points = std::move(known.bPoints);
        for (std::size_t i = known.pointCount; i < points.size(); ++i)
            if (points[i].ob == target) own.points.push_back(static_cast<std::uint32_t>(i));
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].pa == target && objects[i].id != target)
                own.children.push_back(static_cast<std::uint32_t>(i));
        ownLists[target] = std::move(own);
    };
    for (int pass = 0; pass < 8; ++pass) {
        bool copiedInPass = false;
        for (std::size_t di = 0; di < defs.size(); ++di) {
            const std::uint32_t defId = defs[di].id;
            // A definition of one instance (or none) only takes its signature: no copy of its run is made.
            const MemberSpan run = instancesOf(defId);
            if (run.size() < 2) {
                if (!run.empty()) defs[di].sg = signature(*run.begin());
                continue;
            }
            const std::vector<std::uint32_t> inst(run.begin(), run.end());
            const bool nested = anyHoldsAnother(inst);
            std::vector<std::uint64_t> sig;
            for (std::uint32_t id : inst) sig.push_back(signature(id));
            Def* def = &defs[di];
            if (inst.size() < 2 || nested) {
                if (!inst.empty()) def->sg = sig[0];
                continue;
            }
            if (def->sg == 0) def->sg = sig[0];
            int source = -1;
            auto isChanged = [&](std::size_t i) { return sig[i] != def->sg; };
            for (std::size_t i = 0; i < inst.size() && source < 0; ++i)
                if (!fresh.count(inst[i]) && isChanged(i) && openObject && isInObject(inst[i], openObject))
                    source = static_cast<int>(i);
            for (std::size_t i = 0; i < inst.size() && source < 0; ++i)
                if (!fresh.count(inst[i]) && isChanged(i)) source = static_cast<int>(i);
            if (source < 0) {
                bool newChanged = false;
                for (std::size_t i = 0; i < inst.size(); ++i)
                    if (fresh.count(inst[i]) && isChanged(i)) newChanged = true;
                if (newChanged)
                    for (std::size_t i = 0; i < inst.size() && source < 0; ++i)
                        if (!fresh.count(inst[i])) source = static_cast<int>(i);
            }
            if (source < 0) continue;
            const std::uint32_t src = inst[source];
            const std::uint64_t srcSig = sig[source];
            bool copiedHere = false;
            for (std::size_t i = 0; i < inst.size(); ++i) {
                if (static_cast<int>(i) == source || sig[i] == srcSig) continue;
                if (!findObject(inst[i]) || !findObject(src)) continue;
                copyWithKnownMembers(src, inst[i]);
                pointAtValid = false;
                for (std::uint32_t id : objectSubtree(inst[i])) signedAt.erase(id);
                changed = copiedInPass = copiedHere = true;
            }
            if (copiedHere) gatherInstances();
            if (Def* d = findDef(defId)) d->sg = signature(src);
            for (std::uint32_t id : inst) fresh.erase(id);
        }
        if (!copiedInPass) break;
    }
    if (points.size() != pointsAtStart) lastSyncMovedPoints_ = true;
    return changed;
}

void Drawing::copyObjectContents(std::uint32_t aId, std::uint32_t bId, std::unordered_set<std::uint32_t>& newObjects)
{
    copyContents(*this, aId, bId, newObjects, nullptr);
}

namespace {

void copyContents(Drawing& d, std::uint32_t aId, std::uint32_t bId, std::unordered_set<std::uint32_t>& newObjects,
                  const KnownMembers* known)
{
    std::vector<DrawPoint>& points = d.points;
    std::vector<Entity>& entities = d.entities;
    std::vector<Object>& objects = d.objects;
    auto findObject = [&](std::uint32_t id) { return d.findObject(id); };
    auto findPoint = [&](std::uint32_t id) { return d.findPoint(id); };
    auto findEntity = [&](std::uint32_t id) { return d.findEntity(id); };
    auto takeId = [&] { return d.takeId(); };
    const Object* a0 = findObject(aId);
    const Object* b0 = findObject(bId);
    if (!a0 || !b0 || aId == bId) return;
    const Object aObj = *a0, bObj = *b0;
    const ObjectFrame fa = objectFrame(aObj), fb = objectFrame(bObj);

    // 1. points
    std::unordered_map<std::int32_t, std::uint32_t> bPoints;
    std::unordered_set<std::uint32_t> keptPoints;
    std::unordered_map<std::uint32_t, std::uint32_t> pointMap;  // A's point -> B's point
    std::vector<DrawPoint> aPoints;
    if (known) {  // the member lists of both, in store order
        for (std::uint32_t i : known->bPoints) bPoints[points[i].ky] = points[i].id;
        for (std::uint32_t i : known->aPoints) aPoints.push_back(points[i]);
    } else {
        for (const DrawPoint& p : points)  // one pass over the store for both objects
            if (p.ob == bId) bPoints[p.ky] = p.id;
            else if (p.ob == aId) aPoints.push_back(p);
    }
    for (const DrawPoint& ap : aPoints) {
        std::uint32_t target = 0;
        if (auto it = bPoints.find(ap.ky); it != bPoints.end() && ap.ky != 0) target = it->second;
        if (!target) {
            DrawPoint c = ap;
            c.id = takeId();
            if (c.id == 0) continue;
            c.ob = bId;
            std::memcpy(c.li, bObj.li, sizeof c.li);
            d.addPointRecord(c);
            target = c.id;
        }
        DrawPoint& t = *findPoint(target);
        t.lc = ap.lc;
        t.f = static_cast<std::uint8_t>((t.f & ~(kPointStandalone | kPointKeep)) |
                                        (ap.f & (kPointStandalone | kPointKeep)) | kPointLocalValid);
        if (t.nm[0] == '\0') std::memcpy(t.nm, ap.nm, sizeof t.nm);
        if (t.cd[0] == '\0') std::memcpy(t.cd, ap.cd, sizeof t.cd);
        const glm::dvec3 w = fb.localToWorld(t.lc);
        if (isFinite(w)) t.p = w;
        keptPoints.insert(target);
        pointMap[ap.id] = target;
    }

    // 2. entities
    std::unordered_map<std::int32_t, std::uint32_t> bEntities;
    std::vector<Entity> aEntities;
    if (known) {
        for (std::uint32_t i : known->bEntities) bEntities[entities[i].ky] = entities[i].id;
        for (std::uint32_t i : known->aEntities) aEntities.push_back(entities[i]);
    } else {
        for (const Entity& e : entities)
            if (e.ob == bId) bEntities[e.ky] = e.id;
            else if (e.ob == aId) aEntities.push_back(e);
    }
    std::unordered_set<std::uint32_t> keptEntities;
    for (const Entity& ae : aEntities) {
        std::uint32_t target = 0;
        if (auto it = bEntities.find(ae.ky); it != bEntities.end() && ae.ky != 0) target = it->second;
        if (!target) {
            Entity c = ae;
            c.id = takeId();
            if (c.id == 0) continue;
            c.ob = bId;
            std::memcpy(c.li, bObj.li, sizeof c.li);
            if (bObj.f & kObjectColourByLayer) {
                c.f |= kEntityColourByLayer;
            } else {
                c.f &= ~kEntityColourByLayer;
                c.rgba[0] = bObj.rgba[0], c.rgba[1] = bObj.rgba[1], c.rgba[2] = bObj.rgba[2];
            }
            d.addEntity(c);
            target = c.id;
        }
        Entity& t = *findEntity(target);
        t.k = ae.k;
        t.f = static_cast<std::uint8_t>((ae.f & ~kEntityColourByLayer) | (t.f & kEntityColourByLayer));
        t.ds = ae.ds;
        t.dl = ae.dl;
        t.fl = ae.fl;
        t.hp = ae.hp;
        t.hs = ae.hs;
        t.ha = ae.ha;
        double lr = 0;
        glm::dvec3 ln;
        normalRadiusToLocal(fa.r, fa.s, ae.r, ae.n, lr, ln);
        double wr = ae.r;
        glm::dvec3 wn = ae.n;
        normalRadiusToWorld(fb.r, fb.s, lr, ln, wr, wn);
        t.r = std::isfinite(wr) ? wr : ae.r;
        t.n = wn;
        if (ae.k >= KindEllipse && ae.k <= KindLeader) {
            t.ra = ae.ra;
            t.a0 = ae.a0;
            t.a1 = ae.a1;
            t.tx = ae.tx;
            t.jt = ae.jt;
            t.th = ae.th;
            t.bw = ae.bw;
            t.ta = ae.ta;
            textFrameToWorld(fb, textFrameToLocal(fa, ae), t);
        }
        t.pts.clear();
        for (std::uint32_t id : ae.pts) {
            auto it = pointMap.find(id);
            t.pts.push_back(it == pointMap.end() ? 0u : it->second);
        }
        keptEntities.insert(target);
    }

    // 3. child objects
    std::unordered_map<std::int32_t, std::uint32_t> bChildren;
    for (const Object& o : objects)
        if (o.pa == bId) bChildren[o.ky] = o.id;
    std::vector<Object> aChildren;
    for (const Object& o : objects)
        if (o.pa == aId) aChildren.push_back(o);
    std::unordered_set<std::uint32_t> keptChildren;
    bool replacedChild = false;  // erasing an object moves records
    for (const Object& c : aChildren) {
        glm::dvec3 rel;
        Mat3 lin;
        relativePlacement(aObj, c, rel, lin);
        const glm::dvec3 pivot = fb.localToWorld(rel);
        const Mat3 linear = multiply(fb.linear(), lin);
        std::uint32_t existing = 0;
        if (auto it = bChildren.find(c.ky); it != bChildren.end() && c.ky != 0) existing = it->second;
        const Object* ex = existing ? findObject(existing) : nullptr;
        glm::dvec3 hints = ex && ex->df == c.df ? ex->sc : c.sc;
        glm::dvec3 deg(0.0), sc(1.0);
        if (!decomposeRotationScale(linear, &hints, deg, sc)) deg = glm::dvec3(0.0), sc = glm::dvec3(1.0);
        if (ex && ex->df == c.df) {
            d.setObjectXform(existing, isFinite(pivot) ? pivot : ex->pv, deg, sc);
            keptChildren.insert(existing);
            continue;
        }
        if (ex) {
            d.eraseObject(existing);
            replacedChild = true;
        }
        Object copy = c;
        copy.id = takeId();
        if (copy.id == 0) continue;
        copy.pa = bId;
        copy.pv = isFinite(pivot) ? pivot : bObj.pv;
        copy.rt = deg;
        copy.sc = sc;
        std::memcpy(copy.li, bObj.li, sizeof copy.li);
        d.addObjectRecord(copy);
        newObjects.insert(copy.id);
        keptChildren.insert(copy.id);
    }
    // 4.-6. what B had and A has not
    std::vector<std::uint32_t> dropChildren;
    for (const Object& o : objects)
        if (o.pa == bId && !keptChildren.count(o.id)) dropChildren.push_back(o.id);
    for (std::uint32_t id : dropChildren) d.eraseObject(id);
    const std::size_t entitiesBefore = entities.size(), pointsBefore = points.size();
    auto dropEntity = [&](const Entity& e) {
        return e.ob == bId &&
               (!keptEntities.count(e.id) || std::find(e.pts.begin(), e.pts.end(), 0u) != e.pts.end());
    };
    auto dropPoint = [&](const DrawPoint& p) { return p.ob == bId && !keptPoints.count(p.id); };
    // With B's members known (those it had, and what was appended), the stores are walked only when
    // something goes.
    bool walkEntities = true, walkPoints = true;
    if (known && dropChildren.empty() && !replacedChild) {
        walkEntities = walkPoints = false;
        for (std::uint32_t i : known->bEntities) walkEntities = walkEntities || dropEntity(entities[i]);
        for (std::size_t i = known->entityCount; i < entities.size(); ++i)
            walkEntities = walkEntities || dropEntity(entities[i]);
        for (std::uint32_t i : known->bPoints) walkPoints = walkPoints || dropPoint(points[i]);
        for (std::size_t i = known->pointCount; i < points.size(); ++i) walkPoints = walkPoints || dropPoint(points[i]);
    }
    if (walkEntities) entities.erase(std::remove_if(entities.begin(), entities.end(), dropEntity), entities.end());
    if (walkPoints) points.erase(std::remove_if(points.begin(), points.end(), dropPoint), points.end());
    // Appends were indexed as they happened; only removals move records.
    if (entities.size() != entitiesBefore || points.size() != pointsBefore || !dropChildren.empty()) d.rebuildIndex();
    if (known && known->recordsMoved)
        *known->recordsMoved = *known->recordsMoved || replacedChild || !dropChildren.empty() ||
                               entities.size() != entitiesBefore || points.size() != pointsBefore;
}

}  // namespace

}  // namespace zelt::draw
