/*
 * Supplies the plane geometry for the outline steps: in-plane axes, 2D coordinates, an occupancy
 * grid over them, and a least-squares style plane fit. The functions keep no state; those that can
 * fail return false before writing their outputs.
 */
#include "vr/edge_grid.h"

#include "vr/plane_moments.h"

#include <algorithm>
#include <cmath>

namespace zelt {

std::pair<glm::vec3, glm::vec3> planeBasis(const glm::vec3& n)
{
    // The helper axis is switched near vertical normals, where (-n.y, n.x, 0) shrinks to nothing.
    // For n = (0, 0, 1) this gives u = (0, -1, 0) and v = (1, 0, 0).
    const glm::vec3 t = std::abs(n.z) < 0.9f ? glm::vec3(-n.y, n.x, 0.0f) : glm::vec3(0.0f, -n.z, n.y);
    const glm::vec3 u = t / glm::length(t);
    return {u, glm::cross(n, u)};
}

std::vector<glm::vec2> toPlaneCoords(const std::vector<OctPoint>& points, const glm::vec3& origin, const glm::vec3& u,
                                     const glm::vec3& v)
{
    std::vector<glm::vec2> out;
    out.reserve(points.size());
    for (const OctPoint& p : points) {
        const glm::vec3 d = glm::vec3(p.x, p.y, p.z) - origin;
        out.emplace_back(glm::dot(d, u), glm::dot(d, v));
    }
    return out;
}

bool buildOccupancyGrid(const std::vector<glm::vec2>& points, float size, OccupancyGrid& grid)
{
    float minU = INFINITY, maxU = -INFINITY, minV = INFINITY, maxV = -INFINITY;
    for (const glm::vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        minU = std::min(minU, p.x), maxU = std::max(maxU, p.x);
        minV = std::min(minV, p.y), maxV = std::max(maxV, p.y);
    }
    // Without a finite point the bounds are still reversed infinities and the test fails.
    if (!(minU <= maxU)) return false;
    // The longer side is held to 2000 cells: 100 m at a size of 0.02 gets cells of 0.05.
    const float cell = std::max(std::max(maxU - minU, maxV - minV) / 2000.0f, std::max(size, 0.0001f));
    grid.cell = cell;
    // One cell of margin leaves an empty ring: a 1 m span in 0.25 cells gives width 7, with points
    // in columns 1 to 5.
    grid.originU = minU - cell, grid.originV = minV - cell;
    grid.width = std::int32_t(std::ceil((maxU - minU + 2 * cell) / cell)) + 1;
    grid.height = std::int32_t(std::ceil((maxV - minV + 2 * cell) / cell)) + 1;
    grid.cells.assign(std::size_t(grid.width) * std::size_t(grid.height), 0);
    for (const glm::vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const auto column = std::int64_t(std::floor((p.x - grid.originU) / cell));
        const auto row = std::int64_t(std::floor((p.y - grid.originV) / cell));
        if (column >= 0 && row >= 0 && column < grid.width && row < grid.height)
            grid.cells[std::size_t(row * grid.width + column)] = 1;
    }
    return true;
}

bool fitPlanePrecise(const std::vector<glm::vec3>& points, glm::vec3& centroid, glm::vec3& normal)
{
    if (points.size() < 3) return false;
    PlaneMoments m = planeMoments(points);
    // The moments as a covariance: the determinants stay of the points' own scale whatever their count.
    const double n = double(points.size());
    m.xx /= n, m.xy /= n, m.xz /= n, m.yy /= n, m.yz /= n, m.zz /= n;
    const glm::dvec3 w = blendedPlaneNormal(m);
    const double length = glm::length(w);
    // Written as a negation so that a NaN length is refused too.
    if (!(length >= 1e-18)) return false;
    centroid = glm::vec3(m.mean);
    normal = glm::vec3(w / length);
    return true;
}

}  // namespace zelt
