// Index rebuild, unused-point removal, point layers following their entities, and the consistency check.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "core/flat_key_table.h"
#include "scene/drawing.h"
#include "scene/object_members.h"

namespace zelt::draw {

namespace {
// strcmp(a, b) == 0 for the short layer names, without a library call per point.
bool sameText(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == '\0') return true;
    }
}
}  // namespace

std::uint32_t Drawing::rebuildIndex()
{
    // Called after the stores were written directly: the log cannot tell what changed.
    editLog.pointsRewritten();
    editLog.entitiesRewritten();
    pointIndex.clear();
    entityIndex.clear();
    objectIndex.clear();
    defIndex.clear();
    pointIndex.reserve(points.size());
    entityIndex.reserve(entities.size());
    objectIndex.reserve(objects.size());
    std::uint32_t maxId = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        pointIndex.set(points[i].id, i);
        maxId = std::max(maxId, points[i].id);
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        entityIndex.set(entities[i].id, i);
        maxId = std::max(maxId, entities[i].id);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objectIndex.set(objects[i].id, i);
        maxId = std::max(maxId, objects[i].id);
    }
    for (std::size_t i = 0; i < defs.size(); ++i) {
        defIndex.set(defs[i].id, i);
        maxId = std::max(maxId, defs[i].id);
    }
    // max + 1 would wrap to 0 for the largest id: the counter then stays at its last value, which takeId
    // never hands out, so the drawing is full rather than corrupt.
    const std::uint32_t next =
        maxId == std::numeric_limits<std::uint32_t>::max() ? maxId : maxId + 1;
    if (next > nextId) nextId = next;
    return nextId;
}

void Drawing::dropUnusedPoints()
{
    FlatKeyTable<> used(points.size());
    for (const Entity& e : entities)
        for (std::uint32_t id : e.pts) used.insert(id);
    const std::size_t before = points.size();
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const DrawPoint& p) {
                                    return (p.f & (kPointStandalone | kPointKeep)) == 0 && !used.contains(p.id);
                                }),
                 points.end());
    if (points.size() != before) rebuildIndex();
}

std::uint32_t Drawing::fixPointLayers() { return fixPointLayers(FlatLookup<DrawPoint>(points, pointIndex, nextId)); }

std::uint32_t Drawing::fixPointLayers(const FlatLookup<DrawPoint>& pointAt)
{
    // Fast path: one layer pointer per point, no maps, when every point's users agree. Each store is walked
    // once (the point records are large: a second walk over them costs as much as the rest).
    std::vector<const char*> noted(points.size(), nullptr);
    bool conflict = false;
    for (const Entity& e : entities) {
        for (std::uint32_t id : e.pts) {
            const std::uint32_t pi = pointAt.position(id);
            if (pi == FlatLookup<DrawPoint>::kNone) continue;
            if (!noted[pi]) noted[pi] = e.li;
            else if (!sameText(noted[pi], e.li)) conflict = true;
        }
    }
    std::vector<std::size_t> relayer;
    for (std::size_t i = 0; i < points.size() && !conflict; ++i) {
        if (!noted[i] || sameText(noted[i], points[i].li)) continue;
        if (points[i].f & kPointStandalone) conflict = true;  // a kept Point stays on its own layer
        else relayer.push_back(i);
    }
    if (!conflict) {
        if (!relayer.empty()) editLog.pointsRewritten();
        for (std::size_t i : relayer) setFixedText(points[i].li, noted[i]);
        return 0;
    }
    editLog.pointsRewritten();
    editLog.entitiesRewritten();

    // Slow path: distinct layers per used point, in order of first use. The layers are the entities' own
    // names (the entities do not change until the end), kept by the point's store position.
    std::vector<std::vector<const char*>> layersAt(points.size());
    std::vector<std::uint32_t> order;
    for (const Entity& e : entities) {
        for (std::uint32_t id : e.pts) {
            const std::uint32_t pi = pointAt.position(id);
            if (pi == FlatLookup<DrawPoint>::kNone) continue;
            std::vector<const char*>& layers = layersAt[pi];
            if (layers.empty()) order.push_back(pi);
            if (std::none_of(layers.begin(), layers.end(), [&](const char* l) { return sameText(l, e.li); }))
                layers.push_back(e.li);
        }
    }
    // Per point position, the copy made for each other layer.
    std::vector<std::vector<std::pair<const char*, std::uint32_t>>> copiesAt(points.size());
    std::uint32_t made = 0;
    for (std::uint32_t pi : order) {
        const std::vector<const char*>& layers = layersAt[pi];
        const std::string own = points[pi].li;
        const bool ownUsed =
            std::any_of(layers.begin(), layers.end(), [&](const char* l) { return sameText(l, own.c_str()); });
        // A standalone Point keeps its own layer beside those of its users.
        const std::string keep = ownUsed || (points[pi].f & kPointStandalone) ? own : std::string(layers.front());
        setFixedText(points[pi].li, keep.c_str());
        for (const char* layer : layers) {
            if (sameText(layer, keep.c_str())) continue;
            const std::uint32_t copyId = takeId();
            if (copyId == 0) break;  // counter exhausted: the point stays shared rather than reusing an id
            DrawPoint copy = points[pi];
            copy.id = copyId;
            copy.f = static_cast<std::uint8_t>(copy.f & ~kPointStandalone);
            setFixedText(copy.li, layer);
            std::memset(copy.nm, 0, sizeof copy.nm);
            copy.ky = 0;
            addPointRecord(copy);
            copiesAt[pi].emplace_back(layer, copyId);
            ++made;
        }
    }
    if (made) {
        for (Entity& e : entities) {
            for (std::uint32_t& id : e.pts) {
                const std::uint32_t pi = pointAt.position(id);
                if (pi == FlatLookup<DrawPoint>::kNone || pi >= copiesAt.size()) continue;
                for (const auto& [layer, copyId] : copiesAt[pi])
                    if (sameText(layer, e.li)) {
                        id = copyId;
                        break;
                    }
            }
        }
    }
    return made;
}

