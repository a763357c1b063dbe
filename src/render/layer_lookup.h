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
        // The pieces of one curve follow one another on one layer: the name just found is found again without
        // hashing it.
        if (capacity == sizeof lastName_ && lastFound_ && std::memcmp(name, lastName_, capacity) == 0) return last_;
        const auto it = byName.find(std::string_view(name, strnlen(name, capacity)));
        const LayerInfo* found = it == byName.end() ? nullptr : it->second;
        if (capacity == sizeof lastName_) {
            std::memcpy(lastName_, name, capacity);
            last_ = found;
            lastFound_ = true;
        }
        return found;
    }
    // A layer the copy does not know shows its geometry.
    bool shows(const char* name, std::size_t capacity) const
    {
        const LayerInfo* l = find(name, capacity);
        return !l || l->visible;
    }

private:
    mutable char lastName_[32] = {};
    mutable const LayerInfo* last_ = nullptr;
    mutable bool lastFound_ = false;
};

}  // namespace zelt
