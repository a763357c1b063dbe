#pragma once
// An immutable snapshot of the shown cloud points inside a box, in double precision, on a uniform hash grid, for
// the tools that fit geometry to the cloud: the nearest point within a radius, the first point along a ray and
// every point within a radius. Made once on the UI thread and shared read-only behind a shared pointer.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/ext/vector_int3_sized.hpp>
#include <glm/vec3.hpp>

namespace zelt::gen {

class CloudSample {
public:
    CloudSample() = default;

    // Copies the points and indexes them; the cell size is at least 1 mm.
    void build(const std::vector<glm::dvec3>& points, double cellSize);

    // The nearest point closer than radius (a point at exactly the radius is not found). Of equally near points
    // the first met wins: inner shells first, then by x, y, z offset, then by index.
    bool nearest(const glm::dvec3& p, double radius, glm::dvec3& out) const;
    // The smallest ray parameter s in (tMin, tMax) of a point no farther than radius from the ray.
    bool rayHit(const glm::dvec3& origin, const glm::dvec3& direction, double tMin, double tMax, double radius,
                double& outT) const;
    // Appends every point within radius (bounds included); out is not cleared.
    void gather(const glm::dvec3& p, double radius, std::vector<glm::dvec3>& out) const;

    glm::dvec3 lo{0.0}, hi{0.0};
    std::vector<glm::dvec3> points;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    double cellSize = 0.25;

    // The grid cell of a position and the key it is filed under (21 bits an axis, negative cells wrapped).
    glm::i64vec3 cellOf(const glm::dvec3& p) const;
    static std::uint64_t cellKey(const glm::i64vec3& c);

private:
    const std::vector<std::uint32_t>* cell(const glm::i64vec3& c) const;
};

// Hands out a sample of the shown cloud points in a box (minimum corner first); never null.
using CloudSampler = std::function<std::shared_ptr<const CloudSample>(const glm::dvec3&, const glm::dvec3&)>;

}  // namespace zelt::gen
