#pragma once
// The Move tool: the lines selected in the headset moved, copied or extruded by the vector between two picks.
#include "scene/drawing.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace zelt {

struct VrSession;

// One pick (origin, then destination) at p with the acting hand; the second commits.
void placeMovePoint(VrSession& session, int hand, const glm::vec3& p);

// Moves (0), copies (1) or extrudes (2) the entities by the offset; the copies replace the selection. False
// without ids.
bool moveCopyExtrude(draw::Drawing& drawing, std::vector<std::uint32_t>& selectedIds, int mode,
                     const glm::dvec3& offset);

}  // namespace zelt
