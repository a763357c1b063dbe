// Object nesting, visibility, definitions of objects and unique object names.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "scene/drawing.h"
#include "scene/object_frame.h"

#include <glm/common.hpp>

namespace zelt::draw {

namespace {
constexpr int kMaxParentSteps = 64;
constexpr std::size_t kMaxObjectName = 63;
}  // namespace

bool Drawing::isInObject(std::uint32_t container, std::uint32_t id) const
{
    if (container == 0) return false;
    for (int step = 0; step < kMaxParentSteps && id != 0; ++step) {
        if (id == container) return true;
        const Object* o = findObject(id);
        if (!o) return false;
        id = o->pa;
    }
    return false;
}

bool Drawing::isObjectShown(std::uint32_t objectId) const
{
    if (openObject != 0) return objectId != 0 && isInObject(openObject, objectId);
    std::uint32_t id = objectId;
    for (int step = 0; step < kMaxParentSteps && id != 0; ++step) {
        const Object* o = findObject(id);
        if (!o) break;
        if (o->f & kObjectHidden) return false;
        id = o->pa;
    }
    return true;
}

bool Drawing::isEntityShown(const Entity& entity) const
{
    return isObjectShown(entity.ob) && (hiddenIds.empty() || !hiddenIds.count(entity.id));
}

bool Drawing::isPointShown(const DrawPoint& point) const
{
    return isObjectShown(point.ob) && (hiddenIds.empty() || !hiddenIds.count(point.id));
}

bool Drawing::isShownOutsideOpenObject(std::uint32_t objectId) const
{
    if (openObject == 0) return false;
    if (objectId != 0 && isInObject(openObject, objectId)) return false;
    std::uint32_t id = objectId;
    for (int step = 0; step < kMaxParentSteps && id != 0; ++step) {
        const Object* o = findObject(id);
        if (!o) break;
        if (o->f & kObjectHidden) return false;
        id = o->pa;
    }
    return true;
}

std::uint32_t Drawing::childOnPathTo(std::uint32_t id, std::uint32_t ancestor) const
{
    for (int step = 0; step < kMaxParentSteps && id != 0; ++step) {
        const Object* o = findObject(id);
        if (!o) return 0;
        if (o->pa == ancestor) return o->id;
        id = o->pa;
    }
    return 0;
}

std::uint32_t Drawing::outermostObject(std::uint32_t objectId) const
{
    if (objectId == 0 || objectId == openObject) return 0;
    const std::uint32_t outer = childOnPathTo(objectId, openObject);
    return outer == selectedObject ? 0 : outer;
}

std::vector<std::uint32_t> Drawing::objectsOfDef(std::uint32_t defId) const
{
    std::vector<std::uint32_t> ids;
    if (defId == 0) return ids;
    for (const Object& o : objects)
        if (o.df == defId) ids.push_back(o.id);
    return ids;
}

std::string Drawing::uniqueObjectName(const char* name) const
{
    // Names are stored in 63 characters: every candidate is made to fit before it is compared, so the
    // result is unique as stored (a cut never turns "... 2" back into a taken name).
    std::string base = name && name[0] ? std::string(name) : std::string("Object");
    if (base.size() > kMaxObjectName) base.resize(kMaxObjectName);
    std::unordered_set<std::string> names;
    names.reserve(objects.size());
    for (const Object& o : objects) names.insert(o.nm);
    auto taken = [&](const std::string& candidate) { return names.count(candidate) != 0; };
    if (!taken(base)) return base;
    std::size_t end = base.size();
    while (end > 0 && base[end - 1] >= '0' && base[end - 1] <= '9') --end;
    std::string stem = base;
    if (end < base.size() && end >= 1 && base[end - 1] == ' ') stem = base.substr(0, end - 1);
    for (std::uint64_t n = 2;; ++n) {
        const std::string suffix = " " + std::to_string(n);
        std::string s = stem;
        if (s.size() + suffix.size() > kMaxObjectName) s.resize(kMaxObjectName - suffix.size());
        const std::string candidate = s + suffix;
        if (!taken(candidate)) return candidate;
    }
}

std::uint32_t Drawing::addDef(const char* name)
{
    const std::uint32_t id = takeId();
    if (id == 0) return 0;
    Def d;
    d.id = id;
    setFixedText(d.nm, name && name[0] ? name : "Object");
    defs.push_back(d);
    return id;
}

}  // namespace zelt::draw

