#pragma once
// The size-dependent target set of a desktop 3D view (scene, line layer, post output, gap-fill pyramid) with its
// framebuffers, descriptor sets and display texture, as plain records over the Vulkan handles: what the view's
// users read of its targets, without the Vulkan header. The GPU state that makes them is render/view_targets.h.
#include <array>

#include "render/gpu_allocation.h"
#include "render/vulkan_handles.h"

namespace zelt {

struct ViewImage {
    VkImage image = VK_NULL_HANDLE;
    gpu::Allocation memory;
    VkImageView view = VK_NULL_HANDLE;
};

struct ViewTargets {
    int width = 0, height = 0;  // 0: no targets
    ViewImage sceneColour, sceneDepth, sceneMultisample;
    ViewImage lineColour, lineDepth, lineMultisample;
    ViewImage postColour, postDepth;
    std::array<ViewImage, 4> pullColour, pullDepth;
    std::array<ViewImage, 3> pushColour, pushDepth;
    VkFramebuffer sceneFramebuffer = VK_NULL_HANDLE, lineFramebuffer = VK_NULL_HANDLE;
    VkFramebuffer postFramebuffer = VK_NULL_HANDLE, overlayFramebuffer = VK_NULL_HANDLE;
    VkFramebuffer compositeFramebuffer = VK_NULL_HANDLE;
    std::array<VkFramebuffer, 4> pullFramebuffers{};
    std::array<VkFramebuffer, 3> pushFramebuffers{};
    VkDescriptorSet scenePostSet = VK_NULL_HANDLE, compositeSet = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 3> pullSets{}, pushSets{};
    void* displayTexture = nullptr;  // the post colour as a texture of the UI
};

}  // namespace zelt
