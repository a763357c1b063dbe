// The layer a landing cloud is put on by name: found in the shared layer table, or made.
#include <cstring>

#include "app/app.h"

namespace zelt {

namespace {

// A layer name as the table stores it: at most 31 bytes, never cutting a UTF-8 character in two.
std::string storedLayerName(const std::string& name)
{
    std::size_t n = std::min<std::size_t>(name.size(), sizeof(Layer::name) - 1);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

}  // namespace

int CloudList::findOrAddLayer(const std::string& name)
{
    // Looked up by the stored form, so a long name finds the layer it made before instead of adding another.
    const std::string stored = storedLayerName(name);
    std::lock_guard lock(app.shared.layersMutex);
    auto& layers = app.shared.layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (stored == layers[i].name) return int(i);
    Layer layer;
    std::memcpy(layer.name, stored.data(), stored.size());
    const bool merged = stored == "MERGED_POINT_CLOUD", foliage = stored == "FOLIAGE";
    layer.r = merged ? 90 : foliage ? 80 : 255;
    layer.g = merged ? 200 : foliage ? 200 : 90;
    layer.b = merged ? 255 : foliage ? 80 : 200;
    layer.a = 255;
    layers.push_back(layer);
    return int(layers.size()) - 1;
}

}  // namespace zelt
