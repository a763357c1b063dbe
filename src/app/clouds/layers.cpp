// The layer a landing cloud is put on by name: found in the shared layer table, or made.
#include <cstring>

#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"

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
    const std::string stored = storedLayerName(name);
    const bool merged = stored == "MERGED_POINT_CLOUD", foliage = stored == kFoliageOutput.name;
    return findOrAddLayer(name, merged ? Rgba{90, 200, 255, 255} : foliage ? kFoliageOutput.colour : kMovingObjectsOutput.colour);
}

int CloudList::findOrAddLayer(const std::string& name, const Rgba& colour)
{
    // Looked up by the stored form, so a long name finds the layer it made before instead of adding another.
    const std::string stored = storedLayerName(name);
    std::lock_guard lock(app.shared.layersMutex);
    auto& layers = app.shared.layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (stored == layers[i].name) return int(i);
    Layer layer;
    std::memcpy(layer.name, stored.data(), stored.size());
    layer.r = colour[0], layer.g = colour[1], layer.b = colour[2], layer.a = colour[3];
    layer.visible = 1, layer.locked = 0;
    layers.push_back(layer);
    ++app.shared.layerRevision;
    return int(layers.size()) - 1;
}

bool CloudList::unhideLayer(const std::string& name)
{
    const std::string stored = storedLayerName(name);
    std::lock_guard lock(app.shared.layersMutex);
    for (Layer& layer : app.shared.layers) {
        if (stored != layer.name) continue;
        if (layer.visible) return false;
        layer.visible = 1;
        return true;
    }
    return false;
}

bool CloudList::layerLocked(const std::string& name)
{
    const std::string stored = storedLayerName(name);
    std::lock_guard lock(app.shared.layersMutex);
    for (const Layer& layer : app.shared.layers)
        if (stored == layer.name) return layer.locked != 0;
    return false;
}

bool CloudList::takeOutputLayers(const std::vector<OutputLayer>& layers, const std::string& lockedText)
{
    for (const OutputLayer& layer : layers) findOrAddLayer(layer.name, layer.colour);
    if (!layers.empty() && !lockedText.empty() && layerLocked(layers.front().name)) {
        app.shared.setStatus(lockedText);
        return false;
    }
    for (const OutputLayer& layer : layers) unhideLayer(layer.name);
    return true;
}

}  // namespace zelt
