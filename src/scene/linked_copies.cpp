// Keeping linked copies equal: structural repairs after every edit and copying a changed copy to the others.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/parallel.h"
#include "scene/drawing.h"
#include "scene/object_frame.h"
#include "scene/object_members.h"

namespace zelt::draw {

namespace {
constexpr int kMaxDepth = 64;
}

bool Drawing::syncLinkedCopies()
{
    // 1. nothing object-related at all
    auto anyMember = [&] {
        return std::any_of(entities.begin(), entities.end(), [](const Entity& e) { return e.ob != 0; }) ||
               std::any_of(points.begin(), points.end(), [](const DrawPoint& p) { return p.ob != 0; });
    };
    if (objects.empty() && !anyMember()) {
        defs.clear();
        return false;
    }
    bool changed = false;

    // 2. references (members of one object mostly follow each other: one lookup per run). The same pass
    // over the entities counts the owners of each point for phase 3 and notes the objects entities use for
    // phase 4; neither reads anything the rest of this phase changes.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> owner(points.size(), kNone);  // per point: the object of its first user
    std::vector<char> mixed(points.size(), 0);               // and whether its users differ
    std::unordered_set<std::uint32_t> usedByEntities;
    {
        const FlatLookup<Object> objectAt(objects, objectIndex, nextId);
        std::uint32_t last = 0;
        bool lastFound = false;
        auto exists = [&](std::uint32_t ob) {
            if (ob != last) last = ob, lastFound = objectAt.find(ob) != nullptr;
            return lastFound;
        };
        const FlatLookup<DrawPoint> pointAt(points, pointIndex, nextId);
        std::uint32_t lastUsed = 0;
        for (Entity& e : entities) {
            if (e.ob != 0 && !exists(e.ob)) e.ob = 0, e.ky = 0;
            if (e.ob != lastUsed) usedByEntities.insert(e.ob), lastUsed = e.ob;
            for (std::uint32_t id : e.pts) {
                const std::uint32_t pi = pointAt.position(id);
                if (pi == FlatLookup<DrawPoint>::kNone) continue;
                if (owner[pi] == kNone) owner[pi] = e.ob;
                else if (owner[pi] != e.ob) mixed[pi] = 1;
            }
        }
        for (DrawPoint& p : points)
            if (p.ob != 0 && !exists(p.ob)) {
                p.ob = 0;
                p.ky = 0;
                p.f = static_cast<std::uint8_t>(p.f & ~kPointLocalValid);
            }
    }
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
        std::unordered_set<std::uint32_t> defIds;
        for (const Def& d : defs) defIds.insert(d.id);
        for (Object& o : objects)
            if (o.df == 0 || !defIds.count(o.df)) {
                o.df = addDef(o.nm);
                defIds.insert(o.df);
            }
    }
    {
        std::unordered_set<std::uint32_t> used;
        for (const Object& o : objects) used.insert(o.df);
        defs.erase(std::remove_if(defs.begin(), defs.end(), [&](const Def& d) { return !used.count(d.id); }),
                   defs.end());
    }

    // 3. unshare points between objects. Owners are counted first, so a top-level point joins an object
    // only when every entity that uses it is in that one object, whatever the store order.
    {
        for (std::size_t pi = 0; pi < points.size(); ++pi) {
            DrawPoint& p = points[pi];
            if (p.ob == 0 && owner[pi] != kNone && owner[pi] != 0 && !mixed[pi]) {
                p.ob = owner[pi];
                p.ky = 0;
                p.f = static_cast<std::uint8_t>(p.f & ~kPointLocalValid);
            }
        }
        bool foreign = false;
        for (std::size_t pi = 0; pi < points.size() && !foreign; ++pi)
            foreign = owner[pi] != kNone && (mixed[pi] || owner[pi] != points[pi].ob);
        bool copied = false;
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
    }

