#pragma once
// The colour ramps that paint intensities, heights, depths and measures on the CPU, equal to the point shader's
// intensity ramp so that painted and shaded colours agree.
#include <array>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zelt {

// The colour at t (clamped to 0..1) of ramp `type`: 0 jet (also any number not listed), 1 turbo, 2 viridis,
// 3 grey, 4 heat, 5 and above the packed custom stops. Every channel in 0..1.
glm::vec3 colourRamp(int type, float t, const std::array<glm::vec4, 6>& stops = {});

}  // namespace zelt
