#pragma once
// Whether a stored VR navigation (a project's view, a handed-over view) can be taken: every number finite, the
// matrix invertible and the scale finite and above 0. A NaN or singular matrix would blank the headset and
// poison every inverse taken from it.
#include <array>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

namespace zelt {

inline bool usableNavigation(const std::array<float, 16>& matrix, float scale)
{
    for (float v : matrix)
        if (!std::isfinite(v)) return false;
    if (!std::isfinite(scale) || !(scale > 0)) return false;
    const double det = glm::determinant(glm::dmat4(glm::make_mat4(matrix.data())));
    return std::isfinite(det) && std::abs(det) > 1e-12;
}

}  // namespace zelt
