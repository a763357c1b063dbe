#pragma once
// The headset's session uploads its own copy of the cloud: the warning when two copies crowd the GPU.
#include <cstdint>
#include <string>

namespace zelt {

// Empty when twice the points' bytes (16 a point) fit in 90 % of the VRAM, or when the VRAM is unknown (0).
std::string vrVramWarning(std::uint64_t pointCount, std::uint64_t vramBytes);

}  // namespace zelt
