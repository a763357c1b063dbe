#pragma once
// Small pieces every edit kernel of the drafting code shares: writing a refusal, moving a vertex that the
// caller has already detached, and a new vertex in an entity's layer and colour.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "scene/drawing.h"
#include "core/refusal.h"

namespace zelt::draw {

inline void movePointTo(Drawing& d, std::uint32_t pointId, const glm::dvec3& p)
{
    if (DrawPoint* q = d.findPoint(pointId)) q->p = p;
}

inline std::uint32_t newPointOf(Drawing& d, const Entity& e, const glm::dvec3& p)
{
    return d.createPoint(p, e.li, e.rgba.data());
}

}  // namespace zelt::draw