bool Drawing::fixPointLayersOfEdit()
{
    const StoreWrites& pointWrites = editLog.points();
    const StoreWrites& entityWrites = editLog.entities();
    if (!editLog.running() || !pointWrites.known || !entityWrites.known) return false;
    const std::size_t rewrittenFrom = pointWrites.front, rewrittenTo = points.size() - pointWrites.back;
    // The layer each new point's users want (only the edit's own entities can use a point it made).
    std::unordered_map<std::size_t, const char*> wanted;
    for (std::size_t i = entityWrites.front; i + entityWrites.back < entities.size(); ++i) {
        const Entity& e = entities[i];
        for (std::uint32_t id : e.pts) {
            const std::size_t pi = pointIndex.position(id);
            if (pi >= points.size() || points[pi].id != id) continue;
            if (id < editLog.firstNewId()) {
                // An older point: its other users are not at hand, so it must already be on the entity's layer.
                if ((pi >= rewrittenFrom && pi < rewrittenTo) || !sameText(points[pi].li, e.li)) return false;
                continue;
            }
            const auto [seen, first] = wanted.emplace(pi, e.li);
            if (!first && !sameText(seen->second, e.li)) return false;
        }
    }
    for (const auto& [pi, layer] : wanted)
        if (!sameText(points[pi].li, layer) && (points[pi].f & kPointStandalone)) return false;
    for (const auto& [pi, layer] : wanted)
        if (!sameText(points[pi].li, layer)) setFixedText(findPoint(points[pi].id)->li, layer);
    return true;
}

