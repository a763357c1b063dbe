// Appending a whole drawing, duplicating entities with what they depend on, and affine transforms.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/object_batch.h"

namespace zelt::draw {

namespace {

// The sum is made in 64 bits so it cannot wrap: nextId 4294967000 plus 400 gives 4294967400, past
// the 32-bit limit, and is refused. A nextId of 0 counts as used up.
bool idsAvailable(const Drawing& d, std::size_t count)
{
    return d.nextId != 0 &&
           static_cast<std::uint64_t>(d.nextId) + count < std::numeric_limits<std::uint32_t>::max();
}

// An id without an entry becomes 0, meaning "none", so a dangling reference cannot end up pointing
// at an unrelated record of the target drawing.
std::uint32_t mapped(const std::unordered_map<std::uint32_t, std::uint32_t>& m, std::uint32_t id)
{
    auto it = m.find(id);
    return it == m.end() ? 0u : it->second;
}

bool finiteTransform(const Transform& t)
{
    for (const auto& row : t)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

glm::dvec3 applyAffine(const Transform& t, const glm::dvec3& p)
{
    glm::dvec3 out;
    for (int i = 0; i < 3; ++i) out[i] = t[i][0] * p.x + t[i][1] * p.y + t[i][2] * p.z + t[i][3];
    return out;
}

// Leaves out the translation column t[i][3] that applyAffine adds, because directions and normals
// must not shift with positions.
glm::dvec3 applyLinear(const Transform& t, const glm::dvec3& v)
{
    glm::dvec3 out;
    for (int i = 0; i < 3; ++i) out[i] = t[i][0] * v.x + t[i][1] * v.y + t[i][2] * v.z;
    return out;
}

double linearDeterminant(const Transform& t)
{
    return t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
           t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
}

glm::dvec3 unitOrZLong(const glm::dvec3& v) { return glm::length(v) > 1e-15 ? unitOrZ(v) : glm::dvec3(0, 0, 1); }

// Room for `extra` more records at once, still growing by doubling when appends come one after another.
template <class Record>
void makeRoom(std::vector<Record>& store, std::size_t extra)
{
    if (store.size() + extra > store.capacity()) store.reserve(std::max(store.size() + extra, 2 * store.capacity()));
}

}  // namespace

// References inside the source are renumbered through maps, so ids used by both drawings do not
// clash. Top-level objects of the source stay at the top level rather than going into openObject.
// An early return leaves *objectMap untouched.
void Drawing::append(const Drawing& source, const glm::dvec3& offset,
                     std::unordered_map<std::uint32_t, std::uint32_t>* objectMap)
{
    if (!isFinite(offset)) return;
    const std::size_t needed =
        source.defs.size() + source.objects.size() + source.points.size() + source.entities.size();
    if (!idsAvailable(*this, needed)) return;  // all or nothing: never a half-appended drawing

    makeRoom(defs, source.defs.size());
    makeRoom(objects, source.objects.size());
    makeRoom(points, source.points.size());
    makeRoom(entities, source.entities.size());
    objectIndex.reserve(objects.size() + source.objects.size());
    pointIndex.reserve(points.size() + source.points.size());
    entityIndex.reserve(entities.size() + source.entities.size());
    std::unordered_map<std::uint32_t, std::uint32_t> defMap, objMap, pointMap;
    pointMap.reserve(source.points.size());
    for (const Def& d : source.defs) {
        Def copy = d;
        copy.id = takeId();
        defMap.try_emplace(d.id, copy.id);
        defIndex.set(copy.id, defs.size());
        defs.push_back(copy);
    }
    // Ids are handed out before any object is copied, since a child may stand before its parent in
    // the store. They are also kept by position: two source objects sharing an id still get one
    // each, while the map keeps the first.
    std::vector<std::uint32_t> objectIds;
    for (const Object& o : source.objects) {
        objectIds.push_back(takeId());
        objMap.try_emplace(o.id, objectIds.back());
    }
    if (objectMap) *objectMap = objMap;
    for (std::size_t i = 0; i < source.objects.size(); ++i) {
        Object copy = source.objects[i];
        copy.id = objectIds[i];
        copy.pv += offset;
        copy.pa = mapped(objMap, copy.pa);
        copy.df = mapped(defMap, copy.df);
        addObjectRecord(copy);
    }
    for (const DrawPoint& p : source.points) {
        DrawPoint copy = p;
        copy.id = takeId();
        copy.p += offset;
        copy.ob = mapped(objMap, copy.ob);
        pointMap.try_emplace(p.id, copy.id);
        addPointRecord(copy);
    }
    for (const Entity& e : source.entities) {
        Entity copy = e;
        copy.id = takeId();
        copy.ob = mapped(objMap, copy.ob);
        for (std::uint32_t& id : copy.pts) id = mapped(pointMap, id);
        addEntity(copy);
    }
}

// Returns the new ids in the order of `ids`, skipping unknown ones. Points and objects are copied
// on demand and remembered, so two lines that met in one point meet again in one copied point. If
// ids run out, the entities finished so far stay.
std::vector<std::uint32_t> duplicateEntities(Drawing& d, const std::vector<std::uint32_t>& ids,
                                             const glm::dvec3& offset)
{
    std::vector<std::uint32_t> result;
    if (!isFinite(offset)) return result;
    // The entities are copied out first, because adding to the store can leave pointers from
    // findEntity dangling.
    std::vector<Entity> copies;
    for (std::uint32_t id : ids) {
        const Entity* e = d.findEntity(id);
        if (!e) continue;
        // An entity through a missing point (a drawing that fails the check) is not copied.
        bool complete = true;
        for (std::uint32_t p : e->pts) complete = complete && d.findPoint(p) != nullptr;
        if (complete) copies.push_back(*e);
    }
    std::unordered_map<std::uint32_t, std::uint32_t> objectCopies, pointCopies;
    std::unordered_set<std::uint32_t> inProgress;
    // The names taken, learnt once: copying many objects costs each copy, not each copy times the drawing.
    std::optional<ObjectCreationIndex> names;
    std::function<std::uint32_t(std::uint32_t)> dup = [&](std::uint32_t id) -> std::uint32_t {
        if (id == 0) return 0;
        if (id == d.openObject) return d.openObject;
        if (auto it = objectCopies.find(id); it != objectCopies.end()) return it->second;
        const Object* found = d.findObject(id);
        if (!found || inProgress.count(id)) return 0;  // a parent cycle ends at the top level
        inProgress.insert(id);
        // Taken by value: the recursive call below adds objects and may move the store that
        // `found` points into.
        Object copy = *found;
        // Only the outermost copied object gets a fresh name and a ky of 0. With B inside A, A is
        // renamed and B keeps its name under the new A.
        const bool parentCopied = copy.pa != 0 && copy.pa != d.openObject && d.findObject(copy.pa);
        if (parentCopied) {
            copy.pa = dup(copy.pa);
        } else {
            if (!names) names.emplace().catchUp(d);
            setFixedText(copy.nm, names->takeName(copy.nm).c_str());
            copy.ky = 0;
        }
        copy.id = d.takeId();
        if (copy.id == 0) return 0;
        copy.pv += offset;
        d.addObjectRecord(copy);
        objectCopies[id] = copy.id;
        return copy.id;
    };
    for (Entity e : copies) {
        e.ob = dup(e.ob);
        bool ok = true;
        for (std::uint32_t& pid : e.pts) {
            if (auto it = pointCopies.find(pid); it != pointCopies.end()) {
                pid = it->second;
                continue;
            }
            DrawPoint p = *d.findPoint(pid);
            p.id = d.takeId();
            if (p.id == 0) {
                ok = false;
                break;
            }
            p.f = static_cast<std::uint8_t>(p.f & ~kPointStandalone);
            p.ob = dup(p.ob);
            p.p += offset;
            d.addPointRecord(p);
            // Keyed by the old id, so this must run before pid is overwritten.
            pointCopies[pid] = p.id;
            pid = p.id;
        }
        if (!ok) break;
        e.id = d.takeId();
        if (e.id == 0) break;
        d.addEntity(e);
        result.push_back(e.id);
    }
    // A shorter result means ids ran out midway, and points copied for the unfinished entity would
    // be left without a user.
    if (result.size() != copies.size()) d.dropUnusedPoints();
    return result;
}

void Drawing::transformPoints(const std::vector<std::uint32_t>& pointIds, const Transform& transform,
                              std::vector<PointMove>* moves)
{
    if (!finiteTransform(transform)) return;
    std::unordered_set<std::uint32_t> done;
    for (std::uint32_t id : pointIds) {
        // Entities share points, so an id may come several times. Without this test a shift by 10
        // would move a point listed twice by 20.
        if (!done.insert(id).second) continue;
        DrawPoint* p = findPoint(id);
        if (!p) continue;
        const glm::dvec3 to = applyAffine(transform, p->p);
        if (!isFinite(to)) continue;  // overflow: the point stays rather than turning into NaN
        if (moves) moves->push_back({p->p, to});
        p->p = to;
    }
}

// Sizes, angles and normals are changed first and the points moved last, because the ellipse case
// reads its axis from the old positions. Only the magnitude of scaleFactor counts.
void Drawing::transformEntityShapes(const std::vector<std::uint32_t>& entityIds, const Transform& transform,
                                    double scaleFactor, std::vector<PointMove>* moves)
{
    if (!finiteTransform(transform) || !std::isfinite(scaleFactor)) return;
    const double s = std::fabs(scaleFactor);
    const double det = linearDeterminant(transform);
    std::vector<std::uint32_t> pointIds;
    for (std::uint32_t id : entityIds) {
        Entity* e = findEntity(id);
        if (!e) continue;
        pointIds.insert(pointIds.end(), e->pts.begin(), e->pts.end());
        switch (e->k) {
        case KindCircle:
            if (s * e->r > 0.0 && std::isfinite(s * e->r)) e->r = s * e->r;  // a zero scale keeps it drawable
            e->n = unitOrZLong(applyLinear(transform, e->n));
            break;
        case KindEllipse: {
            if (e->pts.size() != 2) break;
            const DrawPoint* a = findPoint(e->pts[0]);
            const DrawPoint* b = findPoint(e->pts[1]);
            if (!a || !b) break;
            // Follows the unit major and minor directions through the transform; their new lengths
            // are the stretch along each axis. Doubling only the major direction turns a ratio of
            // 0.5 into 0.5 * 1 / 2 = 0.25. If either direction collapses, normal and ratio stay as
            // they were.
            const glm::dvec3 d = unitOrZ(b->p - a->p);
            const glm::dvec3 m = glm::cross(unitOrZ(e->n), d);
            const glm::dvec3 dd = applyLinear(transform, d);
            const glm::dvec3 mm = applyLinear(transform, m);
            if (glm::length(dd) > 1e-15 && glm::length(mm) > 1e-15) {
                e->n = unitOrZLong(glm::cross(dd, mm));
                e->ra = std::clamp(e->ra * glm::length(mm) / glm::length(dd), 1e-6, 1.0);
            }
            break;
        }
        case KindText:
        case KindMText:
        case KindLeader: {
            const glm::dvec3 n0 = unitOrZ(e->n);
            const glm::dvec3 x0 = perpendicularUnit(n0);
            // The angle ta is measured from perpendicularUnit(n), a reference that changes with
            // the normal. So the reading direction t and the up direction u are transformed as
            // vectors, and the angle is measured afresh against the new normal below.
            const glm::dvec3 t = x0 * std::cos(e->ta) + glm::cross(n0, x0) * std::sin(e->ta);
            const glm::dvec3 u = glm::cross(n0, t);
            glm::dvec3 t2 = applyLinear(transform, t);
            const glm::dvec3 u2 = applyLinear(transform, u);
            if (glm::length(t2) < 1e-15 || glm::length(u2) < 1e-15) break;
            // Mirroring x turns t = (1,0,0) into (-1,0,0) and leaves u = (0,1,0). Flipping t2 back
            // gives the normal (0,0,1) again instead of (0,0,-1).
            if (det < 0) t2 = -t2;  // a mirrored text still reads forwards
            const glm::dvec3 n = unitOrZLong(glm::cross(t2, u2));
            const glm::dvec3 x1 = perpendicularUnit(n);
            const glm::dvec3 tu = glm::normalize(t2);
            e->n = n;
            e->ta = std::atan2(glm::dot(glm::cross(n, x1), tu), glm::dot(x1, tu));
            // Height and wrap width change together or not at all; a height of 0 would fail
            // isEntityValid.
            if (s * e->th > 0.0 && std::isfinite(s * e->th)) {
                e->th = s * e->th;
                e->bw = s * e->bw;
            }
            break;
        }
        default: break;
        }
    }
    transformPoints(pointIds, transform, moves);
}

}  // namespace zelt::draw
