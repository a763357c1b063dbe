#include "scene/layer_table.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zelt {

std::string layerName(const Layer& layer) { return std::string(layer.name, strnlen(layer.name, sizeof layer.name)); }

std::vector<std::int32_t> layerIndexMap(const std::vector<Layer>& from, const std::vector<Layer>& to)
{
    std::vector<std::int32_t> map(from.size(), 0);
    auto indexIn = [](const std::vector<Layer>& t, const Layer& l) {
        for (std::size_t k = 0; k < t.size(); ++k)
            if (std::strncmp(l.name, t[k].name, sizeof l.name) == 0) return std::int32_t(k);
        return std::int32_t(-1);
    };
    for (std::size_t i = 0; i < from.size(); ++i) {
        std::int32_t k = indexIn(to, from[i]);
        // A renamed layer: a name the old table did not know now stands at its place, so what lay on it
        // stays there instead of falling to the first layer.
        if (k < 0 && i < to.size() && indexIn(from, to[i]) < 0) k = std::int32_t(i);
        map[i] = k < 0 ? 0 : k;
    }
    return map;
}

std::vector<std::int32_t> editLayerTable(VrShared& vr, const std::function<bool(std::vector<Layer>&)>& fn)
{
    std::vector<std::int32_t> map;
    {
        std::lock_guard lock(vr.layersMutex);
        std::vector<Layer> table = vr.layers;
        if (!fn(table)) return {};
        map = layerIndexMap(vr.layers, table);
        vr.layers = std::move(table);
        ++vr.layerRevision;
        const std::int32_t active = vr.activeLayer.load();
        if (active >= 0 && std::size_t(active) < map.size()) vr.activeLayer.store(map[std::size_t(active)]);
    }
    {
        std::lock_guard lock(vr.surfacesMutex);
        for (Surface3d& s : vr.surfaces)
            if (s.layer >= 0 && std::size_t(s.layer) < map.size()) s.layer = map[std::size_t(s.layer)];
    }
    vr.surfacesRevision.fetch_add(1);
    return map;
}

std::vector<Layer> layerTableTowards(const std::vector<Layer>& current, const std::vector<Layer>& chosen,
                                     const std::vector<Layer>& other)
{
    std::unordered_set<std::string> inChosen, inOther;
    for (const Layer& l : chosen) inChosen.insert(layerName(l));
    for (const Layer& l : other) inOther.insert(layerName(l));
    std::vector<Layer> out;
    std::unordered_set<std::string> present;
    for (const Layer& l : current) {
        const std::string name = layerName(l);
        if (inOther.count(name) && !inChosen.count(name)) continue;
        out.push_back(l);
        present.insert(name);
    }
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::string name = layerName(chosen[k]);
        if (inOther.count(name) || present.count(name)) continue;
        out.insert(out.begin() + std::ptrdiff_t(std::min(k, out.size())), chosen[k]);
        present.insert(name);
    }
    return out;
}

std::vector<std::int32_t> deleteLayerByName(VrShared& vr, const std::string& name)
{
    return editLayerTable(vr, [&](std::vector<Layer>& table) {
        if (table.size() <= 1) return false;
        auto it = std::find_if(table.begin(), table.end(), [&](const Layer& l) { return layerName(l) == name; });
        if (it == table.end()) return false;
        table.erase(it);
        return true;
    });
}

}  // namespace zelt
