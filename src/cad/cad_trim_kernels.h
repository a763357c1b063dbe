#pragma once
// The kernels of TRIM, EXTEND and LENGTHEN on the live drawing (inside the edit transaction). Each returns
// true when the drawing changed; otherwise it changed nothing and *error says why.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

// Cuts away the piece of the entity around the pick point between its crossings with the edges.
bool trimAtEdges(Drawing& drawing, std::uint32_t entityId, const std::vector<std::uint32_t>& edges,
                 const glm::dvec3& pick, std::string* error = nullptr);
// Runs the end of a line, open polyline or arc nearer the pick on to the nearest edge ahead of it.
bool extendTo(Drawing& drawing, std::uint32_t entityId, const std::vector<std::uint32_t>& edges,
              const glm::dvec3& pick, std::string* error = nullptr);

enum LengthenMode : int { LengthenDelta = 0, LengthenPercent = 1, LengthenTotal = 2, LengthenDynamic = 3 };

// Changes the length of a line, arc or open polyline at the end nearer the pick: by a delta, to a percentage,
// or to a total length (modes 0, 1, 2).
bool lengthen(Drawing& drawing, std::uint32_t entityId, const glm::dvec3& pick, int mode, double amount,
              std::string* error = nullptr);

}  // namespace zelt::draw
