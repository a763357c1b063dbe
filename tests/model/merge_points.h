#pragma once
// Points for merging by distance beside Open3D: scattered points of which the last `pairs` lie within half a
// millimetre of the first `pairs`, written as raw doubles for the Python side.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt::test {

inline std::vector<glm::dvec3> pointsWithDuplicatePairs(std::size_t count, std::size_t pairs)
{
    std::mt19937_64 random(20260101);
    std::uniform_real_distribution<double> spread(0.0, 100.0), jitter(-0.0003, 0.0003);
    std::vector<glm::dvec3> points(count);
    for (std::size_t i = 0; i + pairs < count; ++i) points[i] = {spread(random), spread(random), spread(random)};
    for (std::size_t i = 0; i < pairs; ++i)
        points[count - pairs + i] = points[i] + glm::dvec3(jitter(random), jitter(random), jitter(random));
    return points;
}

inline bool writeRawPoints(const std::string& path, const std::vector<glm::dvec3>& points)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(points.data(), sizeof(glm::dvec3), points.size(), file) == points.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace zelt::test
