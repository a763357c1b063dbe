#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "scene/surface3d.h"

namespace zelt {

namespace {

void addNeighbour(std::vector<std::uint32_t>& list, std::uint32_t v)
{
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

void rebuild(SurfaceSmoothCache& c, const Surface3d& s, std::size_t n)
{
    c.neighbours.assign(n, {});
    for (const auto& t : s.triangles) {
        const std::uint32_t a = t[0], b = t[1], d = t[2];
        if (a >= n || b >= n || d >= n) continue;
        addNeighbour(c.neighbours[a], b);
        addNeighbour(c.neighbours[b], a);
        addNeighbour(c.neighbours[b], d);
        addNeighbour(c.neighbours[d], b);
        addNeighbour(c.neighbours[a], d);
        addNeighbour(c.neighbours[d], a);
    }
    c.fixed.assign(n, 0);
    for (const auto& e : s.boundaryEdges)
        for (std::uint32_t end : e)
            if (end < n) c.fixed[end] = 1;
    if (s.breakStart >= 0)
        for (std::size_t k = std::size_t(s.breakStart); k < n; ++k) c.fixed[k] = 1;
}

}  // namespace

void Surface3d::smooth(SurfaceSmoothCache* cache)
{
    if (baseVertices.empty()) baseVertices = vertices;
    vertices = baseVertices;
    int passes = heightSmoothPasses;
    if (passes < 1) return;
    passes = std::min(passes, 8);
    const std::size_t n = vertices.size();
    if (n < 3 || triangles.empty()) return;

    const double length = glm::length(planeNormal);
    const glm::dvec3 normal = length < 1e-12 || !std::isfinite(length) ? glm::dvec3(0, 0, 1) : planeNormal / length;

    SurfaceSmoothCache temporary;
    SurfaceSmoothCache& c = cache ? *cache : temporary;
    const std::int64_t key[4] = {std::int64_t(n), std::int64_t(triangles.size() * 3), std::int64_t(boundaryEdges.size() * 2),
                                 std::int64_t(breakStart) + 1};
    if (c.vertexCount != key[0] || c.triangleIndexCount != key[1] || c.edgeIndexCount != key[2] ||
        c.breakStartPlusOne != key[3]) {
        rebuild(c, *this, n);
        c.vertexCount = key[0];
        c.triangleIndexCount = key[1];
        c.edgeIndexCount = key[2];
        c.breakStartPlusOne = key[3];
    }

    std::vector<double> start(n), height(n), next(n);
    for (std::size_t k = 0; k < n; ++k) start[k] = height[k] = glm::dot(normal, vertices[k]);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t k = 0; k < n; ++k) {
            const auto& around = c.neighbours[k];
            if (c.fixed[k] || around.empty()) {
                next[k] = height[k];
                continue;
            }
            double sum = 0;
            for (std::uint32_t v : around) sum += height[v];
            next[k] = 0.5 * (sum / double(around.size())) + 0.5 * height[k];
        }
        height.swap(next);
    }
    for (std::size_t k = 0; k < n; ++k) vertices[k] += (height[k] - start[k]) * normal;
}

}  // namespace zelt
