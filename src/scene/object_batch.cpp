// Making objects: unique object names, the grouping of entities, Points and objects into a new object, and the
// index that lets one edit make many objects without walking the drawing once per object.
#include "scene/object_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/parallel.h"
#include "scene/drawing.h"
#include "scene/object_members.h"
#include "scene/object_frame.h"
#include "scene/vr_shared.h"

namespace zelt::draw {

namespace {

constexpr std::size_t kMaxObjectName = 63;

std::string objectName(const Drawing& d, std::uint32_t id)
{
    const Object* o = d.findObject(id);
    return o ? std::string(o->nm) : std::string("?");
}

// Names are stored in 63 characters: every candidate is made to fit before it is compared, so the result is
// unique as stored (a cut never turns "... 2" back into a taken name). `nextNumber`, when given, holds per stem
// the first number not known to be taken, and is moved on past the answer.
template <class Taken>
std::string uniqueName(const char* name, const Taken& taken, std::unordered_map<std::string, std::uint64_t>* nextNumber)
{
    std::string base = name && name[0] ? std::string(name) : std::string("Object");
    if (base.size() > kMaxObjectName) base.resize(kMaxObjectName);
    if (!taken(base)) return base;
    std::size_t end = base.size();
    while (end > 0 && base[end - 1] >= '0' && base[end - 1] <= '9') --end;
    std::string stem = base;
    if (end < base.size() && end >= 1 && base[end - 1] == ' ') stem = base.substr(0, end - 1);
    std::uint64_t n = 2;
    if (nextNumber)
        if (const auto it = nextNumber->find(stem); it != nextNumber->end()) n = std::max(n, it->second);
    for (;; ++n) {
        const std::string suffix = " " + std::to_string(n);
        std::string s = stem;
        if (s.size() + suffix.size() > kMaxObjectName) s.resize(kMaxObjectName - suffix.size());
        const std::string candidate = s + suffix;
        if (!taken(candidate)) {
            if (nextNumber) (*nextNumber)[stem] = n + 1;
            return candidate;
        }
    }
}

// The scales an object may take (the bound the placement edits use).
bool usableScale(const glm::dvec3& s)
{
    return isFinite(s) && std::fabs(s.x) > 1e-12 && std::fabs(s.y) > 1e-12 && std::fabs(s.z) > 1e-12;
}

}  // namespace

std::string Drawing::uniqueObjectName(const char* name) const
{
    std::unordered_set<std::string> names;
    names.reserve(objects.size());
    for (const Object& o : objects) names.insert(o.nm);
    return uniqueName(name, [&](const std::string& candidate) { return names.count(candidate) != 0; }, nullptr);
}

void ObjectCreationIndex::catchUp(const Drawing& d)
{
    if (d.entities.size() < entitiesSeen) {
        uses.clear();
        entitiesSeen = 0;
    }
    for (; entitiesSeen < d.entities.size(); ++entitiesSeen)
        for (std::uint32_t p : d.entities[entitiesSeen].pts) ++uses[p];
    catchUpNames(d);
}

void ObjectCreationIndex::catchUpNames(const Drawing& d)
{
    if (d.objects.size() < objectsSeen) {
        names.clear();
        nextNumber.clear();
        objectsSeen = 0;
    }
    for (; objectsSeen < d.objects.size(); ++objectsSeen) names.insert(d.objects[objectsSeen].nm);
}

void ObjectCreationIndex::learnFor(const Drawing& d, const FlatKeyTable<>& points)
{
    uses.clear();
    for (const Entity& e : d.entities)
        for (std::uint32_t p : e.pts)
            if (points.contains(p)) ++uses[p];
    entitiesSeen = d.entities.size();
    names.clear();
    nextNumber.clear();
    objectsSeen = 0;
    for (; objectsSeen < d.objects.size(); ++objectsSeen) names.insert(d.objects[objectsSeen].nm);
}

std::string ObjectCreationIndex::takeName(const char* name)
{
    std::string made = uniqueName(name, [&](const std::string& candidate) { return names.count(candidate) != 0; },
                                  &nextNumber);
    names.insert(made);
    return made;
}

namespace {

// A new object in the open object, its id the counter's next: named as given (unique already), at the pivot,
// with the rotation (degrees) and scale unless no object may have them, its colour, layer and colour-by-layer
// those of the member it is made from first; its definition made after it.
const Object& addNewObject(Drawing& d, const std::string& name, const glm::dvec3& pivot, const glm::dvec3& rotationDeg,
                           const glm::dvec3& scale, const Rgba& rgba, const char* layer, bool colourByLayer)
{
    Object o;
    o.id = d.takeId();
    setFixedText(o.nm, name.c_str());
    o.pv = pivot;
    o.pa = d.openObject;
    if (isFinite(rotationDeg) && usableScale(scale)) {
        o.rt = rotationDeg;
        o.sc = scale;
    }
    o.rgba = rgba;
    std::memcpy(o.li, layer, sizeof o.li);
    o.f = colourByLayer ? kObjectColourByLayer : 0;
    o.df = d.addDef(o.nm);
    d.addObjectRecord(o);
    return *d.findObject(o.id);
}

}  // namespace

std::uint32_t createObjectIndexed(Drawing& d, ObjectCreationIndex& index, const std::vector<std::uint32_t>& entityIds,
                                  const std::vector<std::uint32_t>& pointIds, const char* name,
                                  const glm::dvec3& pivot, std::string* error,
                                  const std::vector<std::uint32_t>& objectIds,
                                  const std::vector<std::uint32_t>& extraPointIds,
                                  std::vector<std::pair<std::uint32_t, std::uint32_t>>* copiedPoints,
                                  const glm::dvec3& rotationDeg, const glm::dvec3& scale)
{
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return 0u;
    };
    if (!isFinite(pivot)) return refuse("the pivot is not a finite position -- place it again");
    const std::uint32_t open = d.openObject;
    // 1. objects of the open object
    std::vector<std::uint32_t> groupedObjects;
    for (std::uint32_t id : objectIds) {
        const Object* o = d.findObject(id);
        if (o && o->pa == open && std::find(groupedObjects.begin(), groupedObjects.end(), id) == groupedObjects.end())
            groupedObjects.push_back(id);
    }
    auto insideGrouped = [&](std::uint32_t ob) {
        const std::uint32_t top = d.childOnPathTo(ob, open);
        return top != 0 && std::find(groupedObjects.begin(), groupedObjects.end(), top) != groupedObjects.end();
    };
    // 2. entities
    std::vector<std::uint32_t> grouped;
    FlatKeyTable<> groupedSet(entityIds.size());
    for (std::uint32_t id : entityIds) {
        const Entity* e = d.findEntity(id);
        if (!e || groupedSet.contains(id)) continue;
        if (e->ob == open) {
            grouped.push_back(id);
            groupedSet.insert(id);
        } else if (!insideGrouped(e->ob)) {
            return refuse("part of it is already in the object '" + objectName(d, e->ob) + "'");
        }
    }
    // 3. how often the new object's entities use each point: a point with more uses than these is also used
    // outside it. Only grouping whole objects needs a walk over the entities (their members).
    FlatKeyMap<std::uint32_t> usesInside(grouped.size());
    for (std::uint32_t id : grouped)
        for (std::uint32_t p : d.findEntity(id)->pts) ++usesInside[p];
    if (!groupedObjects.empty()) {
        std::unordered_set<std::uint32_t> groupedTree;
        for (std::uint32_t o : groupedObjects)
            for (std::uint32_t id : d.objectSubtree(o)) groupedTree.insert(id);
        for (const Entity& e : d.entities)
            if (e.ob != 0 && groupedTree.count(e.ob) && !groupedSet.contains(e.id))
                for (std::uint32_t p : e.pts) ++usesInside[p];
    }
    auto usesOf = [&](std::uint32_t p) {
        const std::uint32_t* n = index.uses.find(p);
        return n ? *n : 0u;
    };
    auto usedOutside = [&](std::uint32_t p) {
        const std::uint32_t* inside = usesInside.find(p);
        return usesOf(p) > (inside ? *inside : 0u);
    };
    // 4. standalone Points
    std::vector<std::uint32_t> standalone;
    for (std::uint32_t id : pointIds) {
        const DrawPoint* p = d.findPoint(id);
        if (!p || !(p->f & kPointStandalone) || usesOf(id) != 0) continue;
        if (p->ob == open) {
            if (std::find(standalone.begin(), standalone.end(), id) == standalone.end()) standalone.push_back(id);
        } else if (!insideGrouped(p->ob)) {
            return refuse("a Point is already in the object '" + objectName(d, p->ob) + "'");
        }
    }
    // 5.
    if (grouped.empty() && standalone.empty() && groupedObjects.empty())
        return refuse("select lines, curves, Points or objects first");
    if (d.nextId == 0 ||
        static_cast<std::uint64_t>(d.nextId) + usesInside.size() + extraPointIds.size() + 2 >= 0xFFFFFFFFull)
        return refuse("the drawing has run out of ids -- save it and open it again");