    // 4. empty objects
    for (bool removed = true; removed;) {
        removed = false;
        std::unordered_set<std::uint32_t> named = usedByEntities;  // entity objects stay as phase 2 left them
        std::uint32_t last = 0;
        auto name = [&](std::uint32_t ob) {
            if (ob != last) named.insert(ob), last = ob;  // runs of one object cost one insert
        };
        for (const DrawPoint& p : points) name(p.ob);
        for (const Object& o : objects) name(o.pa);
        const std::size_t before = objects.size();
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const Object& o) {
                                         return !named.count(o.id) && !(openObject && isInObject(o.id, openObject));
                                     }),
                      objects.end());
        if (objects.size() != before) {
            removed = changed = true;
            rebuildIndex();
        }
    }

    // Members are gathered once here: neither the key numbering nor the placement fit adds or removes a
    // record, so the store positions hold until phase 7 copies.
    MemberIndex members = gatherMembers(*this);

    // 5. keys, object by object in store order
    {
        std::vector<std::vector<std::int32_t*>> keysOf(objects.size());
        const FlatLookup<Object> objectAt(objects, objectIndex, nextId);
        for (std::size_t oi = 0; oi < objects.size(); ++oi) {
            if (objectAt.position(objects[oi].id) != oi) continue;  // a repeated id: the indexed one holds the keys
            auto it = members.find(objects[oi].id);
            if (it == members.end()) continue;
            const ObjectMembers& m = it->second;
            std::vector<std::int32_t*>& k = keysOf[oi];
            k.reserve(m.entities.size() + m.points.size() + m.children.size());
            for (std::size_t i : m.entities) k.push_back(&entities[i].ky);
            for (std::size_t i : m.points) k.push_back(&points[i].ky);
            for (std::size_t i : m.children) k.push_back(&objects[i].ky);
        }
        std::unordered_map<std::uint32_t, Def*> defById;
        for (Def& d : defs) defById[d.id] = &d;
        auto defOf = [&](const Object& o) -> Def* {
            auto it = defById.find(o.df);
            return it == defById.end() ? nullptr : it->second;
        };
        std::vector<char> kept(objects.size(), 0);
        std::vector<char> seen;
        for (std::size_t oi = 0; oi < objects.size(); ++oi) {
            std::vector<std::int32_t*>& keys = keysOf[oi];
            // A repeated key is cleared (the first keeps it); keys are usually dense, so a bitmap serves.
            std::int64_t highest = 0;
            for (std::int32_t* k : keys) highest = std::max<std::int64_t>(highest, *k);
            const bool dense = highest <= static_cast<std::int64_t>(4 * keys.size() + 1024);
            std::unordered_set<std::int32_t> sparse;
            if (dense) seen.assign(static_cast<std::size_t>(highest) + 1, 0);
            // The next key of the definition follows every key left standing (one walk: keys are scattered
            // over large records, so each walk costs a cache miss per member).
            Def* def = defOf(objects[oi]);
            auto raise = [&](std::int32_t key) {
                if (def && key >= def->nk) def->nk = key + 1;
            };
            for (std::int32_t* k : keys) {
                if (*k == 0) {
                    raise(0);
                    continue;
                }
                bool repeated = false;
                if (dense && *k > 0) {
                    repeated = seen[static_cast<std::size_t>(*k)] != 0;
                    seen[static_cast<std::size_t>(*k)] = 1;
                } else {
                    repeated = !sparse.insert(*k).second;
                }
                if (repeated) *k = 0;
                else kept[oi] = 1;
                raise(*k);
            }
        }
        for (Def& d : defs) d.nk = std::max(d.nk, 1);
        for (std::size_t oi = 0; oi < objects.size(); ++oi) {
            Def* d = defOf(objects[oi]);
            if (!d) continue;
            if (kept[oi]) {
                for (std::int32_t* k : keysOf[oi])
                    if (*k == 0) *k = d->nk++;
            } else {
                std::int32_t n = 0;
                for (std::int32_t* k : keysOf[oi]) *k = ++n;
                d->nk = std::max(d->nk, n + 1);
            }
        }
    }

    // 6. placements from moved points
    if (fitObjectPlacements()) changed = true;

    // 7. carry changes between instances. Members and instances are gathered once and again only after a
    // copy changed the stores, so a pass over an unchanged drawing is linear in its size.
    std::unordered_set<std::uint32_t> fresh;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> instancesOf;
    auto gatherInstances = [&] {
        instancesOf.clear();
        for (const Object& o : objects) instancesOf[o.df].push_back(o.id);
    };
    gatherInstances();
    // Signatures stay valid until a copy changes that object's contents. They are independent of each other
    // and read-only, so a large drawing computes them all at once on several threads.
    std::unordered_map<std::uint32_t, std::uint64_t> cached;
    // Valid until the first copy adds or removes points.
    const FlatLookup<DrawPoint> pointAt(points, pointIndex, nextId);
    bool pointAtValid = true;
    {
        std::size_t total = 0;
        for (const auto& kv : members) total += kv.second.entities.size() + kv.second.points.size();
        std::vector<std::uint64_t> all(objects.size(), 0);
        const std::uint64_t threads = total >= 20000 ? std::min<std::uint64_t>(hardwareThreads(), 8) : 1;
        parallelFor(objects.size(), threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t i = begin; i < end; ++i) {
                auto it = members.find(objects[i].id);
                all[i] = it == members.end() ? 0 : signatureOfMembers(*this, objects[i].id, it->second, &pointAt);
            }
        });
        cached.reserve(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) cached[objects[i].id] = all[i];
    }
    // Members are gathered again only when a signature is missing after a copy changed the stores.
    bool membersStale = false;
    auto signature = [&](std::uint32_t id) {
        auto it = cached.find(id);
        if (it != cached.end()) return it->second;
        if (membersStale) {
            members = gatherMembers(*this);
            membersStale = false;
        }
        const std::uint64_t s = signatureOfMembers(*this, id, members[id], pointAtValid ? &pointAt : nullptr);
        cached[id] = s;
        return s;
    };
    for (int pass = 0; pass < 8; ++pass) {
        bool copiedInPass = false;
        for (std::size_t di = 0; di < defs.size(); ++di) {
            const std::uint32_t defId = defs[di].id;
            const std::vector<std::uint32_t> inst = instancesOf[defId];
            bool nested = false;
            for (std::uint32_t a : inst)
                for (std::uint32_t b : inst)
                    if (a != b && isInObject(a, b)) nested = true;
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
                copyObjectContents(src, inst[i], fresh);
                pointAtValid = false;
                for (std::uint32_t id : objectSubtree(inst[i])) cached.erase(id);
                changed = copiedInPass = copiedHere = true;
            }
            if (copiedHere) {
                membersStale = true;
                gatherInstances();
            }
            if (Def* d = findDef(defId)) d->sg = signature(src);
            for (std::uint32_t id : inst) fresh.erase(id);
        }
        if (!copiedInPass) break;
    }
    return changed;
}

