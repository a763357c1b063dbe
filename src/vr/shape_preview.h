#pragma once
// The rubber band of a drawing tool: the straight segments of the shape its points so far (the last one
// usually the live pointer) would make.
#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace zelt {

using PreviewSegment3 = std::array<glm::vec3, 2>;

// Tools 0 Line .. 7 Spline (any other code gives nothing); `out` is cleared first.
void buildShapePreview(int tool, const std::vector<glm::vec3>& points, std::vector<PreviewSegment3>& out);

}  // namespace zelt