    // 6./7. unshare points also used outside the new object (decided on the uses before any copy)
    std::unordered_set<std::uint32_t> shared;
    for (const std::uint64_t p : usesInside.keys())
        if (usedOutside(std::uint32_t(p))) shared.insert(std::uint32_t(p));
    for (std::uint32_t id : extraPointIds)
        if (usedOutside(id)) shared.insert(id);
    std::unordered_map<std::uint32_t, std::uint32_t> copies;
    auto copyOf = [&](std::uint32_t id) {
        if (auto it = copies.find(id); it != copies.end()) return it->second;
        DrawPoint c = *d.findPoint(id);
        c.id = d.takeId();
        c.f = static_cast<std::uint8_t>(c.f & ~(kPointStandalone | kPointKeep));
        c.ky = 0;
        d.addPointRecord(c);
        copies[id] = c.id;
        if (copiedPoints) copiedPoints->push_back({id, c.id});
        return c.id;
    };
    // Nothing to unshare leaves the point lists as they are.
    if (!shared.empty())
        for (std::uint32_t id : grouped) {
            std::vector<std::uint32_t> pts = d.findEntity(id)->pts;
            for (std::uint32_t& p : pts)
                if (shared.count(p) && d.findPoint(p)) {
                    --index.uses[p];
                    p = copyOf(p);
                    ++index.uses[p];
                }
            d.findEntity(id)->pts = std::move(pts);
        }
    std::vector<std::uint32_t> extras;
    for (std::uint32_t id : extraPointIds) {
        const DrawPoint* p = d.findPoint(id);
        if (!p) continue;
        std::uint32_t use = id;
        if (p->ob != open || shared.count(id)) use = copyOf(id);
        if (std::find(extras.begin(), extras.end(), use) == extras.end()) extras.push_back(use);
    }
    // 8. the object and its definition
    const Object& made = [&]() -> const Object& {
        const std::string unique = index.takeName(name);
        if (!grouped.empty()) {
            const Entity& first = *d.findEntity(grouped.front());
            return addNewObject(d, unique, pivot, rotationDeg, scale, first.rgba, first.li,
                                (first.f & kEntityColourByLayer) != 0);
        }
        if (!standalone.empty()) {
            const DrawPoint& first = *d.findPoint(standalone.front());
            return addNewObject(d, unique, pivot, rotationDeg, scale, first.rgba, first.li,
                                (first.f & kPointColourByLayer) != 0);
        }
        const Object& first = *d.findObject(groupedObjects.front());
        return addNewObject(d, unique, pivot, rotationDeg, scale, first.rgba, first.li,
                            (first.f & kObjectColourByLayer) != 0);
    }();
    // 9. membership
    const ObjectFrame frame = objectFrame(made);
    auto join = [&](std::uint32_t pid) {
        DrawPoint* p = d.findPoint(pid);
        if (!p) return;
        p->ob = made.id;
        p->ky = 0;
        pointToLocal(frame, *p);
    };
    for (std::uint32_t id : grouped) {
        Entity* e = d.findEntity(id);
        e->ob = made.id;
        e->ky = 0;
        for (std::uint32_t p : e->pts) join(p);
    }
    for (std::uint32_t id : standalone) join(id);
    std::unordered_set<std::uint32_t> usedNow;
    if (!extras.empty())
        for (std::uint32_t id : grouped)
            for (std::uint32_t p : d.findEntity(id)->pts) usedNow.insert(p);
    for (std::uint32_t id : extras) {
        join(id);
        DrawPoint* p = d.findPoint(id);
        if (p && !usedNow.count(id) && !(p->f & kPointStandalone)) p->f |= kPointKeep;
    }
    for (std::uint32_t id : groupedObjects) {
        Object* g = d.findObject(id);
        g->pa = made.id;
        g->ky = 0;
    }
    index.objectsSeen = d.objects.size();  // its name is in already
    return made.id;
}

