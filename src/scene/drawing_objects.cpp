// Object nesting, visibility, definitions of objects, their contents and bounds.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

#include "core/flat_key_table.h"
#include "scene/drawing.h"
#include "scene/object_faces.h"
#include "scene/object_frame.h"

#include <glm/common.hpp>

namespace zelt::draw {

namespace {
constexpr int kMaxParentSteps = 64;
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

bool Drawing::anyHoldsAnother(const std::vector<std::uint32_t>& objectIds) const
{
    const std::unordered_set<std::uint32_t> among(objectIds.begin(), objectIds.end());
    for (std::uint32_t start : objectIds) {
        // The same walk as isInObject's, from the object itself up its parents.
        std::uint32_t id = start;
        for (int step = 0; step < kMaxParentSteps && id != 0; ++step) {
            if (id != start && among.count(id)) return true;
            const Object* o = findObject(id);
            if (!o) break;
            id = o->pa;
        }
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

std::uint32_t Drawing::addDef(const char* name)
{
    const std::uint32_t id = takeId();
    if (id == 0) return 0;
    Def d;
    d.id = id;
    setFixedText(d.nm, name && name[0] ? name : "Object");
    defIndex.set(id, defs.size());
    defs.push_back(d);
    return id;
}

}  // namespace zelt::draw

namespace zelt::draw {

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

bool ObjectFaces::operator()(const Face& f) const
{
    if (f.objectId == objectId) return true;
    if (f.cornerPointIds.empty()) return false;
    return std::all_of(f.cornerPointIds.begin(), f.cornerPointIds.end(), [&](std::uint32_t id) { return points.contains(id); });
}

ObjectFaces objectFaces(const Drawing& drawing, std::uint32_t objectId, std::vector<std::uint32_t>* entityIdsOut,
                        std::vector<std::uint32_t>* pointIdsOut)
{
    std::vector<std::uint32_t> entityIds, pointIds;
    drawing.objectContents(objectId, &entityIds, &pointIds);
    // A flat table rather than a node set: a result holds a million points.
    ObjectFaces faces{objectId, FlatKeyTable<>(pointIds.size() + entityIds.size())};
    std::vector<std::uint32_t> pointList;
    const auto note = [&](std::uint32_t id) {
        if (faces.points.insert(id)) pointList.push_back(id);
    };
    for (std::uint32_t id : pointIds) note(id);
    for (std::uint32_t id : entityIds)
        if (const Entity* e = drawing.findEntity(id))
            for (std::uint32_t p : e->pts) note(p);
    if (entityIdsOut) *entityIdsOut = std::move(entityIds);
    if (pointIdsOut) *pointIdsOut = std::move(pointList);
    return faces;
}

void Drawing::clearObjectGeometry(std::vector<Face>& faces, std::uint32_t objectId)
{
    std::vector<std::uint32_t> entityIds, pointList;
    const ObjectFaces goes = objectFaces(*this, objectId, &entityIds, &pointList);
    std::erase_if(faces, std::cref(goes));
    removeEntities(entityIds);
    std::vector<std::uint32_t> remaining;
    for (std::uint32_t id : pointList)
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
