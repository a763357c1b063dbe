#pragma once
// Growing a selection of the drawing: by the layers or kinds it holds, or along the Points its pieces share.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "scene/drawing.h"

namespace zelt::draw {

// Whether lines and curves on this layer are shown (hidden layers are never selected).
using LayerShown = std::function<bool(std::string_view layer)>;

// Every shown line and curve on a layer (sameLayer) or of a kind (sameKind) that one of `selected` has, in drawing
// order; `selected` among them. Empty when nothing is selected or neither flag is set.
std::vector<std::uint32_t> similarEntities(const Drawing& drawing, const std::vector<std::uint32_t>& selected,
                                           bool sameLayer, bool sameKind, const LayerShown& layerShown);
// `selected` and every shown line and curve joined to it through shared Points, however far along, in drawing
// order. The seed Points start it too: every shown line and curve through one of them, and what joins those.
std::vector<std::uint32_t> connectedEntities(const Drawing& drawing, const std::vector<std::uint32_t>& selected,
                                             const LayerShown& layerShown,
                                             const std::vector<std::uint32_t>& seedPoints = {});

}  // namespace zelt::draw
