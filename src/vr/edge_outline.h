#pragma once
// Tracing the outline of a flattened point set in plane coordinates: the exact alpha shape, marching squares
// over an occupancy grid, and a k-nearest-neighbour concave hull.
#include "vr/edge_grid.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

// A segment in plane coordinates (u, v).
struct PlaneSegment {
    glm::vec2 a{0}, b{0};
};

// The alpha shape's edges before chaining: the points left after thinning to one per square of side r / 4
// (r = half the shape size) and pairs of indices into them.
struct AlphaShapeRaw {
    std::vector<glm::vec2> points;
    std::vector<std::array<std::uint32_t, 2>> edges;
};
AlphaShapeRaw alphaShapeRawEdges(const std::vector<glm::vec2>& points, float size);
// The exact alpha shape of the points for a probe circle of the given diameter, chained and straightened
// within 0.35 of its radius.
std::vector<PlaneSegment> alphaShapeEdges(const std::vector<glm::vec2>& points, float size);

// Marching squares over the cell centres (cells outside the grid are empty), as listed before chaining.
std::vector<PlaneSegment> gridContourSegments(const OccupancyGrid& grid);
// The contour segments of the occupied cells, chained and straightened within the tolerance.
std::vector<PlaneSegment> traceGridContours(const OccupancyGrid& grid, float tolerance);

// A closed polygon (no repeated first vertex) around the points, turning by the smallest clockwise angle
// among the k nearest free points; false when no hull is found for any neighbourhood size tried.
bool concaveHullKnn(const std::vector<glm::vec2>& points, int k, std::vector<glm::vec2>& hull);

}  // namespace zelt
