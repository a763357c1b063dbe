#pragma once
// Taking a piece out of a drawing entity (or splitting it at one point), and the two helpers that the edit
// kernels share: giving an entity its own copy of a shared vertex before moving it, and the rotation matrix
// about an axis through a point.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

// The id now at that index of the entity's point list. A point that other entities use too is first
// replaced, for this entity only, by a new point at the same place (same layer, colour, flags less the
// standalone mark), so moving it leaves the others where they are. 0 for a missing entity or index.
std::uint32_t detachPoint(Drawing& drawing, std::uint32_t entityId, std::size_t index);

// Rotation by the angle (degrees, right-hand rule) about the axis through c; a zero axis gives the identity.
Transform rotationAbout(const glm::dvec3& c, const glm::dvec3& axis, double degrees);

// Removes the piece between p1 and p2 (a split when they coincide within 1e-9). Returns the pieces that
// remain, the entity itself first when it remains; empty with the reason in *error when nothing was done,
// and also when the whole entity went (the entity is then gone).
std::vector<std::uint32_t> breakEntity(Drawing& drawing, std::uint32_t entityId, const glm::dvec3& p1,
                                       const glm::dvec3& p2, std::string* error = nullptr);

}  // namespace zelt::draw
