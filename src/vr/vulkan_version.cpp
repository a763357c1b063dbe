/*
 * Converts OpenXR versions to Vulkan's packed form, picks one for the session and prints the
 * accepted range.
 */
#include "vr/vulkan_version.h"

#include <algorithm>

namespace zelt {
namespace {

// Major sits above minor, so packed values compare in version order: 1.3 is 4194304 + 12288 =
// 4206592.
constexpr std::uint32_t vulkan(std::uint32_t major, std::uint32_t minor) { return major << 22 | minor << 12; }

std::string majorMinor(std::uint32_t vulkanVersion)
{
    return std::to_string(vulkanVersion >> 22) + "." + std::to_string((vulkanVersion >> 12) & 0x3FF);
}

}  // namespace

std::uint32_t vulkanVersionOf(XrVersion version)
{
    return vulkan(std::uint32_t(XR_VERSION_MAJOR(version)), std::uint32_t(XR_VERSION_MINOR(version)));
}

std::uint32_t chooseVulkanApiVersion(XrVersion minimum, XrVersion maximum)
{
    std::uint32_t chosen = vulkan(1, 3);
    // A maximum of 0 sets no upper bound; 1.2 gives 1.2, 1.0 gives 1.1.
    if (maximum != 0 && vulkanVersionOf(maximum) < chosen) chosen = std::max(vulkanVersionOf(maximum), vulkan(1, 1));
    // Applied last, so the minimum wins: 1.4 gives 1.4.
    return std::max(chosen, vulkanVersionOf(minimum));
}

std::string vulkanVersionLine(XrVersion minimum, XrVersion maximum, std::uint32_t chosen)
{
    return "Vulkan API the runtime accepts: " + majorMinor(vulkanVersionOf(minimum)) + " .. " +
           majorMinor(vulkanVersionOf(maximum)) + "; using " + majorMinor(chosen);
}

}  // namespace zelt
