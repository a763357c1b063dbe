#pragma once
// Changes of the shared layer table. Surfaces, the active layer and the App's cloud slots name their layer by
// index, so every change that removes, restores or reorders layers moves those indices to the layers of the
// same names.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/layer.h"

namespace zelt {

class VrShared;

std::string layerName(const Layer& layer);

// For each layer of `from`, the index of the layer with the same name in `to`; a layer that is gone maps to the
// layer of a new name at its own place (a rename), else to 0.
std::vector<std::int32_t> layerIndexMap(const std::vector<Layer>& from, const std::vector<Layer>& to);

// Runs `fn` on a copy of the layer table under the layer mutex; when it returns true the copy becomes the table
// (revision raised), the active layer and the surfaces follow their layers by name, and the old-to-new index
// map is returned for holders outside the shared scene. Empty when nothing changed.
std::vector<std::int32_t> editLayerTable(VrShared& vr, const std::function<bool(std::vector<Layer>&)>& fn);

// Deletes the layer of that name through editLayerTable (one layer always remains); the old-to-new index map,
// empty when nothing was deleted.
std::vector<std::int32_t> deleteLayerByName(VrShared& vr, const std::string& name);

// The table `current` turned into `chosen`, where `other` is the table the change started from: the layers of
// `other` missing in `chosen` go, those of `chosen` missing in `other` come back at their places, and layers
// that neither side knows (added since by something outside the undo history) stay. Equals `chosen` when
// `current` equals `other`.
std::vector<Layer> layerTableTowards(const std::vector<Layer>& current, const std::vector<Layer>& chosen,
                                     const std::vector<Layer>& other);

}  // namespace zelt