namespace {

void runCheck(const Drawing& d, bool firstOnly, std::vector<CheckProblem>& out)
{
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(d.points.size() + d.entities.size() + d.objects.size());
    auto fail = [&](std::uint32_t id, std::string message) {
        out.push_back({id, std::move(message)});
        return firstOnly;
    };
    auto num = [](std::uint32_t v) { return std::to_string(v); };

    for (std::size_t i = 0; i < d.points.size(); ++i) {
        const DrawPoint& p = d.points[i];
        if (p.id == 0 || !seen.insert(p.id).second) {
            if (fail(p.id, "duplicate or zero point id " + num(p.id))) return;
            continue;
        }
        if (p.id >= d.nextId && fail(p.id, "point id past nextId")) return;
        if (d.findPoint(p.id) != &p && fail(p.id, "point index stale")) return;
        // A position that is not a number would poison every entity drawn through it.
        if (!isFinite(p.p) && fail(p.id, "point " + num(p.id) + " has a non-finite position")) return;
    }
    for (std::size_t i = 0; i < d.entities.size(); ++i) {
        const Entity& e = d.entities[i];
        if (e.id == 0 || !seen.insert(e.id).second) {
            if (fail(e.id, "duplicate or zero entity id " + num(e.id))) return;
            continue;
        }
        if (e.id >= d.nextId && fail(e.id, "entity id past nextId")) return;
        if (d.findEntity(e.id) != &e && fail(e.id, "entity index stale")) return;
        if (!d.isEntityValid(e) &&
            fail(e.id, std::string("bad ") + entityKindName(e.k) + " " + num(e.id)))
            return;
    }
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
        const Object& o = d.objects[i];
        if (o.id == 0 || !seen.insert(o.id).second) {
            if (fail(o.id, "duplicate or zero object id " + num(o.id))) return;
            continue;
        }
        if (o.id >= d.nextId && fail(o.id, "object id past nextId")) return;
        if (d.findObject(o.id) != &o && fail(o.id, "object index stale")) return;
    }
    for (const Entity& e : d.entities)
        if (e.ob != 0 && !d.findObject(e.ob) && fail(e.id, "entity " + num(e.id) + " in a missing object"))
            return;
    for (const DrawPoint& p : d.points)
        if (p.ob != 0 && !d.findObject(p.ob) && fail(p.id, "point " + num(p.id) + " in a missing object"))
            return;
    std::unordered_set<std::uint32_t> used;
    for (const Entity& e : d.entities) used.insert(e.pts.begin(), e.pts.end());
    for (const DrawPoint& p : d.points)
        if ((p.f & (kPointStandalone | kPointKeep)) == 0 && !used.count(p.id) &&
            fail(p.id, "orphan point " + num(p.id)))
            return;
}

}  // namespace

bool Drawing::check(std::string* message) const
{
    std::vector<CheckProblem> problems;
    runCheck(*this, true, problems);
    if (problems.empty()) return true;
    if (message) *message = problems.front().message;
    return false;
}

std::vector<CheckProblem> Drawing::checkProblems() const
{
    std::vector<CheckProblem> problems;
    runCheck(*this, false, problems);
    return problems;
}

bool Drawing::idsNeedRenumbering() const
{
    if (nextId > kIdRenumberLimit) return true;
    for (const DrawPoint& p : points)
        if (p.id > kIdRenumberLimit) return true;
    for (const Entity& e : entities)
        if (e.id > kIdRenumberLimit) return true;
    for (const Object& o : objects)
        if (o.id > kIdRenumberLimit) return true;
    for (const Def& df : defs)
        if (df.id > kIdRenumberLimit) return true;
    return false;
}

void Drawing::renumberIds()
{
    // Separate maps per store: a damaged file may repeat an id across stores.
    std::unordered_map<std::uint32_t, std::uint32_t> pointMap, entityMap, objectMap, defMap;
    std::uint32_t next = 1;
    for (DrawPoint& p : points) pointMap.try_emplace(p.id, next), p.id = next++;
    for (Entity& e : entities) entityMap.try_emplace(e.id, next), e.id = next++;
    for (Object& o : objects) objectMap.try_emplace(o.id, next), o.id = next++;
    for (Def& df : defs) defMap.try_emplace(df.id, next), df.id = next++;
    auto mapped = [](const std::unordered_map<std::uint32_t, std::uint32_t>& m, std::uint32_t id) {
        auto it = m.find(id);
        return it == m.end() ? 0u : it->second;
    };
    for (DrawPoint& p : points) p.ob = mapped(objectMap, p.ob);
    for (Entity& e : entities) {
        e.ob = mapped(objectMap, e.ob);
        for (std::uint32_t& id : e.pts) id = mapped(pointMap, id);
    }
    for (Object& o : objects) {
        o.pa = mapped(objectMap, o.pa);
        o.df = mapped(defMap, o.df);
    }
    openObject = mapped(objectMap, openObject);
    selectedObject = mapped(objectMap, selectedObject);
    std::unordered_set<std::uint32_t> hidden;
    for (std::uint32_t id : hiddenIds) {
        std::uint32_t m = mapped(pointMap, id);
        if (!m) m = mapped(entityMap, id);
        if (m) hidden.insert(m);
    }
    hiddenIds = std::move(hidden);
    nextId = next;  // every id was rewritten, so the counter may start over above them
    rebuildIndex();
}

}  // namespace zelt::draw
