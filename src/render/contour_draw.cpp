/*
 * Turns the contour buffer's counts, the layers and the view settings into at most two vertex
 * ranges with tint and width, and builds the matrix that places the contour vertices in the
 * cloud's frame.
 */
#include "render/contour_draw.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "render/layer_lookup.h"
#include "render/list_or_empty.h"

namespace zelt {

std::vector<ContourRangeDraw> contourDraws(const ContourDrawInputs& in)
{
    std::vector<ContourRangeDraw> out;
    if (!in.bufferPresent || !in.drawingShown || in.visibilityMode != 0) return out;
    const LayerLookup layers(listOrEmpty(in.layers));
    auto add = [&](const char* layerName, std::uint32_t first, std::uint32_t count, std::array<int, 3> fallback,
                   float width, float alpha) {
        if (count == 0) return;
        const LayerInfo* layer = layers.find(layerName, 32);
        // A layer that exists but is hidden drops its range; a missing layer still draws, in the
        // fallback colour.
        if (layer && !layer->visible) return;
        const std::array<int, 3> rgb = layer ? std::array<int, 3>{layer->r, layer->g, layer->b} : fallback;
        ContourRangeDraw d;
        d.first = first;
        d.count = count;
        d.tint = glm::vec4(float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f,
                           std::clamp(alpha, 0.05f, 1.0f));
        d.lineWidth = std::clamp(width, 1.0f, 8.0f);
        out.push_back(d);
    };
    add("CONTOURS", 0, in.minorVertices, {160, 180, 200}, in.minorWidth > 0.0f ? in.minorWidth : in.viewLineWidth,
        in.minorAlpha);
    // The major range starts after the minor vertices even when the minor range itself was
    // skipped, as the buffer's layout does not change.
    add("CONTOURS_MAJOR", in.minorVertices, in.majorVertices, {255, 200, 80},
        in.majorWidth > 0.0f ? in.majorWidth : in.viewLineWidth + 1.0f, in.majorAlpha);
    return out;
}

glm::mat4 contourMatrix(const glm::mat4& viewProjectionBase, const double contourOrigin[3], const double cloudOrigin[3])
{
    // Subtracting before narrowing keeps small offsets: near 4,000,000 a float only resolves steps
    // of 0.25.
    const glm::vec3 shift(float(contourOrigin[0] - cloudOrigin[0]), float(contourOrigin[1] - cloudOrigin[1]),
                          float(contourOrigin[2] - cloudOrigin[2]));
    return glm::translate(viewProjectionBase, shift);
}

}  // namespace zelt
