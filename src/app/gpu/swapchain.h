#pragma once
// The main window's swapchain and its per-frame objects, and the record-submit-present of one frame.
// Two frame slots (fence, command buffer, image-acquired semaphore) take turns; every swapchain image has its
// own render-complete semaphore, so no semaphore is reused while a present may still wait on it.
#include "app/gpu/gpu_context.h"

#include <vulkan/vulkan.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

struct SwapchainImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkSemaphore renderComplete = VK_NULL_HANDLE;
};

struct FrameSlot {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore imageAcquired = VK_NULL_HANDLE;
};

struct MainWindowData {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSurfaceFormatKHR surfaceFormat{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    int width = 0, height = 0;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<SwapchainImage> images;
    std::array<FrameSlot, kFramesInFlight> frames{};
    std::uint32_t frameIndex = 0;   // the frame slot of the next frame
    std::uint32_t imageIndex = 0;   // the image acquired by the last frameRender
    bool submitted = false;         // frameRender submitted a frame that framePresent has not presented yet
    bool swapchainRebuild = false;  // the swapchain must be recreated (out of date, suboptimal, resized)
    VkClearValue clearValue{};
};

// B8G8R8A8_UNORM, then R8G8B8A8_UNORM, with the sRGB non-linear colour space; else the first format offered.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& offered);

// What a frame does with the result of acquiring an image.
enum class AcquireAction {
    Render,              // success
    RenderThenRebuild,   // suboptimal: an image was acquired and its semaphore will be signalled, so draw and
                         // present it, then rebuild
    SkipAndRebuild,      // out of date: nothing was acquired
    Skip                 // another failure: nothing was acquired
};
AcquireAction acquireAction(VkResult result);

// Surface, format and present mode (FIFO), then the swapchain and its objects at the given size.
bool setupVulkanWindow(MainWindowData& wd, VkSurfaceKHR surface, int width, int height, int minImageCount,
                       std::string& error);
// Recreates the swapchain at a new size (the device is waited idle first).
bool createOrResizeWindow(MainWindowData& wd, int width, int height, int minImageCount, std::string& error);
// Destroys the swapchain, frames, render pass and surface.
void destroyVulkanWindow(MainWindowData& wd, VkInstance instance);

// Acquires, records (record gets the command buffer inside the render pass and the frame slot) and submits.
void frameRender(MainWindowData& wd, const std::function<void(VkCommandBuffer, std::uint32_t)>& record);
// Presents the frame submitted last, if any.
void framePresent(MainWindowData& wd);

}  // namespace zelt
