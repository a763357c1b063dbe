#pragma once
// What the session renders with: the scene and post render passes, its pipelines (built with the session's own
// sample count and sRGB choice), the text atlas on the GPU, one swapchain with its offscreen targets per eye,
// the mirror image and buffer, and the frame's command buffer and fence.
#include "vr/session_record.h"

#include <string>

namespace zelt {

// The drawn size of one eye: the recommended size x clamp(renderScale, 0.3, 1.5), at least 1, at most the
// maximum when the runtime names one.
std::uint32_t eyeExtent(std::uint32_t recommended, std::uint32_t maximum, float renderScale);
// The mirror's size for the first eye's size: at most 2560 wide, the eye's aspect kept.
void mirrorExtent(std::uint32_t eyeWidth, std::uint32_t eyeHeight, std::uint32_t& width, std::uint32_t& height);
// The offscreen colour format: sRGB-encoded whenever the swapchain is, so dark colours keep their 8 bits.
VkFormat offscreenColourFormat(bool srgbSwapchain);

bool createRenderTargets(VrSession& session, std::string& error);
void destroyRenderTargets(VrSession& session);

}  // namespace zelt
