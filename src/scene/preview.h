#pragma once
// The previews the desktop tools post for the headset to draw.
#include <cstdint>

#include <glm/vec3.hpp>

namespace zelt {

struct PreviewPoint {
    glm::dvec3 p{0.0};
    std::uint8_t r = 255, g = 255, b = 255;
};
struct PreviewSegment {
    glm::dvec3 a{0.0}, b{0.0};
    std::uint8_t red = 255, green = 255, blue = 255;
};

}  // namespace zelt
