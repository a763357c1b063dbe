#pragma once
// How the line layer draws the project's contour buffer: a minor and a major range, each tinted by its layer
// ("CONTOURS", "CONTOURS_MAJOR") or a default colour, with the shared contour widths and opacities.
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "scene/layer.h"

namespace zelt {

struct ContourRangeDraw {
    std::uint32_t first = 0, count = 0;
    glm::vec4 tint{1.0f};   // rgb 0..1, alpha clamped to 0.05..1
    float lineWidth = 1.0f;  // clamped to 1..8
};

struct ContourDrawInputs {
    std::uint32_t minorVertices = 0, majorVertices = 0;  // the contour buffer's counts (minor first)
    bool bufferPresent = false;
    bool drawingShown = true;
    int visibilityMode = 0;  // contours belong to no object: hidden while an object is isolated
    const std::vector<LayerInfo>* layers = nullptr;
    float viewLineWidth = 1.0f;
    // The shared ctrMinorThick / ctrMajorThick (0 or less follows the view's line width) and
    // ctrMinorOpacity / ctrMajorOpacity.
    float minorWidth = 0.0f, majorWidth = 0.0f;
    float minorAlpha = 1.0f, majorAlpha = 1.0f;
};

// The ranges to draw, minor first; empty when nothing is drawn.
std::vector<ContourRangeDraw> contourDraws(const ContourDrawInputs& in);

// The contours are stored relative to their own origin: VP x B x T(contour origin - cloud origin), the
// difference taken in doubles.
glm::mat4 contourMatrix(const glm::mat4& viewProjectionBase, const double contourOrigin[3], const double cloudOrigin[3]);

}  // namespace zelt