std::uint32_t Drawing::createObject(const std::vector<std::uint32_t>& entityIds,
                                    const std::vector<std::uint32_t>& pointIds, const char* name,
                                    const glm::dvec3& pivot, std::string* error,
                                    const std::vector<std::uint32_t>& objectIds,
                                    const std::vector<std::uint32_t>& extraPointIds,
                                    std::vector<std::pair<std::uint32_t, std::uint32_t>>* copiedPoints)
{
    // The uses asked are those of the points of the entities grouped and the Points named; grouping whole
    // objects also asks for their members' points, so it learns them all.
    ObjectCreationIndex index;
    if (objectIds.empty()) {
        FlatKeyTable<> asked(pointIds.size() + extraPointIds.size() + entityIds.size());
        for (std::uint32_t id : pointIds) asked.insert(id);
        for (std::uint32_t id : extraPointIds) asked.insert(id);
        for (std::uint32_t id : entityIds)
            if (const Entity* e = findEntity(id))
                for (std::uint32_t p : e->pts) asked.insert(p);
        index.learnFor(*this, asked);
    } else {
        index.catchUp(*this);
    }
    return createObjectIndexed(*this, index, entityIds, pointIds, name, pivot, error, objectIds, extraPointIds,
                               copiedPoints, glm::dvec3(0.0), glm::dvec3(1.0));
}

