#pragma once
// The construction guides the desktop and the headset share.
#include <glm/vec3.hpp>

namespace zelt {

// A construction guide: two ends in world coordinates.
struct GuideRecord {
    glm::dvec3 a{0.0}, b{0.0};
    bool operator==(const GuideRecord&) const = default;
};
static_assert(sizeof(GuideRecord) == 48);

}  // namespace zelt
