#pragma once
// Points of a cloud near a position (culled by the loaded nodes' cubes, results in node order), a least-squares
// plane through points, and the eigen decomposition of a symmetric 3 x 3 matrix.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

struct LoadedOctree;

// The callers ask for at most this many points.
inline constexpr std::size_t kMaxNeighbourhoodPoints = 4194304;

// Indices of the points within radius of centre (bounds included), at most maxCount, the first matches in node
// order whatever the thread count. Hidden points (NaN) never match. A resampled cloud, whose points no longer
// follow the node ranges, is searched as one run; every range is clamped to the point array.
void pointsWithinRadius(const LoadedOctree& cloud, const glm::vec3& centre, float radius, std::vector<std::uint32_t>& out,
                        std::size_t maxCount, bool resampled = false);
void pointPositionsWithinRadius(const LoadedOctree& cloud, const glm::vec3& centre, float radius,
                                std::vector<glm::vec3>& out, std::size_t maxCount, bool resampled = false);

// False for fewer than 8 points or when no normal can be found (points on one line).
bool fitPlane(std::span<const glm::vec3> points, glm::vec3& centroid, glm::vec3& normal);

struct SymmetricEigen {
    std::array<double, 3> values{};                  // ascending
    std::array<std::array<double, 3>, 3> vectors{};  // unit eigenvector of each value
};
// The matrix as xx, xy, xz, yy, yz, zz.
SymmetricEigen symmetricEigen3(const std::array<double, 6>& m);

}  // namespace zelt
