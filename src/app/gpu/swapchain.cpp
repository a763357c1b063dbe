/*
 * Builds the window's swapchain with its render pass, framebuffers and frame slots, and carries
 * each frame through them. setupVulkanWindow makes what outlives a resize (render pass, frame
 * slots) and ends in createOrResizeWindow, which can be called again to replace the swapchain and
 * its per-image objects. A frame is frameRender, then framePresent: the first acquires, records
 * and submits, the second presents only if wd.submitted is set and then moves on to the next slot.
 * A stale or failed swapchain is reported through wd.swapchainRebuild, which is cleared here only
 * when createOrResizeWindow has finished. The device and queue come from gpuContext(), so
 * setupVulkan must have succeeded first.
 */
#include "app/gpu/swapchain.h"

#include "app/gpu/vulkan_device.h"
#include "platform/notes.h"

#include <algorithm>

namespace zelt {
namespace {

// A fence that starts signalled, so the first wait on a frame slot returns at once.
VkResult createSignalledFence(VkDevice device, VkFence& fence)
{
    auto fi = gpu::vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkResult r = vkCreateFence(device, &fi, nullptr, &fence);
    // Null marks the failure: frameRender takes a null fence as the sign to try making one again.
    if (r != VK_SUCCESS) fence = VK_NULL_HANDLE;
    return r;
}

// The device must be idle, as nothing here waits for frames in flight. Each handle is tested
// because createOrResizeWindow can stop halfway through an image and leave the later handles null.
// The VkImages themselves belong to the swapchain and go with it.
void destroyImages(MainWindowData& wd)
{
    VkDevice d = gpuContext().gpuDevice;
    for (auto& img : wd.images) {
        if (img.framebuffer) vkDestroyFramebuffer(d, img.framebuffer, nullptr);
        if (img.view) vkDestroyImageView(d, img.view, nullptr);
        if (img.renderComplete) vkDestroySemaphore(d, img.renderComplete, nullptr);
    }
    wd.images.clear();
}

// The pass depends on the surface format alone, not on the size, so one pass serves every
// swapchain made later for this window.
bool createRenderPass(MainWindowData& wd, std::string& error)
{
    VkAttachmentDescription colour{};
    colour.format = wd.surfaceFormat.format;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The old contents may be thrown away, since the load op clears the image anyway; this also
    // suits an image that has never been drawn to.
    colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the image to the layout presenting needs, so frameRender records no
    // barrier of its own.
    colour.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    // The move out of the undefined layout must not start before the image is really acquired. The
    // submit waits for the acquire semaphore at the colour output stage, and naming that same
    // stage as the source here puts the layout change behind that wait.
    VkSubpassDependency dep{};
    dep.srcSubpass = VK_SUBPASS_EXTERNAL;
    dep.dstSubpass = 0;
    dep.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    auto rpi = gpu::vkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    rpi.attachmentCount = 1;
    rpi.pAttachments = &colour;
    rpi.subpassCount = 1;
    rpi.pSubpasses = &sub;
    rpi.dependencyCount = 1;
    rpi.pDependencies = &dep;
    if (!vkSucceeded(vkCreateRenderPass(gpuContext().gpuDevice, &rpi, nullptr, &wd.renderPass),
                     "The window's render pass could not be created", error)) {
        wd.renderPass = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Stops at the first failure and leaves what was made in wd.frames; destroyFrameSlots copes with
// slots that are only partly filled.
bool createFrameSlots(MainWindowData& wd, std::string& error)
{
    VkDevice d = gpuContext().gpuDevice;
    for (auto& f : wd.frames) {
        auto cpi = gpu::vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Each slot has a pool of its own, so that frameRender can reset the whole pool while the
        // other slot's commands are still running.
        cpi.queueFamilyIndex = gpuContext().gpuQueueFamily;
        VkResult r = vkCreateCommandPool(d, &cpi, nullptr, &f.pool);
        if (r == VK_SUCCESS) {
            auto ai = gpu::vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
            ai.commandPool = f.pool;
            ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            ai.commandBufferCount = 1;
            r = vkAllocateCommandBuffers(d, &ai, &f.cmd);
        }
        // r keeps the first failure: once a step fails the later ones are skipped, and the single
        // test below reports it.
        if (r == VK_SUCCESS) r = createSignalledFence(d, f.fence);
        if (r == VK_SUCCESS) {
            auto si = gpu::vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            r = vkCreateSemaphore(d, &si, nullptr, &f.imageAcquired);
        }
        if (!vkSucceeded(r, "The window's frame objects could not be created", error)) return false;
    }
    return true;
}

// Needs an idle device. The buffer is freed before the pool it came from, and resetting the slot
// to empty handles makes a second call do nothing.
void destroyFrameSlots(MainWindowData& wd)
{
    VkDevice d = gpuContext().gpuDevice;
    for (auto& f : wd.frames) {
        if (f.fence) vkDestroyFence(d, f.fence, nullptr);
        if (f.imageAcquired) vkDestroySemaphore(d, f.imageAcquired, nullptr);
        if (f.cmd) vkFreeCommandBuffers(d, f.pool, 1, &f.cmd);
        if (f.pool) vkDestroyCommandPool(d, f.pool, nullptr);
        f = FrameSlot{};
    }
}

}  // namespace

VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& offered)
{
    const VkFormat wanted[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    // A single undefined entry is how a surface says that it has no preference, so the first
    // choice can be taken as it is.
    if (offered.size() == 1 && offered[0].format == VK_FORMAT_UNDEFINED)
        return {wanted[0], VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    // The wanted formats are the outer loop, so our order wins over the surface's: offered
    // R8G8B8A8 first and B8G8R8A8 second, both sRGB non-linear, the result is B8G8R8A8.
    for (VkFormat w : wanted)
        for (const auto& f : offered)
            if (f.format == w && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
    // An empty list gives the undefined format, which setupVulkanWindow turns into an error.
    return offered.empty() ? VkSurfaceFormatKHR{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR} : offered[0];
}

AcquireAction acquireAction(VkResult result)
{
    switch (result) {
    case VK_SUCCESS: return AcquireAction::Render;
    case VK_SUBOPTIMAL_KHR: return AcquireAction::RenderThenRebuild;
    case VK_ERROR_OUT_OF_DATE_KHR: return AcquireAction::SkipAndRebuild;
    default: return AcquireAction::Skip;
    }
}

// The surface is stored before anything can fail, so after a false return destroyVulkanWindow
// still finds it and whatever else was made. A true return can come without a swapchain, when the
// window has no area yet.
bool setupVulkanWindow(MainWindowData& wd, VkSurfaceKHR surface, int width, int height, int minImageCount,
                       std::string& error)
{
    GpuHandles& g = gpuContext();
    wd.surface = surface;
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(g.gpuPhysicalDevice, g.gpuQueueFamily, surface, &supported);
    if (!supported) {
        error = "The graphics queue cannot show pictures in the main window.";
        return false;
    }
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(g.gpuPhysicalDevice, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (count) vkGetPhysicalDeviceSurfaceFormatsKHR(g.gpuPhysicalDevice, surface, &count, formats.data());
    wd.surfaceFormat = chooseSurfaceFormat(formats);
    if (wd.surfaceFormat.format == VK_FORMAT_UNDEFINED) {
        error = "The main window offers no picture format.";
        return false;
    }
    // FIFO is the one present mode that Vulkan requires wherever a surface can be presented to, so
    // the offered modes need no query.
    wd.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    if (!createRenderPass(wd, error)) return false;
    if (!createFrameSlots(wd, error)) return false;
    return createOrResizeWindow(wd, width, height, minImageCount, error);
}

// True does not promise a swapchain of the new size: for a window without an area it returns true
// with wd.swapchainRebuild set, so callers must look at the flag too.
bool createOrResizeWindow(MainWindowData& wd, int width, int height, int minImageCount, std::string& error)
{
    GpuHandles& g = gpuContext();
    VkDevice d = g.gpuDevice;
    // Frames in flight may still use the framebuffers, views and semaphores destroyed further
    // down.
    checkVkResult(vkDeviceWaitIdle(d));
    VkSurfaceCapabilitiesKHR caps{};
    VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(g.gpuPhysicalDevice, wd.surface, &caps);
    if (!vkSucceeded(r, "The main window's surface could not be queried", error)) return false;
    // The request is raised to the surface's minimum and then cut to its maximum, where a maximum
    // of 0 means no limit. Asking for 2 with limits 3 and 0 gives 3; asking for 4 with limits 2
    // and 3 gives 3.
    std::uint32_t images = std::max<std::uint32_t>(std::uint32_t(std::max(minImageCount, 1)), caps.minImageCount);
    if (caps.maxImageCount > 0) images = std::min(images, caps.maxImageCount);
    VkExtent2D extent;
    // This special width means that the surface takes its size from the swapchain, so the caller's
    // size is used within the limits: a width of 5000 with a maximum of 4096 becomes 4096.
    // Otherwise the surface dictates the size and the caller's is ignored.
    if (caps.currentExtent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(std::uint32_t(std::max(width, 1)), caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height =
            std::clamp(std::uint32_t(std::max(height, 1)), caps.minImageExtent.height, caps.maxImageExtent.height);
    } else {
        extent = caps.currentExtent;
    }
    // A swapchain may not have a zero side. Returning here leaves the old swapchain and its images
    // untouched.
    if (extent.width == 0 || extent.height == 0) {
        wd.swapchainRebuild = true;  // minimised: try again when the window has an area
        return true;
    }
    // Opaque is preferred, so that the alpha the interface writes does not let the desktop show
    // through; the others are taken in order only when opaque is not supported.
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if (!(caps.supportedCompositeAlpha & alpha)) {
        for (VkCompositeAlphaFlagBitsKHR a : {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                                             VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
            if (caps.supportedCompositeAlpha & a) {
                alpha = a;
                break;
            }
    }
    VkSwapchainKHR old = wd.swapchain;
    auto sci = gpu::vkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    sci.surface = wd.surface;
    sci.minImageCount = images;
    sci.imageFormat = wd.surfaceFormat.format;
    sci.imageColorSpace = wd.surfaceFormat.colorSpace;
    sci.imageExtent = extent;
    sci.imageArrayLayers = 1;
    sci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    sci.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                           ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                           : caps.currentTransform;
    sci.compositeAlpha = alpha;
    sci.presentMode = wd.presentMode;
    // Pixels hidden behind other windows need not be kept, as the images are never read back here.
    sci.clipped = VK_TRUE;
    sci.oldSwapchain = old;
    VkSwapchainKHR fresh = VK_NULL_HANDLE;
    r = vkCreateSwapchainKHR(d, &sci, nullptr, &fresh);
    // Vulkan retires a swapchain passed as oldSwapchain even when the new one cannot be made, so
    // the old one and its image objects go in both cases. The handle stays null after a failure,
    // which makes frameRender skip the frame.
    destroyImages(wd);
    if (old) vkDestroySwapchainKHR(d, old, nullptr);
    wd.swapchain = VK_NULL_HANDLE;
    if (!vkSucceeded(r, "The main window's swapchain could not be created", error)) {
        wd.swapchainRebuild = true;
        return false;
    }
    wd.swapchain = fresh;
    wd.width = int(extent.width);
    wd.height = int(extent.height);
    // The driver may make more images than were asked for, so the count comes from the swapchain
    // and not from the request above.
    std::uint32_t n = 0;
    r = vkGetSwapchainImagesKHR(d, fresh, &n, nullptr);
    std::vector<VkImage> imgs(n);
    if (r == VK_SUCCESS) r = vkGetSwapchainImagesKHR(d, fresh, &n, imgs.data());
    if (!vkSucceeded(r, "The main window's swapchain images could not be listed", error)) {
        wd.swapchainRebuild = true;
        return false;
    }
    wd.images.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        SwapchainImage& img = wd.images[i];
        img.image = imgs[i];
        auto vi = gpu::vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        vi.image = img.image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = wd.surfaceFormat.format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        r = vkCreateImageView(d, &vi, nullptr, &img.view);
        if (r == VK_SUCCESS) {
            auto fi = gpu::vkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
            fi.renderPass = wd.renderPass;
            fi.attachmentCount = 1;
            fi.pAttachments = &img.view;
            fi.width = extent.width;
            fi.height = extent.height;
            fi.layers = 1;
            r = vkCreateFramebuffer(d, &fi, nullptr, &img.framebuffer);
        }
        if (r == VK_SUCCESS) {
            auto si = gpu::vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            r = vkCreateSemaphore(d, &si, nullptr, &img.renderComplete);
        }
        if (!vkSucceeded(r, "The main window's swapchain images could not be prepared", error)) {
            wd.swapchainRebuild = true;
            return false;
        }
    }
    // A frame submitted for the old swapchain can no longer be presented, as its image index
    // belonged to that one. frameIndex is left alone because the slots survive the change.
    wd.submitted = false;
    wd.swapchainRebuild = false;
    return true;
}

// Works on a window that was only partly set up. The surface belongs to the instance and not to
// the device, so it is destroyed even without a device, but after the swapchain that was made on
// it. The instance must still be alive.
void destroyVulkanWindow(MainWindowData& wd, VkInstance instance)
{
    VkDevice d = gpuContext().gpuDevice;
    if (d) {
        checkVkResult(vkDeviceWaitIdle(d));
        destroyImages(wd);
        if (wd.swapchain) vkDestroySwapchainKHR(d, wd.swapchain, nullptr);
        destroyFrameSlots(wd);
        if (wd.renderPass) vkDestroyRenderPass(d, wd.renderPass, nullptr);
    }
    wd.swapchain = VK_NULL_HANDLE;
    wd.renderPass = VK_NULL_HANDLE;
    if (wd.surface && instance) vkDestroySurfaceKHR(instance, wd.surface, nullptr);
    wd.surface = VK_NULL_HANDLE;
}

// Whether a frame went out is told only by wd.submitted. The slot index does not move here, so a
// skipped frame leaves the same slot for the next try.
void frameRender(MainWindowData& wd, const std::function<void(VkCommandBuffer, std::uint32_t)>& record)
{
    GpuHandles& g = gpuContext();
    wd.submitted = false;
    if (!wd.swapchain) {
        wd.swapchainRebuild = true;
        return;
    }
    FrameSlot& f = wd.frames[wd.frameIndex];
    // A slot whose fence could not be made again after a failed submit tries once per frame until it has one.
    if (!f.fence) {
        VkResult fr = createSignalledFence(g.gpuDevice, f.fence);
        checkVkResult(fr);
        if (fr != VK_SUCCESS) {
            wd.swapchainRebuild = true;
            return;
        }
    }
    // The slot's last submission must be done before its command buffer and semaphore are used again.
    checkVkResult(vkWaitForFences(g.gpuDevice, 1, &f.fence, VK_TRUE, UINT64_MAX));
    VkResult r = vkAcquireNextImageKHR(g.gpuDevice, wd.swapchain, UINT64_MAX, f.imageAcquired, VK_NULL_HANDLE,
                                       &wd.imageIndex);
    switch (acquireAction(r)) {
    case AcquireAction::Render: break;
    case AcquireAction::RenderThenRebuild: wd.swapchainRebuild = true; break;
    case AcquireAction::SkipAndRebuild: wd.swapchainRebuild = true; return;
    case AcquireAction::Skip: checkVkResult(r); return;
    }
    // Resetting the pool puts the command buffer back to its initial state; the fence wait above
    // is what allows it.
    checkVkResult(vkResetCommandPool(g.gpuDevice, f.pool, 0));
    auto bi = gpu::vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    checkVkResult(vkBeginCommandBuffer(f.cmd, &bi));
    auto rp = gpu::vkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    rp.renderPass = wd.renderPass;
    rp.framebuffer = wd.images[wd.imageIndex].framebuffer;
    rp.renderArea.extent = {std::uint32_t(wd.width), std::uint32_t(wd.height)};
    rp.clearValueCount = 1;
    rp.pClearValues = &wd.clearValue;
    vkCmdBeginRenderPass(f.cmd, &rp, VK_SUBPASS_CONTENTS_INLINE);
    // With an empty record the frame still goes out, showing just the clear colour.
    if (record) record(f.cmd, wd.frameIndex);
    vkCmdEndRenderPass(f.cmd);
    checkVkResult(vkEndCommandBuffer(f.cmd));

    // Only writing colour has to wait for the acquired image; vertex work may start earlier.
    VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    auto si = gpu::vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &f.imageAcquired;
    si.pWaitDstStageMask = &waitStage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cmd;
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &wd.images[wd.imageIndex].renderComplete;
    // The fence is reset only now that a submit is certain to follow. Had it been reset before the
    // early returns above, the next wait on this slot would never end.
    checkVkResult(vkResetFences(g.gpuDevice, 1, &f.fence));
    r = vkQueueSubmit(g.gpuQueue, 1, &si, f.fence);
    if (r != VK_SUCCESS) {
        note("GPU: the window's frame submit returned %d", int(r));
        // gpuFatal returns when a handler is set and itself returns, so the steps below must still
        // leave the slot usable.
        if (r == VK_ERROR_DEVICE_LOST) gpuFatal("the GPU was lost (VK_ERROR_DEVICE_LOST) at the window's frame submit");
        // Nothing will signal the fence now: give the slot a fresh signalled one so the next wait returns.
        vkDestroyFence(g.gpuDevice, f.fence, nullptr);
        checkVkResult(createSignalledFence(g.gpuDevice, f.fence));
        wd.swapchainRebuild = true;  // the acquired semaphore stays signalled: new objects come with the rebuild
        return;
    }
    wd.submitted = true;
}

// The flag is cleared first, so a frame is presented at most once, and a call after a skipped
// frame does nothing.
void framePresent(MainWindowData& wd)
{
    if (!wd.submitted) return;
    wd.submitted = false;
    auto pi = gpu::vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &wd.images[wd.imageIndex].renderComplete;
    pi.swapchainCount = 1;
    pi.pSwapchains = &wd.swapchain;
    pi.pImageIndices = &wd.imageIndex;
    VkResult r = vkQueuePresentKHR(gpuContext().gpuQueue, &pi);
    // Both results are a normal part of resizing, so they ask for a rebuild and are not passed on
    // as errors.
    if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR)
        wd.swapchainRebuild = true;
    else
        checkVkResult(r);
    // The slot moves on whatever the present returned, because its command buffer was submitted:
    // 0, 1, 0 and so on with two slots.
    wd.frameIndex = (wd.frameIndex + 1) % kFramesInFlight;
}

}  // namespace zelt
