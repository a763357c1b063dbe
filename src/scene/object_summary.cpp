#include "scene/object_summary.h"

#include <cmath>

#include "scene/object_frame.h"

namespace zelt::draw {

ObjectSummary summariseObject(const Drawing& drawing, std::uint32_t objectId)
{
    ObjectSummary s;
    const Object* o = objectId ? drawing.findObject(objectId) : nullptr;
    if (!o) return s;
    s.found = true;
    s.object = *o;
    for (const Entity& e : drawing.entities)
        if (e.ob == objectId) ++s.lines;
    for (const DrawPoint& p : drawing.points)
        if (p.ob == objectId) ++s.points;
    for (const Object& child : drawing.objects)
        if (child.pa == objectId) ++s.objects;
    if (o->df) {
        s.copies = int(drawing.objectsOfDef(o->df).size());
        if (const Def* d = drawing.findDef(o->df)) s.definitionName = d->nm;
    }
    if (const Object* parent = o->pa ? drawing.findObject(o->pa) : nullptr) s.parentName = parent->nm;
    s.hasBounds = drawing.objectBounds(objectId, s.min, s.max);
    return s;
}

bool acceptableTypedScale(const glm::dvec3& scale)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(scale[i]) || std::fabs(scale[i]) < 1e-9) return false;
    return true;
}

bool uniformScaleValue(const glm::dvec3& scale, double& value)
{
    if (!isUniformScale(scale)) return false;
    value = std::fabs(scale.x);
    return true;
}

bool scaleAllFrom(const glm::dvec3& current, double typed, glm::dvec3& out)
{
    if (!std::isfinite(typed) || !(std::fabs(typed) > 1e-9)) return false;
    const double size = std::fabs(typed);
    for (int i = 0; i < 3; ++i) out[i] = current[i] < 0.0 ? -size : size;
    return true;
}

std::vector<std::size_t> userAttributeRows(const std::vector<ObjectAttribute>& attributes)
{
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < attributes.size(); ++i)
        if (attributes[i].k.empty() || attributes[i].k[0] != '_') rows.push_back(i);
    return rows;
}

}  // namespace zelt::draw
