#pragma once
// The render passes of a 3D view: scene and its continuing form (remade per sample count), post and its
// continuing form, overlay, line composite and the gap-fill pyramid. Colour targets are linear RGBA8, depth D32,
// pyramid depth-as-colour R32F.
#include <vulkan/vulkan.h>

namespace zelt {

inline constexpr VkFormat kViewColorFormat = VK_FORMAT_R8G8B8A8_UNORM;
inline constexpr VkFormat kViewDepthFormat = VK_FORMAT_D32_SFLOAT;
inline constexpr VkFormat kPyramidDepthFormat = VK_FORMAT_R32_SFLOAT;

VkRenderPass createScenePass(VkDevice device, VkSampleCountFlagBits samples);
// The scene pass that draws over the targets' last content (compatible with the scene pass).
VkRenderPass createSceneContinuePass(VkDevice device, VkSampleCountFlagBits samples);
VkRenderPass createPostPass(VkDevice device);
// The post pass that keeps the rows its earlier bands wrote (compatible with the post pass).
VkRenderPass createPostContinuePass(VkDevice device);
VkRenderPass createOverlayPass(VkDevice device);
VkRenderPass createLineCompositePass(VkDevice device);
VkRenderPass createPyramidPass(VkDevice device);

// 8 for n >= 8, 4 for 4..7, 2 for 2..3, else 1.
VkSampleCountFlagBits clampSampleCount(int n);
// Halves the count until the device supports it for colour and depth attachments and for sampled depth images
// (the post pass reads the scene depth as a multisampled texture).
VkSampleCountFlagBits supportedSampleCount(VkPhysicalDevice physicalDevice, VkSampleCountFlagBits samples);
VkSampleCountFlagBits supportedSampleCount(const VkPhysicalDeviceLimits& limits, VkSampleCountFlagBits samples);

}  // namespace zelt