namespace {

bool canAddOverNewMembers(const Drawing& d, const glm::dvec3& pivot)
{
    return isFinite(pivot) && d.nextId != 0 && std::uint64_t(d.nextId) + 2 < 0xFFFFFFFFull;
}

std::uint32_t addOverNewMembers(Drawing& d, const Entity& first, const std::string& unique, const glm::dvec3& pivot)
{
    return addNewObject(d, unique, pivot, glm::dvec3(0.0), glm::dvec3(1.0), first.rgba, first.li,
                        (first.f & kEntityColourByLayer) != 0)
        .id;
}

}  // namespace

std::uint32_t addObjectOverNewMembers(Drawing& d, const Entity& first, const char* name, const glm::dvec3& pivot)
{
    return canAddOverNewMembers(d, pivot) ? addOverNewMembers(d, first, d.uniqueObjectName(name), pivot) : 0;
}

void placeInPlace(Drawing& d, const std::vector<PlacementInPlace>& placements)
{
    // A flat table by id of each definition's count of objects: a push may place a hundred thousand objects,
    // each with a definition of its own.
    IdIndex defSlot;
    std::vector<std::size_t> uses;
    defSlot.reserve(d.objects.size());
    for (const Object& o : d.objects)
        if (o.df) {
            std::size_t slot = defSlot.position(o.df);
            if (slot == IdIndex::kNone) defSlot.set(o.df, slot = uses.size()), uses.push_back(0);
            ++uses[slot];
        }
    const auto usesOfDef = [&](std::uint32_t df) {
        const std::size_t slot = defSlot.position(df);
        return slot == IdIndex::kNone ? std::size_t(0) : uses[slot];
    };
    // Objects by store position (the store does not change here): a table by id looked up once per
    // placement and once per run of points, as every point of the drawing is walked.
    const FlatLookup<Object> objectAt(d.objects, d.objectIndex, d.nextId, d.points.size() + placements.size());
    constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;
    std::vector<std::uint32_t> frameAt(d.objects.size(), kNoFrame);  // by the object's store position
    std::vector<ObjectFrame> frames;
    frames.reserve(placements.size());
    for (const PlacementInPlace& c : placements) {
        const std::uint32_t at = objectAt.position(c.object);
        if (at == FlatLookup<Object>::kNone) continue;
        Object* o = &d.objects[at];
        if (o->df && usesOfDef(o->df) > 1) {
            d.movePivot(c.object, c.pivot);
            d.setObjectRotationScale(c.object, c.rotationDeg, c.scale);
            continue;
        }
        if (isFinite(c.pivot)) o->pv = c.pivot;
        if (isFinite(c.rotationDeg) && usableScale(c.scale)) {
            o->rt = c.rotationDeg;
            o->sc = c.scale;
        }
        if (frameAt[at] != kNoFrame) {
            frames[frameAt[at]] = objectFrame(*o);
        } else {
            frameAt[at] = std::uint32_t(frames.size());
            frames.push_back(objectFrame(*o));
        }
    }
    if (frames.empty()) return;
    // Points of one object mostly follow each other: one look-up per run. Each point is written alone, so a
    // drawing of many points is walked on several threads.
    std::vector<DrawPoint>& points = d.points;
    parallelFor(points.size(), parallelWorkerCount(points.size()), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        std::uint32_t lastObject = 0, lastFrame = kNoFrame;
        for (std::uint64_t i = begin; i < end; ++i) {
            DrawPoint& p = points[i];
            if (p.ob == 0) continue;
            if (p.ob != lastObject) {
                lastObject = p.ob;
                const std::uint32_t at = objectAt.position(p.ob);
                lastFrame = at == FlatLookup<Object>::kNone ? kNoFrame : frameAt[at];
            }
            if (lastFrame == kNoFrame) continue;
            p.lc = frames[lastFrame].worldToLocal(p.p);
            p.f |= kPointLocalValid;
        }
    });
}