namespace zelt::draw {

namespace {

std::string objectName(const Drawing& d, std::uint32_t id)
{
    const Object* o = d.findObject(id);
    return o ? std::string(o->nm) : std::string("?");
}

}  // namespace

std::vector<std::uint32_t> Drawing::objectSubtree(std::uint32_t objectId) const
{
    std::vector<std::uint32_t> out;
    if (!findObject(objectId)) return out;
    out.push_back(objectId);
    std::unordered_set<std::uint32_t> in{objectId};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const Object& o : objects)
            if (o.pa == out[i] && !in.count(o.id)) {
                in.insert(o.id);
                out.push_back(o.id);
            }
    return out;
}

void Drawing::objectContents(std::uint32_t objectId, std::vector<std::uint32_t>* entityIds,
                             std::vector<std::uint32_t>* pointIds) const
{
    const std::vector<std::uint32_t> tree = objectSubtree(objectId);
    const std::unordered_set<std::uint32_t> in(tree.begin(), tree.end());
    if (entityIds)
        for (const Entity& e : entities)
            if (e.ob != 0 && in.count(e.ob)) entityIds->push_back(e.id);
    if (pointIds)
        for (const DrawPoint& p : points)
            if (p.ob != 0 && in.count(p.ob)) pointIds->push_back(p.id);
}

void Drawing::objectDirectContents(std::uint32_t objectId, std::vector<std::uint32_t>* entityIds,
                                   std::vector<std::uint32_t>* pointIds) const
{
    if (objectId == 0) return;
    if (entityIds)
        for (const Entity& e : entities)
            if (e.ob == objectId) entityIds->push_back(e.id);
    if (pointIds)
        for (const DrawPoint& p : points)
            if (p.ob == objectId) pointIds->push_back(p.id);
}

bool Drawing::objectBounds(std::uint32_t objectId, glm::dvec3& min, glm::dvec3& max) const
{
    const std::vector<std::uint32_t> tree = objectSubtree(objectId);
    const std::unordered_set<std::uint32_t> in(tree.begin(), tree.end());
    bool any = false;
    glm::dvec3 lo(0.0), hi(0.0);
    auto grow = [&](const glm::dvec3& a, const glm::dvec3& b) {
        if (!any) lo = a, hi = b, any = true;
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
    };
    for (const DrawPoint& p : points)
        if (p.ob != 0 && in.count(p.ob)) grow(p.p, p.p);
    for (const Entity& e : entities) {
        if (e.k != KindCircle || e.ob == 0 || !in.count(e.ob) || e.pts.empty()) continue;
        if (const DrawPoint* c = findPoint(e.pts[0])) grow(c->p - glm::dvec3(e.r), c->p + glm::dvec3(e.r));
    }
    if (!any) return false;
    min = lo;
    max = hi;
    return true;
}

