#include "scene/drawing.h"

#include <limits>

namespace zelt::draw {

const char* entityKindName(int kind)
{
    static const char* const names[kEntityKindCount] = {
        "Line", "Circle", "Circle (3 points)", "Arc", "Spline", "Polyline",
        "Ellipse", "Text", "MText", "Leader", "XLine", "Ray"};
    if (kind < 0 || kind >= kEntityKindCount) return "?";
    return names[kind];
}

const char* lineTypeName(int lineType)
{
    switch (lineType) {
    case 1: return "Dashed";
    case 2: return "Dotted";
    case 3: return "Dash-dot";
    default: return "Solid";
    }
}

bool Entity::isClosed() const
{
    switch (k) {
    case KindCircle:
    case KindCircle3P: return true;
    case KindEllipse: return a0 == a1;
    case KindSpline:
    case KindPolyline: return (f & kEntityClosed) != 0;
    default: return false;
    }
}

std::string Object::attr(const std::string& name) const
{
    const std::string* value = findAttr(name);
    return value ? *value : std::string();
}

const std::string* Object::findAttr(const std::string& name) const
{
    for (const ObjectAttribute& a : at)
        if (a.k == name) return &a.v;
    return nullptr;
}

void Object::setAttr(const std::string& name, const std::string& value)
{
    for (ObjectAttribute& a : at) {
        if (a.k == name) {
            a.v = value;
            return;
        }
    }
    at.push_back({name, value});
}

void Object::removeAttr(const std::string& name)
{
    std::erase_if(at, [&](const ObjectAttribute& a) { return a.k == name; });
}

void Drawing::clear()
{
    points.clear();
    entities.clear();
    objects.clear();
    defs.clear();
    rebuildIndex();
}

std::uint32_t Drawing::takeId()
{
    // 0 means none, and the last value would wrap the counter to 0: both are never handed out.
    if (nextId == 0 || nextId == std::numeric_limits<std::uint32_t>::max()) return 0;
    return nextId++;
}

namespace {

template <class Store, class Index>
auto* findIn(Store& store, const Index& index, std::uint32_t id)
{
    using Ptr = decltype(&store[0]);
    const std::size_t at = index.position(id);
    if (at >= store.size() || store[at].id != id) return Ptr(nullptr);
    return &store[at];
}

}  // namespace

DrawPoint* Drawing::findPoint(std::uint32_t id)
{
    DrawPoint* p = findIn(points, pointIndex, id);
    if (p) editLog.pointOpened(std::size_t(p - points.data()), points.size());
    return p;
}
const DrawPoint* Drawing::findPoint(std::uint32_t id) const { return findIn(points, pointIndex, id); }
Entity* Drawing::findEntity(std::uint32_t id)
{
    Entity* e = findIn(entities, entityIndex, id);
    if (e) editLog.entityOpened(std::size_t(e - entities.data()), entities.size());
    return e;
}
const Entity* Drawing::findEntity(std::uint32_t id) const { return findIn(entities, entityIndex, id); }

Object* Drawing::findObject(std::uint32_t id)
{
    if (id == 0) return nullptr;
    return findIn(objects, objectIndex, id);
}

const Object* Drawing::findObject(std::uint32_t id) const
{
    if (id == 0) return nullptr;
    return findIn(objects, objectIndex, id);
}

Def* Drawing::findDef(std::uint32_t id)
{
    if (id == 0) return nullptr;
    if (const std::size_t at = defIndex.position(id); at < defs.size() && defs[at].id == id) return &defs[at];
    for (Def& d : defs)
        if (d.id == id) return &d;
    return nullptr;
}

const Def* Drawing::findDef(std::uint32_t id) const
{
    return const_cast<Drawing*>(this)->findDef(id);
}

void Drawing::addObjectRecord(const Object& object)
{
    objectIndex.set(object.id, objects.size());
    objects.push_back(object);
}

void Drawing::addEntity(const Entity& entity)
{
    editLog.entityInserted(entities.size(), entities.size());
    entityIndex.set(entity.id, entities.size());
    entities.push_back(entity);
}

void Drawing::addPointRecord(const DrawPoint& point)
{
    editLog.pointInserted(points.size(), points.size());
    pointIndex.set(point.id, points.size());
    points.push_back(point);
    if (PointWeldIndex* weld = editLog.weld()) weld->enter(*this, points.size() - 1, points.size());
}

void Drawing::addPointRecords(std::vector<DrawPoint>& more)
{
    if (more.empty()) return;
    const std::size_t first = points.size();
    editLog.pointInserted(first, first);
    for (std::size_t i = 0; i < more.size(); ++i) pointIndex.set(more[i].id, first + i);
    appendTaking(points, more);
    if (PointWeldIndex* weld = editLog.weld()) weld->enter(*this, first, points.size());
}

void Drawing::addEntities(std::vector<Entity>& more)
{
    if (more.empty()) return;
    const std::size_t first = entities.size();
    editLog.entityInserted(first, first);
    for (std::size_t i = 0; i < more.size(); ++i) entityIndex.set(more[i].id, first + i);
    appendTaking(entities, more);
}

void Drawing::tessellate(std::vector<Segment>& out) const
{
    out.clear();
    for (const Entity& e : entities) tessellateEntity(e, out);
}

}  // namespace zelt::draw
