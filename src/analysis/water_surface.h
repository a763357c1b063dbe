#pragma once
// The water surface: a TIN filling the water's limits (shore and island lines; islands are holes), with a grid
// of points inside at the level of the limits round each one, and the gaps where the limits stop closed
// straight across to the nearest other loose end.
#include "core/length_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt::water {

using LimitSegment = std::array<std::array<double, 3>, 2>;

struct WaterMesh {
    std::vector<double> points;          // x, y, z per vertex
    std::vector<std::uint32_t> triangles;  // counter-clockwise seen from above
    std::vector<std::uint32_t> boundary;   // edges used by one triangle, lower index first
    std::size_t gapsClosed = 0, looseEnds = 0;
    double area = 0, zMin = 0, zMax = 0;
};

// False with one sentence in the error text (when given, its lengths in the unit given): no limits, too many
// points, or nothing enclosed.
bool meshWaterSurface(const std::vector<LimitSegment>& limits, double spacing, std::size_t maxPoints, WaterMesh& mesh,
                      std::string* error, LengthText lengths = {});

}  // namespace zelt::water