std::uint32_t Drawing::createObject(const std::vector<std::uint32_t>& entityIds,
                                    const std::vector<std::uint32_t>& pointIds, const char* name,
                                    const glm::dvec3& pivot, std::string* error,
                                    const std::vector<std::uint32_t>& objectIds,
                                    const std::vector<std::uint32_t>& extraPointIds,
                                    std::vector<std::pair<std::uint32_t, std::uint32_t>>* copiedPoints)
{
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return 0u;
    };
    if (!isFinite(pivot)) return refuse("the pivot is not a finite position -- place it again");
    // 1. objects of the open object
    std::vector<std::uint32_t> groupedObjects;
    for (std::uint32_t id : objectIds) {
        const Object* o = findObject(id);
        if (o && o->pa == openObject &&
            std::find(groupedObjects.begin(), groupedObjects.end(), id) == groupedObjects.end())
            groupedObjects.push_back(id);
    }
    auto insideGrouped = [&](std::uint32_t ob) {
        const std::uint32_t top = childOnPathTo(ob, openObject);
        return top != 0 && std::find(groupedObjects.begin(), groupedObjects.end(), top) != groupedObjects.end();
    };
    // 2. entities
    std::vector<std::uint32_t> grouped;
    std::unordered_set<std::uint32_t> groupedSet;
    for (std::uint32_t id : entityIds) {
        const Entity* e = findEntity(id);
        if (!e || groupedSet.count(id)) continue;
        if (e->ob == openObject) {
            grouped.push_back(id);
            groupedSet.insert(id);
        } else if (!insideGrouped(e->ob)) {
            return refuse("part of it is already in the object '" + objectName(*this, e->ob) + "'");
        }
    }
    // 3. points used by grouped entities and by any other entity
    std::unordered_set<std::uint32_t> usedInside, usedOutside;
    std::unordered_set<std::uint32_t> groupedTree;
    for (std::uint32_t o : groupedObjects)
        for (std::uint32_t id : objectSubtree(o)) groupedTree.insert(id);
    for (const Entity& e : entities) {
        const bool inside = groupedSet.count(e.id) || (e.ob != 0 && groupedTree.count(e.ob));
        for (std::uint32_t p : e.pts) (inside ? usedInside : usedOutside).insert(p);
    }
    std::unordered_set<std::uint32_t> usedByGrouped;
    for (std::uint32_t id : grouped)
        for (std::uint32_t p : findEntity(id)->pts) usedByGrouped.insert(p);
    // 4. standalone Points
    std::vector<std::uint32_t> standalone;
    for (std::uint32_t id : pointIds) {
        const DrawPoint* p = findPoint(id);
        if (!p || !(p->f & kPointStandalone) || usedInside.count(id) || usedOutside.count(id)) continue;
        if (p->ob == openObject) {
            if (std::find(standalone.begin(), standalone.end(), id) == standalone.end()) standalone.push_back(id);
        } else if (!insideGrouped(p->ob)) {
            return refuse("a Point is already in the object '" + objectName(*this, p->ob) + "'");
        }
    }
    // 5.
    if (grouped.empty() && standalone.empty() && groupedObjects.empty())
        return refuse("select lines, curves, Points or objects first");
    if (!isFinite(pivot) || nextId == 0 ||
        static_cast<std::uint64_t>(nextId) + usedByGrouped.size() + extraPointIds.size() + 2 >= 0xFFFFFFFFull)
        return refuse("the drawing has run out of ids -- save it and open it again");

    // 6./7. unshare points also used outside the new object
    std::unordered_map<std::uint32_t, std::uint32_t> copies;
    auto copyOf = [&](std::uint32_t id) {
        if (auto it = copies.find(id); it != copies.end()) return it->second;
        DrawPoint c = *findPoint(id);
        c.id = takeId();
        c.f = static_cast<std::uint8_t>(c.f & ~(kPointStandalone | kPointKeep));
        c.ky = 0;
        addPointRecord(c);
        copies[id] = c.id;
        if (copiedPoints) copiedPoints->push_back({id, c.id});
        return c.id;
    };
    for (std::uint32_t id : grouped) {
        std::vector<std::uint32_t> pts = findEntity(id)->pts;
        for (std::uint32_t& p : pts)
            if (usedOutside.count(p) && findPoint(p)) p = copyOf(p);
        findEntity(id)->pts = std::move(pts);
    }
    std::vector<std::uint32_t> extras;
    for (std::uint32_t id : extraPointIds) {
        const DrawPoint* p = findPoint(id);
        if (!p) continue;
        std::uint32_t use = id;
        if (p->ob != openObject || usedOutside.count(id)) use = copyOf(id);
        if (std::find(extras.begin(), extras.end(), use) == extras.end()) extras.push_back(use);
    }
    // 8. the object and its definition
    Object o;
    o.id = takeId();
    setFixedText(o.nm, uniqueObjectName(name).c_str());
    o.pv = pivot;
    o.pa = openObject;
    if (!grouped.empty()) {
        const Entity& first = *findEntity(grouped.front());
        o.rgba = first.rgba;
        std::memcpy(o.li, first.li, sizeof o.li);
        o.f = (first.f & kEntityColourByLayer) ? kObjectColourByLayer : 0;
    } else if (!standalone.empty()) {
        const DrawPoint& first = *findPoint(standalone.front());
        o.rgba = first.rgba;
        std::memcpy(o.li, first.li, sizeof o.li);
        o.f = (first.f & kPointColourByLayer) ? kObjectColourByLayer : 0;
    } else {
        const Object& first = *findObject(groupedObjects.front());
        o.rgba = first.rgba;
        std::memcpy(o.li, first.li, sizeof o.li);
        o.f = first.f & kObjectColourByLayer;
    }
    o.df = addDef(o.nm);
    addObjectRecord(o);
    // 9. membership
    const Object& made = *findObject(o.id);
    auto join = [&](std::uint32_t pid) {
        DrawPoint* p = findPoint(pid);
        if (!p) return;
        p->ob = made.id;
        p->ky = 0;
        pointToLocal(made, *p);
    };
    for (std::uint32_t id : grouped) {
        Entity* e = findEntity(id);
        e->ob = made.id;
        e->ky = 0;
        for (std::uint32_t p : e->pts) join(p);
    }
    for (std::uint32_t id : standalone) join(id);
    std::unordered_set<std::uint32_t> usedNow;
    for (std::uint32_t id : grouped)
        for (std::uint32_t p : findEntity(id)->pts) usedNow.insert(p);
    for (std::uint32_t id : extras) {
        join(id);
        DrawPoint* p = findPoint(id);
        if (p && !usedNow.count(id) && !(p->f & kPointStandalone)) p->f |= kPointKeep;
    }
    for (std::uint32_t id : groupedObjects) {
        Object* g = findObject(id);
        g->pa = made.id;
        g->ky = 0;
    }
    return made.id;
}

