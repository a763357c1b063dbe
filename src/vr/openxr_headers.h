#pragma once
// OpenXR with its Vulkan platform types, in the one order every VR source includes them.
#include <vulkan/vulkan.h>
#ifndef XR_USE_GRAPHICS_API_VULKAN
#define XR_USE_GRAPHICS_API_VULKAN
#endif
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

namespace zelt {

// An OpenXR input or output record, zeroed, of its type.
template <class Record>
Record xrRecord(XrStructureType type)
{
    Record record{};
    record.type = type;
    return record;
}

}  // namespace zelt
