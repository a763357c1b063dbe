#pragma once
// Layer look-up by name over a copied layer table, for the geometry builders of the 3D view.
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/layer.h"

namespace zelt {

struct LayerLookup {
    std::unordered_map<std::string_view, const LayerInfo*> byName;
    explicit LayerLookup(const std::vector<LayerInfo>& layers)
    {
        for (const LayerInfo& l : layers) byName.emplace(l.name, &l);
    }
    const LayerInfo* find(const char* name, std::size_t capacity) const
    {
        const auto it = byName.find(std::string_view(name, strnlen(name, capacity)));
        return it == byName.end() ? nullptr : it->second;
    }
    // A layer the copy does not know shows its geometry.
    bool shows(const char* name, std::size_t capacity) const
    {
        const LayerInfo* l = find(name, capacity);
        return !l || l->visible;
    }
};

}  // namespace zelt
