#pragma once
// The closed area around a point in a plane, from a flat list of straight 2D segments: the segments are split
// at their crossings, nearby ends welded, dangling parts pruned, and the face of the graph holding the point
// is walked. Pure geometry: no drawing state is read or changed.
#include <array>
#include <string>
#include <vector>

namespace zelt {

// One segment: x0, y0, x1, y1.
using BoundarySegment = std::array<double, 4>;
using BoundaryPoint = std::array<double, 2>;

// True with the boundary's vertices in `polygon` (counter-clockwise, first vertex not repeated); false with
// the reason in *error (when given) and `polygon` empty. Islands inside the area are not part of the result.
bool findBoundary(const std::vector<BoundarySegment>& segments, double px, double py,
                  std::vector<BoundaryPoint>& polygon, std::string* error = nullptr);

}  // namespace zelt
