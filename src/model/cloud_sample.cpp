#include "model/cloud_sample.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <glm/geometric.hpp>

namespace zelt::gen {

glm::i64vec3 CloudSample::cellOf(const glm::dvec3& p) const
{
    const glm::dvec3 c = glm::floor((p - lo) / cellSize);
    return glm::i64vec3(std::int64_t(c.x), std::int64_t(c.y), std::int64_t(c.z));
}

std::uint64_t CloudSample::cellKey(const glm::i64vec3& c)
{
    constexpr std::uint64_t mask = (std::uint64_t(1) << 21) - 1;
    return ((std::uint64_t(c.x) & mask) << 42) | ((std::uint64_t(c.y) & mask) << 21) | (std::uint64_t(c.z) & mask);
}

const std::vector<std::uint32_t>* CloudSample::cell(const glm::i64vec3& c) const
{
    const auto it = cells.find(cellKey(c));
    return it == cells.end() ? nullptr : &it->second;
}

void CloudSample::build(const std::vector<glm::dvec3>& source, double size)
{
    points = source;
    cells.clear();
    cellSize = std::max(size, 0.001);
    lo = glm::dvec3(1e300);
    hi = glm::dvec3(-1e300);
    for (const glm::dvec3& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    for (std::size_t i = 0; i < points.size(); ++i) cells[cellKey(cellOf(points[i]))].push_back(std::uint32_t(i));
}

bool CloudSample::nearest(const glm::dvec3& p, double radius, glm::dvec3& out) const
{
    if (points.empty()) return false;
    const glm::i64vec3 c = cellOf(p);
    const std::int64_t maxShell = std::int64_t(std::ceil(radius / cellSize));
    double best2 = radius * radius;
    bool found = false;
    for (std::int64_t s = 0; s <= maxShell; ++s) {
        if (found && double(s - 1) * cellSize > std::sqrt(best2)) break;
        for (std::int64_t dx = -s; dx <= s; ++dx)
            for (std::int64_t dy = -s; dy <= s; ++dy)
                for (std::int64_t dz = -s; dz <= s; ++dz) {
                    if (std::max({std::llabs(dx), std::llabs(dy), std::llabs(dz)}) != s) continue;
                    const std::vector<std::uint32_t>* list = cell(c + glm::i64vec3(dx, dy, dz));
                    if (!list) continue;
                    for (std::uint32_t i : *list) {
                        const glm::dvec3 d = points[i] - p;
                        const double d2 = glm::dot(d, d);
                        if (d2 < best2) {
                            best2 = d2;
                            out = points[i];
                            found = true;
                        }
                    }
                }
    }
    return found;
}

bool CloudSample::rayHit(const glm::dvec3& origin, const glm::dvec3& direction, double tMin, double tMax,
                         double radius, double& outT) const
{
    if (points.empty()) return false;
    const double length = glm::length(direction);
    if (!(length > 0.0)) return false;
    const glm::dvec3 u = direction / length;
    const double step = cellSize / 2.0;
    const std::int64_t reach = std::max<std::int64_t>(1, std::int64_t(std::ceil(radius / cellSize)));
    if (tMin > tMax + step) return false;
    double best = 1e300;
    std::unordered_set<std::uint64_t> visited;
    for (double t = tMin; best >= t - step;) {
        const glm::i64vec3 c = cellOf(origin + u * t);
        for (std::int64_t dx = -reach; dx <= reach; ++dx)
            for (std::int64_t dy = -reach; dy <= reach; ++dy)
                for (std::int64_t dz = -reach; dz <= reach; ++dz) {
                    const glm::i64vec3 at = c + glm::i64vec3(dx, dy, dz);
                    if (!visited.insert(cellKey(at)).second) continue;
                    const std::vector<std::uint32_t>* list = cell(at);
                    if (!list) continue;
                    for (std::uint32_t i : *list) {
                        const glm::dvec3 q = points[i] - origin;
                        const double s = glm::dot(q, u);
                        if (!(s > tMin && s < tMax && s < best)) continue;
                        const glm::dvec3 off = q - u * s;
                        if (glm::dot(off, off) <= radius * radius) best = s;
                    }
                }
        t += step;
        if (t > tMax + step) break;
    }
    if (best > 1e299) return false;
    outT = best;
    return true;
}

void CloudSample::gather(const glm::dvec3& p, double radius, std::vector<glm::dvec3>& out) const
{
    if (points.empty()) return;
    const glm::i64vec3 c = cellOf(p);
    const std::int64_t r = std::int64_t(std::ceil(radius / cellSize));
    for (std::int64_t dx = -r; dx <= r; ++dx)
        for (std::int64_t dy = -r; dy <= r; ++dy)
            for (std::int64_t dz = -r; dz <= r; ++dz) {
                const std::vector<std::uint32_t>* list = cell(c + glm::i64vec3(dx, dy, dz));
                if (!list) continue;
                for (std::uint32_t i : *list)
                    if (glm::length(points[i] - p) <= radius) out.push_back(points[i]);
            }
}

}  // namespace zelt::gen
