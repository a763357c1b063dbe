#include "vr/vram_warning.h"

#include <cstdio>

namespace zelt {

std::string vrVramWarning(std::uint64_t pointCount, std::uint64_t vramBytes)
{
    const double need = 2.0 * 16.0 * double(pointCount) / 1e9, vram = double(vramBytes) / 1e9;
    if (vramBytes == 0 || need <= 0.9 * vram) return {};
    char text[256];
    std::snprintf(text, sizeof text,
                  "VR needs its own copy of the cloud: %.1f GB for two against %.1f GB of VRAM. If it fails, reload "
                  "with 'Memory guard' on VR-safe.",
                  need, vram);
    return text;
}

}  // namespace zelt
