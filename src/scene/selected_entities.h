#pragma once
// Which entities the drawing selection reaches: what the selection markers mark and what a point pick
// searches first.
#include <cstdint>
#include <vector>

#include "scene/drawing.h"

namespace zelt::draw {

// The entity ids that count as selected: the selected ones, then each entity other than a Line holding a
// selected Point; only entities at top level or in the open object, each once.
std::vector<std::uint32_t> selectedIdsInOpenObject(const Drawing& drawing,
                                                   const std::vector<std::uint32_t>& selectedEntityIds,
                                                   const std::vector<std::uint32_t>& selectedPointIds);

}  // namespace zelt::draw
