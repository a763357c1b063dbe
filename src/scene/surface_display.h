#pragma once
// The 3D surfaces as the headset draws them: line and point vertices the desktop builds and publishes in the
// shared state (relative to the selected cloud's origin), and the width groups of the lines.
#include <cstddef>
#include <cstdint>

namespace zelt {

struct SurfaceVertex {
    float x = 0, y = 0, z = 0;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
static_assert(sizeof(SurfaceVertex) == 16, "a surface vertex is its position and colour, unpadded: 16 bytes a vertex in the display buffers");

// One group of segment end pairs of one line width.
struct SurfaceLineRange {
    float width = 1.0f;
    std::uint32_t first = 0, count = 0;
};

// The most line vertices and points published (and taken by the headset).
inline constexpr std::size_t kSurfaceDisplayCap = 1048576;

}  // namespace zelt
