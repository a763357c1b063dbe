#pragma once
// What the live resample preview draws and when it starts a pass again: the preview vertices in their kind
// colours (every n-th sample above two million), and the key of the inputs a pass was made from.
#include <array>
#include <cstdint>
#include <vector>

#include "model/resample.h"

namespace zelt {

// 16 bytes: the sample's position relative to the cloud origin, then red, green, blue, alpha.
struct PreviewVertex {
    float x = 0, y = 0, z = 0;
    std::array<std::uint8_t, 4> rgba{255, 40, 30, 255};
};
static_assert(sizeof(PreviewVertex) == 16);

inline constexpr std::size_t kPreviewDrawLimit = 2000000;

// Water blue, interpolated orange, edge or rim magenta, else red.
std::array<std::uint8_t, 4> previewColour(const ResPoint& p);
// 1, or ceil(n / 2,000,000) above two million points.
std::uint32_t previewStride(std::size_t n);
// Points 0, stride, 2 x stride, ... as preview vertices; out is replaced.
void buildPreviewVertices(const std::vector<ResPoint>& points, std::uint32_t stride, std::vector<PreviewVertex>& out);

// The inputs of a pass: the point selection, the drawing, the work plane and every resample setting.
struct PreviewKey {
    std::int64_t selection = -1;
    std::uint64_t edits = 0;
    float workPlane = -1.0f;
    ResParams params;
    bool operator==(const PreviewKey&) const = default;
};
// -1 without a work plane, else a float that moves with its origin, normal and heading.
float workPlaneValue(bool active, const std::array<float, 3>& origin, const std::array<float, 3>& normal, float heading);

}  // namespace zelt
