// The 3D view's set-up on the device: its GPU services and the checked submit its point refreshes use.
#include "app/app.h"
#include "app/gpu/gpu_context.h"
#include "app/gpu/vulkan_device.h"
#include "app/view/shell.h"
#include "app/view/windows.h"
#include "render/cloud_buffers.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"
#include "ui/imgui_vulkan_renderer.h"

#include <cstdio>
#include <functional>
#include <string>

namespace zelt {
namespace {

// Records, submits and waits for one command buffer, giving the first failed result (device loss is fatal).
VkResult submitOneTimeChecked(const std::function<void(VkCommandBuffer)>& record, const char* lostText)
{
    GpuHandles& g = gpuContext();
    auto ai = gpu::vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = g.gpuCommandPool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // A failure here returns at once, as there is no buffer to free yet. After this point the
    // function runs through to the free.
    VkResult r = vkAllocateCommandBuffers(g.gpuDevice, &ai, &cmd);
    if (r != VK_SUCCESS) return r;
    auto bi = gpu::vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    r = vkBeginCommandBuffer(cmd, &bi);
    // Each step runs only if the one before succeeded, so `r` keeps the first failure, and
    // `record` is not called on a buffer that did not begin.
    if (r == VK_SUCCESS) {
        record(cmd);
        r = vkEndCommandBuffer(cmd);
    }
    if (r == VK_SUCCESS) {
        auto si = gpu::vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cmd;
        r = vkQueueSubmit(g.gpuQueue, 1, &si, VK_NULL_HANDLE);
        // The wait makes the result cover the work itself, not just its hand-over, and Vulkan
        // forbids freeing a command buffer that is still pending. It waits for everything on the
        // queue, so it stalls the caller.
        if (r == VK_SUCCESS) r = vkQueueWaitIdle(g.gpuQueue);
    }
    vkFreeCommandBuffers(g.gpuDevice, g.gpuCommandPool, 1, &cmd);
    // Comes after the free and only for a lost device; other failures go back to the caller.
    if (r == VK_ERROR_DEVICE_LOST) gpuFatal(lostText);
    return r;
}

}  // namespace

void ViewWindows::setUpViewGpu()
{
    GpuHandles& g = gpuContext();
    ViewGpu::Services s;
    s.physicalDevice = g.gpuPhysicalDevice;
    s.device = g.gpuDevice;
    s.allocator = &g.gpuAllocator;
    // Gives no result to its caller, unlike the checked submit set on the uploader below.
    s.submitOnce = [](const std::function<void(VkCommandBuffer)>& record) {
        VkCommandBuffer cmd = beginOneTimeCommands();
        record(cmd);
        endOneTimeCommands(cmd);
    };
    // The texture id travels as a void* and is cast back in removeTexture. Both lambdas hold
    // `this`, so this object must outlive their use.
    s.addTexture = [this](VkSampler sampler, VkImageView imageView, VkImageLayout layout) {
        return static_cast<void*>(app.gpu.uiRenderer.addTexture(sampler, imageView, layout));
    };
    s.removeTexture = [this](void* texture) { app.gpu.uiRenderer.removeTexture(static_cast<ImTextureID>(texture)); };
    app.view.antiAliasing = 1;
    // Point refreshes need to know whether their copy landed: a failed one is sent again, never taken as done.
    app.view.uploader().setCheckedSubmit([](const std::function<void(VkCommandBuffer)>& record) {
        return submitOneTimeChecked(record, "the GPU was lost (VK_ERROR_DEVICE_LOST) while ZELTA sent a cloud");
    });
    // Receives its own handles and submitOnce, so `s` must be filled in by now.
    app.view.streamGpu.init({g.gpuDevice, &g.gpuAllocator, s.submitOnce, {}});
    app.view.detailPool = &app.view.streams;
    app.view.detailGpu = &app.view.streamGpu;
    // The error text stays in viewSetUpError after the call, besides going to stderr and the
    // status.
    if (!app.view.initGpu(s, viewSetUpError)) {
        std::fprintf(stderr, "[view] %s\n", viewSetUpError.c_str());
        app.shared.setStatus("The 3D view cannot draw: " + viewSetUpError);
    }
}

}  // namespace zelt
