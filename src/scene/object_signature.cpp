// The content signature of an object: independent of ids, store order and the object's own placement.
#include <cmath>
#include <algorithm>
#include <map>

#include "core/checksum.h"
#include "core/grouped_runs.h"
#include "core/parallel.h"
#include "scene/drawing.h"
#include "scene/object_frame.h"
#include "scene/object_members.h"

namespace zelt::draw {

namespace {

class Hasher {
public:
    // FNV-1a over the value's eight bytes, least significant first (inline: millions per synchronisation).
    void item(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) h_ = (h_ ^ ((v >> (8 * i)) & 0xFF)) * kFnv1a64Prime;
    }
    void key(std::int32_t k) { item(static_cast<std::uint32_t>(k)); }
    // A measured value in whole steps, halves away from zero; values beyond the range saturate.
    void q(double x, double step)
    {
        const double v = x / step;
        std::int64_t n = 0;
        if (std::isfinite(v)) n = std::fabs(v) < 9.0e18 ? std::llround(v) : (v > 0 ? INT64_MAX : INT64_MIN);
        item(static_cast<std::uint64_t>(n));
    }
    void bytes(const std::string& s) { h_ = fnv1a64(s.data(), s.size(), h_); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = kFnv1a64Start;
};

// Members ordered by key (unsigned); of several with one key the last in store order stands for it.
template <class Record, class Positions>
std::vector<std::pair<std::uint32_t, const Record*>> byKey(const std::vector<Record>& store,
                                                           const Positions& positions)
{
    std::vector<std::pair<std::uint32_t, const Record*>> out;
    out.reserve(positions.size());
    for (std::size_t i : positions) out.push_back({static_cast<std::uint32_t>(store[i].ky), &store[i]});
    // Members usually come numbered in store order: already in order, they take no sort (and no buffer).
    const auto byKeyOnly = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(out.begin(), out.end(), byKeyOnly)) std::stable_sort(out.begin(), out.end(), byKeyOnly);
    // In place: of a run of one key, the last stands at the run's first place.
    std::size_t kept = 0;
    for (const auto& kv : out) {
        if (kept > 0 && out[kept - 1].first == kv.first) out[kept - 1] = kv;
        else out[kept++] = kv;
    }
    out.resize(kept);
    return out;
}

}  // namespace

namespace {

// The owner of each record (kNone for none), read on several threads for a large store (one cache line of a
// large record each).
template <class Store, class OwnerOf>
std::vector<std::uint32_t> ownerSlots(const Store& store, OwnerOf&& ownerOf)
{
    std::vector<std::uint32_t> slot(store.size());
    const std::uint64_t threads = parallelWorkerCount(store.size());
    parallelFor(store.size(), threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        auto owner = ownerOf;  // its look-up remembers the last object, one per thread
        for (std::uint64_t i = begin; i < end; ++i) slot[i] = owner(store[i]);
    });
    return slot;
}

// One compressed table from the owners: counts, starts and positions.
void fillTable(const std::vector<std::uint32_t>& slot, std::size_t objectCount, std::vector<std::uint32_t>& start,
               std::vector<std::uint32_t>& pos)
{
    static_assert(FlatLookup<Object>::kNone == kNoGroup, "an owner of no object is no group");
    groupIntoRuns(
        slot.size(), objectCount, [&](std::size_t i) { return slot[i]; },
        [](std::size_t i) { return static_cast<std::uint32_t>(i); }, start, pos);
}

}  // namespace

MemberTable::MemberTable(const Drawing& d)
{
    constexpr std::uint32_t kNone = FlatLookup<Object>::kNone;
    // Looked up for runs of the entities and the points: the table pays for itself at as many ids.
    const FlatLookup<Object> objectAt(d.objects, d.objectIndex, d.nextId, d.entities.size() + d.points.size());
    // Members of one object mostly follow each other in the stores: look the object up once per run.
    struct PositionOf {
        const FlatLookup<Object>* objectAt;
        std::uint32_t last = 0, lastPos = kNone;
        std::uint32_t operator()(std::uint32_t ob)
        {
            if (ob == 0) return kNone;
            if (ob != last) last = ob, lastPos = objectAt->position(ob);
            return lastPos;
        }
    };
    *this = MemberTable(
        d.objects.size(),
        ownerSlots(d.entities, [p = PositionOf{&objectAt}](const Entity& e) mutable { return p(e.ob); }),
        ownerSlots(d.points, [p = PositionOf{&objectAt}](const DrawPoint& q) mutable { return p(q.ob); }),
        ownerSlots(d.objects,
                   [p = PositionOf{&objectAt}](const Object& o) mutable { return o.pa != o.id ? p(o.pa) : kNone; }));
}

MemberTable::MemberTable(std::size_t objectCount, const std::vector<std::uint32_t>& entityOwners,
                         const std::vector<std::uint32_t>& pointOwners, const std::vector<std::uint32_t>& childOwners)
{
    fillTable(entityOwners, objectCount, entityStart_, entityPos_);
    fillTable(pointOwners, objectCount, pointStart_, pointPos_);
    fillTable(childOwners, objectCount, childStart_, childPos_);
}

