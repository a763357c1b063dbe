#pragma once
// Where the project sits in the CAD drawing: CAD = insertion + scale * Rz(rotation) * (project - base), with z
// only scaled and shifted. Every export maps through it and every import through its inverse.
#include <string>

#include <glm/vec3.hpp>

namespace zelt {

class VrShared;

struct DxfPlacement {
    bool on = false;
    bool shiftOnly = false;  // made from the project's global shift alone
    glm::dvec3 base{0.0};
    glm::dvec3 insertion{0.0};
    double rotationDeg = 0.0;
    double scale = 1.0;

    // Project to CAD and back; in and out may be the same object. A scale that is not positive and finite
    // counts as 1.
    void apply(const glm::dvec3& in, glm::dvec3& out) const;
    void applyInverse(const glm::dvec3& in, glm::dvec3& out) const;
    double effectiveScale() const;
};

// The placement in force: the CAD placement when switched on, else the published global shift, else off.
DxfPlacement makeDxfPlacement(VrShared& shared);

// Insertion, rotation and scale of the first attached point cloud (else the first INSERT) in model space of an
// ASCII DXF. The message says what was read; on failure the placement is unchanged.
bool readDxfPlacement(const std::string& path, DxfPlacement& placement, std::string* message = nullptr);

}  // namespace zelt
