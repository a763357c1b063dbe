// Object nesting, visibility, definitions of objects and unique object names.
#include <cstring>
#include <string>

#include "scene/drawing.h"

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
    auto taken = [&](const std::string& candidate) {
        for (const Object& o : objects)
            if (candidate == o.nm) return true;
        return false;
    };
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
