#pragma once
// A generated floor for the Edge Finder: a 6 x 4 m slab of points 2 cm apart with 2 mm noise, turned 3 degrees
// off the axes about its centre (the origin), one corner cut by a 45-degree chamfer 0.05 m long, 10 % of the points
// deleted (NaN), and a patch of other points 1 m above it.
#include "cloud/octree/octree_format.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zelt::test {

inline constexpr double kFloorTurnDegrees = 3.0;
inline constexpr double kChamferLeg = 0.05 / 1.4142135623730951;

inline glm::dvec2 turnedFloorPoint(double x, double y)
{
    const double a = kFloorTurnDegrees * M_PI / 180.0;
    return {std::cos(a) * x - std::sin(a) * y, std::sin(a) * x + std::cos(a) * y};
}

// The outline's true corners, turned: the chamfer is cut off the (+3, +2) corner.
inline std::vector<glm::dvec2> floorOutline()
{
    return {turnedFloorPoint(-3, -2), turnedFloorPoint(3, -2), turnedFloorPoint(3, 2 - kChamferLeg),
            turnedFloorPoint(3 - kChamferLeg, 2), turnedFloorPoint(-3, 2)};
}
// The rectangle's four corners (the chamfer's corner where its two walls meet).
inline std::vector<glm::dvec2> floorCorners()
{
    return {turnedFloorPoint(-3, -2), turnedFloorPoint(3, -2), turnedFloorPoint(3, 2), turnedFloorPoint(-3, 2)};
}

inline double distanceToOutline(const glm::dvec2& p)
{
    const std::vector<glm::dvec2> outline = floorOutline();
    double best = INFINITY;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const glm::dvec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const double t = std::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0, 1.0);
        best = std::min(best, glm::length(p - (a + t * (b - a))));
    }
    return best;
}

inline std::vector<OctPoint> generatedFloor(unsigned seed = 64)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.002, 0.002), chance(0.0, 1.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<OctPoint> points;
    for (int i = 0; i <= 300; ++i)
        for (int j = 0; j <= 200; ++j) {
            const double x = -3.0 + 0.02 * i + noise(random), y = -2.0 + 0.02 * j + noise(random);
            const double z = noise(random);
            if ((3.0 - x) + (2.0 - y) < kChamferLeg) continue;  // the chamfer
            const glm::dvec2 p = turnedFloorPoint(x, y);
            OctPoint point{float(p.x), float(p.y), float(z), 180, 170, 160, 255};
            if (chance(random) < 0.1) point.x = point.y = point.z = nan;
            points.push_back(point);
        }
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j)
            points.push_back(
                {float(-1.0 + 0.04 * i), float(-1.0 + 0.04 * j), float(1.0 + noise(random)), 90, 90, 200, 255});
    return points;
}

}  // namespace zelt::test
