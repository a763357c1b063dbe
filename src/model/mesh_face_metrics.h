#pragma once
// The measures of a mesh face that Select similar compares: its area, its unit normal and its corner count.
#include <vector>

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

// Whether the point, taken into the face's plane (axes along corner 0 to 1 and normal x that), lies inside the
// corner polygon by the even-odd rule; outside for no corners or a first edge shorter than 1e-12.
bool pointInFace3d(const glm::dvec3& point, const std::vector<glm::dvec3>& corners, const glm::dvec3& normal);

}  // namespace zelt::mesh
