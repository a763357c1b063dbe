#pragma once
// The measures of a mesh face that Select similar compares: its area, its unit normal and its corner count.
#include <glm/vec3.hpp>

#include "scene/face.h"

namespace zelt::mesh {

struct FaceMetrics {
    double area = 0.0;
    glm::dvec3 normal{0.0};
    int cornerCount = 0;
};

// From the face's corner positions: half the length of the summed cross products, the Newell normal made unit
// (left as it is when not longer than 1e-12), the number of corners.
FaceMetrics faceMetrics(const Face& face);

}  // namespace zelt::mesh