// The drawing is learnt at the first object or name asked for: an edit that makes none (a push that only
// updates objects) walks nothing.
ObjectBatch::ObjectBatch(Drawing& drawing) : drawing_(drawing) {}

std::uint32_t ObjectBatch::create(const std::vector<std::uint32_t>& entityIds,
                                  const std::vector<std::uint32_t>& pointIds, const char* name,
                                  const glm::dvec3& pivot, std::string* error, const glm::dvec3& rotationDeg,
                                  const glm::dvec3& scale)
{
    index_.catchUp(drawing_);
    return createObjectIndexed(drawing_, index_, entityIds, pointIds, name, pivot, error, {}, {}, nullptr,
                               rotationDeg, scale);
}

std::uint32_t ObjectBatch::createOverNewMembers(const Entity& first, const char* name, const glm::dvec3& pivot)
{
    if (!canAddOverNewMembers(drawing_, pivot)) return 0;
    index_.catchUpNames(drawing_);
    const std::uint32_t id = addOverNewMembers(drawing_, first, index_.takeName(name), pivot);
    index_.objectsSeen = drawing_.objects.size();  // its name is in already
    return id;
}

std::string ObjectBatch::uniqueName(const char* name)
{
    index_.catchUp(drawing_);
    return index_.takeName(name);
}

}  // namespace zelt::draw
