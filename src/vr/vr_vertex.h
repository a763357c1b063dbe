#pragma once
// The vertex and instance records of every list the VR session draws.
#include <cstdint>

namespace zelt {

// Cloud-relative position and colour: the layout of OctPoint, so the cloud is drawn from a byte copy.
struct VrVertex {
    float x = 0, y = 0, z = 0;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
static_assert(sizeof(VrVertex) == 16);

// Position, atlas coordinates and colour of one text corner.
struct VrTextVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
static_assert(sizeof(VrTextVertex) == 24);

// One instance of a marker mesh.
struct VrMarker {
    float position[3] = {0, 0, 0};
    float size = 0;
    std::uint8_t r = 255, g = 255, b = 255, pad = 0;
    float alpha = 1;
    std::int32_t shape = 0;  // 1 cube, 2 pyramid, anything else the sphere
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
static_assert(sizeof(VrMarker) == 64);

}  // namespace zelt
