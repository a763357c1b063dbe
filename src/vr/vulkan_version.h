#pragma once
// The Vulkan version a session asks the OpenXR runtime for, within the range the runtime accepts.
#include <openxr/openxr.h>

#include <cstdint>
#include <string>

namespace zelt {

// A Vulkan API version (major << 22 | minor << 12; the patch is dropped) of an OpenXR version.
std::uint32_t vulkanVersionOf(XrVersion version);

// 1.3, or the runtime's maximum when that is set and lower (but not below 1.1), raised to its minimum.
std::uint32_t chooseVulkanApiVersion(XrVersion minimum, XrVersion maximum);

// "Vulkan API the runtime accepts: 1.1 .. 1.3; using 1.3"
std::string vulkanVersionLine(XrVersion minimum, XrVersion maximum, std::uint32_t chosen);

}  // namespace zelt