void Drawing::copyObjectContents(std::uint32_t aId, std::uint32_t bId, std::unordered_set<std::uint32_t>& newObjects)
{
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
    for (const DrawPoint& p : points)  // one pass over the store for both objects
        if (p.ob == bId) bPoints[p.ky] = p.id;
        else if (p.ob == aId) aPoints.push_back(p);
    for (const DrawPoint& ap : aPoints) {
        std::uint32_t target = 0;
        if (auto it = bPoints.find(ap.ky); it != bPoints.end() && ap.ky != 0) target = it->second;
        if (!target) {
            DrawPoint c = ap;
            c.id = takeId();
            if (c.id == 0) continue;
            c.ob = bId;
            std::memcpy(c.li, bObj.li, sizeof c.li);
            addPointRecord(c);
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
    for (const Entity& e : entities)
        if (e.ob == bId) bEntities[e.ky] = e.id;
        else if (e.ob == aId) aEntities.push_back(e);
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
            addEntity(c);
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
            setObjectXform(existing, isFinite(pivot) ? pivot : ex->pv, deg, sc);
            keptChildren.insert(existing);
            continue;
        }
        if (ex) eraseObject(existing);
        Object copy = c;
        copy.id = takeId();
        if (copy.id == 0) continue;
        copy.pa = bId;
        copy.pv = isFinite(pivot) ? pivot : bObj.pv;
        copy.rt = deg;
        copy.sc = sc;
        std::memcpy(copy.li, bObj.li, sizeof copy.li);
        addObjectRecord(copy);
        newObjects.insert(copy.id);
        keptChildren.insert(copy.id);
    }
    // 4.-6. what B had and A has not
    std::vector<std::uint32_t> dropChildren;
    for (const Object& o : objects)
        if (o.pa == bId && !keptChildren.count(o.id)) dropChildren.push_back(o.id);
    for (std::uint32_t id : dropChildren) eraseObject(id);
    const std::size_t entitiesBefore = entities.size(), pointsBefore = points.size();
    entities.erase(std::remove_if(entities.begin(), entities.end(),
                                  [&](const Entity& e) {
                                      return e.ob == bId &&
                                             (!keptEntities.count(e.id) ||
                                              std::find(e.pts.begin(), e.pts.end(), 0u) != e.pts.end());
                                  }),
                   entities.end());
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const DrawPoint& p) { return p.ob == bId && !keptPoints.count(p.id); }),
                 points.end());
    // Appends were indexed as they happened; only removals move records.
    if (entities.size() != entitiesBefore || points.size() != pointsBefore || !dropChildren.empty()) rebuildIndex();
}

}  // namespace zelt::draw
