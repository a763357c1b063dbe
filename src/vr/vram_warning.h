#pragma once
// The headset's session uploads its own copy of the cloud: the warning when two copies crowd the GPU.
#include <cstdint>
#include <string>

namespace zelt {

class VrShared;

// Empty when twice the points' bytes (16 a point) fit in 90 % of the VRAM, or when the VRAM is unknown (0). Sizes
// are given in GB of 2^30 bytes.
std::string vrVramWarning(std::uint64_t pointCount, std::uint64_t vramBytes);

// A progress text of the session coming up ("Initializing OpenXR...", "Running") on the status line, unless the
// VRAM warning stands there: it replaced the start text and stays readable.
void setSessionProgress(VrShared& shared, const std::string& text);

}  // namespace zelt
