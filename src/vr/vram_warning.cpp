/*
 * Builds the text that warns when two copies of the cloud crowd the VRAM, and keeps later progress
 * texts from replacing it.
 */
#include "vr/vram_warning.h"

#include "scene/vr_shared.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace zelt {

namespace {

// setSessionProgress recognises a warning by this prefix, so it must stay at the front of the
// format.
constexpr const char* kWarningStart = "VR needs its own copy of the cloud: ";

}  // namespace

std::string vrVramWarning(std::uint64_t pointCount, std::uint64_t vramBytes)
{
    // 1,000,000,000 points need 32e9 bytes, printed as 29.8 GB.
    const double needBytes = 32.0 * double(pointCount), limit = std::floor(0.9 * double(vramBytes));
    if (vramBytes == 0 || needBytes <= limit) return {};
    const double gib = double(1ull << 30), need = needBytes / gib, vram = double(vramBytes) / gib;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s%.1f GB for two against %.1f GB of VRAM. If it fails, reload with 'Memory guard' on VR-safe.",
                  kWarningStart, need, vram);
    return text;
}

void setSessionProgress(VrShared& shared, const std::string& text)
{
    std::lock_guard lock(shared.statusMutex);
    if (shared.status.rfind(kWarningStart, 0) == 0) return;
    shared.status = text;
}

}  // namespace zelt
