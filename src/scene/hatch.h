#pragma once
// Hatch lines of a planar face, clipped to its outline.
#include <vector>

#include <glm/vec3.hpp>

#include "scene/face.h"

namespace zelt {

struct HatchSegment {
    glm::dvec3 a{0.0};
    glm::dvec3 b{0.0};
};

// Appends the face's hatch segments: parallel lines in its plane at its spacing and angle (two directions
// for a cross-hatch), at most maxLines per direction (the spacing widens instead).
void hatchLines(const Face& face, std::vector<HatchSegment>& out, int maxLines);

}  // namespace zelt
