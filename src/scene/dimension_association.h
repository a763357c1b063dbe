#pragma once
// Dimensions that follow the drawing points, circles, arcs and lines they were made on, and automatic breaks
// where drawing lines cross them.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/dimension.h"
#include "scene/drawing.h"

namespace zelt {

struct LineRecord;

// The first point of no object within 1e-6 of the position in each coordinate; 0 when none.
std::uint32_t findPointAt(const draw::Drawing& drawing, const glm::dvec3& position);
// Centre and radius of a Circle, a three-point Circle or an Arc (with the arc's three points in the cache).
bool circleOfEntity(const draw::Drawing& drawing, const draw::Entity& entity, std::array<double, 12>& cache,
                    double& radius);
void associateDimension(const draw::Drawing& drawing, Dimension& dimension);
// True when one of the dimension's points changed.
bool followDimensionAssociations(const draw::Drawing& drawing, Dimension& dimension);
// The centre line between two nearly parallel lines (within about 20 degrees).
bool centreLineBetween(const glm::dvec3& a0, const glm::dvec3& a1, const glm::dvec3& b0, const glm::dvec3& b1,
                       glm::dvec3& first, glm::dvec3& second);
// Where drawing lines cross the dimension (Text, MText and Leader lines excepted), away from its own points.
std::vector<glm::dvec3> autoBreakPoints(const Dimension& dimension, const std::vector<LineRecord>& lines,
                                        const std::vector<std::uint32_t>& lineEntityIds,
                                        const draw::Drawing& drawing);

}  // namespace zelt
