/*
 * Turns resample samples into coloured vertices, thinned by a stride to stay within the draw
 * limit, and folds the work plane into one number for the pass key.
 */
#include "model/surface_preview.h"

namespace zelt {

std::array<std::uint8_t, 4> previewColour(const ResPoint& p)
{
    // The first match wins: a water sample that is also an edge is drawn blue.
    if (p.isWater) return {60, 150, 255, 255};
    if (p.isInterpolated) return {255, 165, 40, 255};
    if (p.isEdge || p.isRim) return {235, 60, 235, 255};
    return {255, 40, 30, 255};
}

std::uint32_t previewStride(std::size_t n)
{
    if (n <= kPreviewDrawLimit) return 1;
    // Rounds up to keep the limit: 2,000,001 points give stride 2 and 1,000,001 vertices.
    return std::uint32_t((n + kPreviewDrawLimit - 1) / kPreviewDrawLimit);
}

void buildPreviewVertices(const std::vector<ResPoint>& points, std::uint32_t stride, std::vector<PreviewVertex>& out)
{
    out.clear();
    if (stride == 0) stride = 1;
    out.reserve((points.size() + stride - 1) / stride);
    for (std::size_t k = 0; k < points.size(); k += stride) {
        const ResPoint& p = points[k];
        out.push_back({p.x, p.y, p.z, previewColour(p)});
    }
}

float workPlaneValue(bool active, const std::array<float, 3>& o, const std::array<float, 3>& n, float heading)
{
    if (!active) return -1.0f;
    // Unequal weights tell the axes apart: origin (1, 0, 0) adds 1, (0, 1, 0) adds 3.13.
    return o[1] * 3.13f + o[0] + o[2] * 7.31f + n[0] * 13.7f + n[1] * 17.9f + n[2] * 23.3f + heading * 0.7771f;
}

}  // namespace zelt
