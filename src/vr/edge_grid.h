#pragma once
// The Edge Finder's shared geometry: the work plane's in-plane axes, points flattened into its (u, v)
// coordinates, their occupancy raster, and a plane fitted in double precision.
#include "cloud/octree/octree_format.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace zelt {

// A raster of a 2D point set: 1 = at least one point in the cell; index = row x width + column.
struct OccupancyGrid {
    std::int32_t width = 0, height = 0;
    float cell = 0.1f;
    float originU = 0, originV = 0;  // the lower-left corner
    std::vector<std::uint8_t> cells;
    // Cells outside the grid are empty.
    bool occupied(std::int64_t column, std::int64_t row) const
    {
        return column >= 0 && row >= 0 && column < width && row < height && cells[std::size_t(row * width + column)];
    }
};

// The in-plane axes (u, v) of a unit normal, with u x v = n.
std::pair<glm::vec3, glm::vec3> planeBasis(const glm::vec3& normal);
// (dot(p - origin, u), dot(p - origin, v)) of each point.
std::vector<glm::vec2> toPlaneCoords(const std::vector<OctPoint>& points, const glm::vec3& origin, const glm::vec3& u,
                                     const glm::vec3& v);
// The raster of the points at the cell size (at most 2,003 cells a side; non-finite points are left out). False,
// and no grid, without a finite point.
bool buildOccupancyGrid(const std::vector<glm::vec2>& points, float size, OccupancyGrid& grid);
// Centroid and unit normal of at least three points (double precision); false when they span no plane.
bool fitPlanePrecise(const std::vector<glm::vec3>& points, glm::vec3& centroid, glm::vec3& normal);

}  // namespace zelt