std::uint64_t Drawing::objectSignature(std::uint32_t objectId) const
{
    if (!findObject(objectId)) return 0;
    std::vector<std::uint32_t> e, p, c;
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (entities[i].ob == objectId) e.push_back(static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].ob == objectId) p.push_back(static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].pa == objectId && objects[i].id != objectId) c.push_back(static_cast<std::uint32_t>(i));
    return signatureOfMembers(*this, objectId, {e.data(), e.size()}, {p.data(), p.size()}, {c.data(), c.size()});
}

namespace {

// The signature over members ordered by key, one a key; `pointKey` gives the key of an entity's point by id
// (0xFFFFFFFF for none).
template <class PointKey>
std::uint64_t signatureOfOrdered(const Object& object, const std::vector<std::pair<std::uint32_t, const Entity*>>& ents,
                                 const std::vector<std::pair<std::uint32_t, const DrawPoint*>>& pts,
                                 const std::vector<std::pair<std::uint32_t, const Object*>>& kids, PointKey&& pointKey)
{
    const ObjectFrame frame = objectFrame(object);
    Hasher h;
    h.item(ents.size());
    h.item(pts.size());
    h.item(kids.size());
    for (const auto& [k, e] : ents) {
        h.item(k);
        h.item(e->k);
        h.item(e->f & kEntityClosed);
        h.item(e->ds);
        h.q(e->dl, 1e-6);
        h.item(e->fl);
        h.item(e->hp);
        h.q(e->hs, 1e-6);
        h.q(e->ha, 1e-6);
        if (e->k == KindCircle) {
            double r = 0.0;
            glm::dvec3 n;
            normalRadiusToLocal(frame.r, frame.s, e->r, e->n, r, n);
            h.q(r, 1e-6);
            for (int i = 0; i < 3; ++i) h.q(n[i], 1e-6);
        }
        if (e->k >= KindEllipse && e->k <= KindLeader) {
            const TextFrameLocal t = textFrameToLocal(frame, *e);
            for (int i = 0; i < 3; ++i) h.q(t.normal[i], 1e-6);
            if (e->k == KindEllipse) {
                h.q(e->ra, 1e-9);
                h.q(e->a0, 1e-9);
                h.q(e->a1, 1e-9);
            } else {
                for (int i = 0; i < 3; ++i) h.q(t.direction[i], 1e-6);
                h.q(t.height, 1e-6);
                h.q(t.boxWidth, 1e-6);
                h.item(e->jt);
                h.bytes(e->tx);
            }
        }
        for (std::uint32_t id : e->pts) h.item(pointKey(id));
    }
    for (const auto& [k, p] : pts) {
        h.item(k);
        for (int i = 0; i < 3; ++i) h.q(p->lc[i], 1e-6);
        h.item(p->f & (kPointStandalone | kPointKeep));
    }
    for (const auto& [k, c] : kids) {
        h.item(k);
        h.item(c->df);
        glm::dvec3 pos;
        Mat3 lin;
        relativePlacement(object, *c, pos, lin);
        for (int i = 0; i < 3; ++i) h.q(pos[i], 1e-6);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) h.q(lin[i][j], 1e-8);
    }
    return h.value();
}


}  // namespace

std::uint64_t signatureOfMembers(const Drawing& d, std::uint32_t objectId, MemberSpan memberEntities,
                                 MemberSpan memberPoints, MemberSpan memberChildren,
                                 const FlatLookup<DrawPoint>* points)
{
    const Object* object = d.findObject(objectId);
    if (!object) return 0;
    // Ordered by key; of several members with one key the last in store order stands for it.
    return signatureOfOrdered(*object, byKey(d.entities, memberEntities), byKey(d.points, memberPoints),
                              byKey(d.objects, memberChildren), [&](std::uint32_t id) {
                                  const DrawPoint* p = points ? points->find(id) : d.findPoint(id);
                                  return p ? static_cast<std::uint32_t>(p->ky) : 0xFFFFFFFFu;
                              });
}

std::uint64_t signatureOfNewMembers(const Object& placement, const std::vector<Entity>& entities,
                                    const std::vector<DrawPoint>& points)
{
    // Keys as the synchronisation numbers an object's members afresh: 1, 2, ... over the entities, then on over
    // the points.
    std::vector<std::pair<std::uint32_t, const Entity*>> ents;
    ents.reserve(entities.size());
    for (const Entity& e : entities) ents.push_back({static_cast<std::uint32_t>(ents.size() + 1), &e});
    std::vector<DrawPoint> local(points);
    const ObjectFrame frame = objectFrame(placement);
    std::vector<std::pair<std::uint32_t, const DrawPoint*>> pts;
    pts.reserve(local.size());
    IdIndex keyAt;
    keyAt.reserve(local.size());
    for (DrawPoint& p : local) {
        pointToLocal(frame, p);
        const std::uint32_t key = static_cast<std::uint32_t>(entities.size() + pts.size() + 1);
        if (keyAt.position(p.id) == IdIndex::kNone) keyAt.set(p.id, key);
        pts.push_back({key, &p});
    }
    return signatureOfOrdered(placement, ents, pts, {}, [&](std::uint32_t id) {
        const std::size_t key = keyAt.position(id);
        return key == IdIndex::kNone ? 0xFFFFFFFFu : static_cast<std::uint32_t>(key);
    });
}

}  // namespace zelt::draw
