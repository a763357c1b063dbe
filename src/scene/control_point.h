#pragma once
// The control points: surveyed positions and the cloud points picked for them.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

struct ControlPointPick {
    std::string cloudKey;  // the cloud's source path
    glm::dvec3 position{0.0};
};
struct ControlPoint {
    std::string name;
    glm::dvec3 known{0.0};
    bool hasKnown = false;
    bool used = true;
    std::vector<ControlPointPick> picks;
    // Filled by the last georeference or adjustment (surveyed minus fitted); not stored.
    glm::dvec3 residual{0.0};
    double residual3d = -1.0;  // its length; -1 none
    double pickSpread = -1.0;  // the largest distance of one open pick from their mean; -1 none
};

}  // namespace zelt
