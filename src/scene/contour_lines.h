#pragma once
// The project's contour polylines: lines over one point list, each at one elevation, relative to an origin.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

struct ContourLine {
    std::uint32_t first = 0;   // index of its first point
    std::uint32_t count = 0;
    float elevation = 0;       // relative to origin z
    std::uint8_t major = 0;
    std::uint8_t closed = 0;   // the last point joins back to the first
    std::uint8_t pad[2] = {0, 0};
};
static_assert(sizeof(ContourLine) == 16);

struct ContourPoint {
    float x = 0, y = 0;  // relative to origin x and y
};

struct ContourLines {
    std::array<double, 3> origin{0, 0, 0};
    std::vector<ContourLine> lines;
    std::vector<ContourPoint> points;
    std::uint64_t sourceCloud = 0;  // the slot id of the cloud they were traced on (0: none known), as a surface's
};

}  // namespace zelt
