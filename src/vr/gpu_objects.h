#pragma once
// The session's own GPU objects: a buffer with its allocation and the count a filler left in it, and the
// render targets of one eye.
#include "render/gpu_allocator.h"
#include "vr/openxr_headers.h"

#include <cstdint>
#include <vector>

namespace zelt {

struct VrBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    gpu::Allocation allocation;
    std::uint32_t capacity = 0;  // vertices
    std::uint32_t count = 0;     // vertices written by the last fill
    void* mapped() const { return allocation.mapped; }
};

struct VrEye {
    XrSwapchain swapchain = XR_NULL_HANDLE;
    std::uint32_t width = 0, height = 0;
    std::vector<VkImage> swapchainImages;
    std::vector<VkImageView> swapchainViews;
    std::vector<VkFramebuffer> postFramebuffers;
    VkImage depthImage = VK_NULL_HANDLE;
    gpu::Allocation depthAllocation;
    VkImageView depthView = VK_NULL_HANDLE;
    VkImage colourImage = VK_NULL_HANDLE;
    gpu::Allocation colourAllocation;
    VkImageView colourView = VK_NULL_HANDLE;
    VkImage resolveImage = VK_NULL_HANDLE;
    gpu::Allocation resolveAllocation;
    VkImageView resolveView = VK_NULL_HANDLE;
    VkFramebuffer sceneFramebuffer = VK_NULL_HANDLE;
    VkDescriptorSet postDescriptorSet = VK_NULL_HANDLE;
    std::uint32_t acquiredImage = 0;
};

// One cloud draw: a run of points in the cloud buffer and its point spacing (0 = unknown).
struct VrDrawRange {
    std::uint32_t firstPoint = 0, pointCount = 0;
    float spacing = 0;
};

// A run of a line buffer drawn at its own width.
struct VrLineRange {
    std::uint32_t first = 0, count = 0;
    float width = 1.0f;
};

}  // namespace zelt
