#pragma once
// Grips: the handles of the selected entities (vertices, segment middles, circle quadrants) and the
// grip-editing command a press on one of them starts.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/screen_point.h"

namespace zelt {

class VrShared;
struct CadCtx;

struct Grip {
    glm::dvec3 position{0.0};
    std::int32_t kind = 0;  // 0 vertex, 1 midpoint, 2 quadrant
    std::uint32_t entity = 0;
    std::uint32_t point = 0;  // the vertex's point id; 0 for the other kinds
    std::int32_t index = -1;  // vertex: position in the point list; midpoint: segment index
    bool polyline = false;
};

// Grips of those given entities that lie directly in the object open for editing, in their order; a point
// shared by two entities gets one grip. The caller holds the state mutex.
void collectGrips(const VrShared& shared, const std::vector<std::uint32_t>& entities, std::vector<Grip>& out);

// A press in the view with no command running: starts grip editing on the nearest grip under 8 pixels.
bool tryGripClick(CadCtx& ctx, const ScreenPoint& screen);

}  // namespace zelt