void Drawing::eraseObject(std::uint32_t objectId)
{
    const std::vector<std::uint32_t> tree = objectSubtree(objectId);
    const std::unordered_set<std::uint32_t> in(tree.begin(), tree.end());
    if (!in.empty()) {
        entities.erase(std::remove_if(entities.begin(), entities.end(),
                                      [&](const Entity& e) { return e.ob != 0 && in.count(e.ob); }),
                       entities.end());
        points.erase(std::remove_if(points.begin(), points.end(),
                                    [&](const DrawPoint& p) { return p.ob != 0 && in.count(p.ob); }),
                     points.end());
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const Object& o) { return in.count(o.id) != 0; }),
                      objects.end());
    }
    rebuildIndex();
    dropUnusedPoints();
}

void Drawing::clearObjectGeometry(std::vector<Face>& faces, std::uint32_t objectId)
{
    std::vector<std::uint32_t> entityIds, pointIds;
    objectContents(objectId, &entityIds, &pointIds);
    std::unordered_set<std::uint32_t> pointSet(pointIds.begin(), pointIds.end());
    for (std::uint32_t id : entityIds)
        if (const Entity* e = findEntity(id)) pointSet.insert(e->pts.begin(), e->pts.end());
    std::erase_if(faces, [&](const Face& f) {
        if (f.objectId == objectId) return true;
        if (f.cornerPointIds.empty()) return false;
        return std::all_of(f.cornerPointIds.begin(), f.cornerPointIds.end(),
                           [&](std::uint32_t id) { return pointSet.count(id) != 0; });
    });
    removeEntities(entityIds);
    std::vector<std::uint32_t> remaining;
    for (std::uint32_t id : pointSet)
        if (findPoint(id)) remaining.push_back(id);
    if (!remaining.empty()) eraseIds(remaining);
}

bool Drawing::dissolveObject(std::uint32_t objectId)
{
    const Object* o = findObject(objectId);
    if (!o) return false;
    const std::uint32_t parent = o->pa;
    for (Entity& e : entities)
        if (e.ob == objectId) e.ob = parent, e.ky = 0;
    for (DrawPoint& p : points)
        if (p.ob == objectId) {
            p.ob = parent;
            p.ky = 0;
            p.f = static_cast<std::uint8_t>(p.f & ~kPointLocalValid);
        }
    for (Object& c : objects)
        if (c.pa == objectId) c.pa = parent, c.ky = 0;
    objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const Object& x) { return x.id == objectId; }),
                  objects.end());
    rebuildIndex();
    return true;
}

bool Drawing::defineFromObject(std::uint32_t objectId)
{
    const Object* o = findObject(objectId);
    if (!o) return false;
    const std::string name = o->nm;
    const std::uint32_t def = addDef(name.c_str());
    if (def == 0) return false;
    std::int32_t highest = 0;
    for (const Entity& e : entities)
        if (e.ob == objectId) highest = std::max(highest, e.ky);
    for (const DrawPoint& p : points)
        if (p.ob == objectId) highest = std::max(highest, p.ky);
    for (const Object& c : objects)
        if (c.pa == objectId) highest = std::max(highest, c.ky);
    findObject(objectId)->df = def;
    Def* d = findDef(def);
    d->sg = objectSignature(objectId);
    d->nk = highest + 1;
    return true;
}

}  // namespace zelt::draw
