#pragma once
// An object's placement (pivot, rotation in degrees about X then Y then Z in the world, per-axis scale) as nine
// doubles, and how geometry attached to an object is carried from one placement to the next.
#include <array>

#include <glm/vec3.hpp>

#include "scene/object_frame.h"

namespace zelt {

struct ObjectPlacement {
    glm::dvec3 pivot{0.0};
    glm::dvec3 rotation{0.0};
    glm::dvec3 scale{1.0};
};

ObjectPlacement placementOf(const draw::Object& object);
// The stored form of attached surfaces and dimensions: pivot, rotation, scale.
ObjectPlacement placementFromArray(const std::array<double, 9>& stored);
std::array<double, 9> placementToArray(const ObjectPlacement& placement);

// M = R * S (a scale that is not finite or at most 1e-12 in magnitude counts as 1) and its inverse.
struct PlacementMatrices {
    draw::Mat3 m, inverse;
};
PlacementMatrices placementMatrices(const ObjectPlacement& placement);

// From an old placement to a new one: a point p goes to A (p - old pivot) + new pivot, a direction v to A v and
// a normal n to N n, N the inverse transpose of A.
struct PlacementDelta {
    glm::dvec3 oldPivot{0.0}, newPivot{0.0};
    draw::Mat3 a, normal;
    glm::dvec3 point(const glm::dvec3& p) const;
    glm::dvec3 direction(const glm::dvec3& v) const;
    // Renormalised; `n` unchanged when the mapped normal has no length.
    glm::dvec3 normalOf(const glm::dvec3& n) const;
};
PlacementDelta placementDelta(const ObjectPlacement& from, const ObjectPlacement& to);

// Every one of the nine values within max(|b|, 1) * 1e-12.
bool placementsEqual(const ObjectPlacement& a, const ObjectPlacement& b);

}  // namespace zelt
