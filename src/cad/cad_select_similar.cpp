#include "cad/cad_select_similar.h"

#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zelt::draw {
namespace {

std::string_view layerOf(const Entity& e) { return std::string_view(e.li, strnlen(e.li, sizeof e.li)); }

bool selectable(const Drawing& d, const Entity& e, const LayerShown& layerShown)
{
    return d.isEntityShown(e) && (!layerShown || layerShown(layerOf(e)));
}

std::vector<std::uint32_t> inDrawingOrder(const Drawing& d, const std::unordered_set<std::uint32_t>& ids)
{
    std::vector<std::uint32_t> out;
    for (const Entity& e : d.entities)
        if (ids.count(e.id)) out.push_back(e.id);
    return out;
}

}  // namespace

std::vector<std::uint32_t> similarEntities(const Drawing& d, const std::vector<std::uint32_t>& selected, bool sameLayer,
                                           bool sameKind, const LayerShown& layerShown)
{
    std::set<std::string, std::less<>> layers;
    std::set<std::uint8_t> kinds;
    for (std::uint32_t id : selected)
        if (const Entity* e = d.findEntity(id)) {
            layers.emplace(layerOf(*e));
            kinds.insert(e->k);
        }
    std::unordered_set<std::uint32_t> picked;
    if (kinds.empty() || (!sameLayer && !sameKind)) return {};
    for (const Entity& e : d.entities) {
        if (!selectable(d, e, layerShown)) continue;
        if ((sameLayer && layers.count(layerOf(e))) || (sameKind && kinds.count(e.k))) picked.insert(e.id);
    }
    return inDrawingOrder(d, picked);
}

std::vector<std::uint32_t> connectedEntities(const Drawing& d, const std::vector<std::uint32_t>& selected,
                                             const LayerShown& layerShown, const std::vector<std::uint32_t>& seedPoints)
{
    // Which selectable pieces use each Point, built once (a large drawing asked Point by Point would be slow).
    std::unordered_map<std::uint32_t, std::vector<const Entity*>> users;
    for (const Entity& e : d.entities)
        if (selectable(d, e, layerShown))
            for (std::uint32_t point : e.pts) users[point].push_back(&e);
    std::unordered_set<std::uint32_t> reached;
    std::vector<const Entity*> todo;
    for (std::uint32_t id : selected)
        if (const Entity* e = d.findEntity(id); e && reached.insert(id).second) todo.push_back(e);
    for (std::uint32_t point : seedPoints)
        if (const auto it = users.find(point); it != users.end())
            for (const Entity* e : it->second)
                if (reached.insert(e->id).second) todo.push_back(e);
    while (!todo.empty()) {
        const Entity* e = todo.back();
        todo.pop_back();
        for (std::uint32_t point : e->pts) {
            const auto it = users.find(point);
            if (it == users.end()) continue;
            for (const Entity* other : it->second)
                if (reached.insert(other->id).second) todo.push_back(other);
            users.erase(it);
        }
    }
    return inDrawingOrder(d, reached);
}

}  // namespace zelt::draw
