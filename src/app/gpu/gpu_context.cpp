// The main window's GPU side: the swapchain's rebuild and present, the pipeline cache and the UI renderer's
// images, for the parts that call them without reading the Vulkan headers.
#include "app/gpu/gpu_context.h"
#include "app/app.h"
#include "app/gpu/swapchain.h"
#include "app/gpu/vulkan_device.h"
#include "app/common/text.h"
#include "platform/files_written_in_turn.h"
#include "platform/paths.h"
#include "render/push_constants.h"
#include "render/shader_compiler.h"
#include "ui/imgui_vulkan_renderer.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zelt {

// Takes the largest device-local heap, not their sum, and its total size, not what is free. With
// device-local heaps of 8 GiB and 256 MiB beside 16 GiB of host memory the result is 8 GiB.
// Without a device it is 0.
std::uint64_t GpuContext::largestVramHeapBytes() const
{
    const VkPhysicalDevice device = gpuContext().gpuPhysicalDevice;
    if (!device) return 0;
    VkPhysicalDeviceMemoryProperties mem{};
    vkGetPhysicalDeviceMemoryProperties(device, &mem);
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < mem.memoryHeapCount; ++i)
        if ((mem.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) && mem.memoryHeaps[i].size > largest)
            largest = mem.memoryHeaps[i].size;
    return largest;
}

std::uint32_t GpuContext::maxImageDimension2D() const
{
    const VkPhysicalDevice device = gpuContext().gpuPhysicalDevice;
    if (!device) return 0;
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(device, &props);
    return props.limits.maxImageDimension2D;
}

// Does nothing until a rebuild is flagged and the window exists. A minimised window has a
// framebuffer of size zero, for which no swapchain can be made, so the request waits for a later
// call.
void GpuContext::rebuildSwapchainIfNeeded()
{
    if (!mainWindowData.swapchainRebuild || !app.window) return;
    int w = 0, h = 0;
    glfwGetFramebufferSize(app.window, &w, &h);
    if (w <= 0 || h <= 0) return;  // minimised: stays pending
    std::string error;
    if (createOrResizeWindow(mainWindowData, w, h, minImageCount, error)) {
        // The rebuilt window has a new set of images, so an index into the old set must not be
        // carried over.
        mainWindowData.frameIndex = 0;
    } else {
        std::fprintf(stderr, "[vulkan] %s\n", error.c_str());
    }
}

bool GpuContext::hasSwapchain() const
{
    return mainWindowData.swapchain != VK_NULL_HANDLE;
}

bool GpuContext::swapchainRebuildPending() const
{
    return mainWindowData.swapchainRebuild;
}

// Records the UI inside frameRender's callback, then presents. The result tells whether the frame
// was submitted, not whether it reached the screen, and is read before framePresent gets the
// window data.
bool GpuContext::presentUiFrame(ImDrawData* draw)
{
    mainWindowData.clearValue.color = {{0.06f, 0.07f, 0.09f, 1.0f}};
    frameRender(mainWindowData, [&](VkCommandBuffer cmd, std::uint32_t slot) { uiRenderer.render(draw, cmd, slot); });
    bool submitted = mainWindowData.submitted;
    framePresent(mainWindowData);
    return submitted;
}

namespace {

std::vector<unsigned char> pipelineCacheData()
{
    GpuHandles& g = gpuContext();
    if (!g.pipelineCache) return {};
    std::size_t size = 0;
    // The usual Vulkan pair of calls: the first asks for the size, the second fills the buffer. If
    // the cache grew in between, the second reports VK_INCOMPLETE and the result is empty rather
    // than a cut-off cache. If less was written, the resize trims the tail.
    if (vkGetPipelineCacheData(g.gpuDevice, g.pipelineCache, &size, nullptr) != VK_SUCCESS || size == 0) return {};
    std::vector<unsigned char> data(size);
    if (vkGetPipelineCacheData(g.gpuDevice, g.pipelineCache, &size, data.data()) != VK_SUCCESS) return {};
    data.resize(size);
    return data;
}

std::filesystem::path pipelineCachePath() { return platform::besideExecutable("shadercache") / "pipeline.bin"; }

}  // namespace

std::size_t GpuContext::savePipelineCache()
{
    // Writes queued by savePipelineCacheBehind go to the same path, so they are finished first;
    // otherwise an older one could land on top of this newer file. Their failures are reported
    // here.
    pipelineCacheWrites_->waitForAll();
    for (const platform::FileWriteFailure& f : pipelineCacheWrites_->takeFailures())
        std::fprintf(stderr, "[vulkan] pipeline cache not saved: %s\n", f.error.c_str());
    return writePipelineCacheFile(pipelineCachePath(), pipelineCacheData());
}

void GpuContext::savePipelineCacheBehind()
{
    // The data is fetched on the calling thread and the writer gets its own copy, so the cache may
    // change or be destroyed while the write is pending. Empty data queues nothing, which leaves
    // an existing file as it is.
    const std::vector<unsigned char> data = pipelineCacheData();
    if (data.empty()) return;
    pipelineCacheWrites_->replaceLater(pipelineCachePath(), std::string(data.begin(), data.end()));
}

bool GpuContext::hasPipelineCache() const
{
    return gpuContext().pipelineCache != VK_NULL_HANDLE;
}

// Compares the size alone, so changed contents of equal length count as no difference, and a
// failed query also gives false. The device and the cache must exist; hasPipelineCache tells about
// the latter.
bool GpuContext::pipelineCacheSizeDiffers(std::size_t bytes) const
{
    std::size_t size = 0;
    return vkGetPipelineCacheData(gpuContext().gpuDevice, gpuContext().pipelineCache, &size, nullptr) == VK_SUCCESS &&
           size != bytes;
}

bool GpuContext::startUiRenderer(std::string& error)
{
    GpuHandles& g = gpuContext();
    ui::RendererSetup setup;
    setup.physicalDevice = g.gpuPhysicalDevice;
    setup.device = g.gpuDevice;
    setup.descriptorPool = g.gpuDescriptorPool;
    setup.renderPass = mainWindowData.renderPass;
    setup.pipelineCache = g.pipelineCache;
    setup.allocator = &g.gpuAllocator;
    setup.framesInFlight = kFramesInFlight;
    // The fonts are uploaded only after init has succeeded. The render pass is read above, so the
    // main window must have been set up before this call.
    return uiRenderer.init(setup, error) && uiRenderer.uploadFonts(beginOneTimeCommands, endOneTimeCommands, error);
}

bool GpuContext::uiRendererReady() const
{
    return uiRenderer.ready();
}

bool GpuContext::createUiImage(const std::uint8_t* rgba, int width, int height, ui::UiImage& out, std::string& error)
{
    return uiRenderer.createImage(rgba, width, height, beginOneTimeCommands, endOneTimeCommands, out, error);
}

void GpuContext::destroyUiImage(ui::UiImage& image)
{
    uiRenderer.destroyImage(image);
}

void GpuContext::waitForDeviceIdle()
{
    if (gpuContext().gpuDevice) vkDeviceWaitIdle(gpuContext().gpuDevice);
}

void GpuContext::finishDeviceWork()
{
    // The prewarm is joined before the wait, so work it handed to the device is covered by the
    // wait.
    joinPrewarmAtExit();
    waitForDeviceIdle();
}

void GpuContext::shutdownUiRenderer()
{
    uiRenderer.shutdown();
}

void GpuContext::destroyWindowObjects()
{
    destroyVulkanWindow(mainWindowData, gpuContext().gpuInstance);
    destroyDeviceObjects();
}

void GpuContext::saveAndDestroyPipelineCache()
{
    GpuHandles& g = gpuContext();
    setPipelineCache(VK_NULL_HANDLE);
    if (!g.pipelineCache) return;
    // Saving must precede the destroy, because pipelineCacheData reads the live handle. Setting
    // the handle to null afterwards makes a second call return early.
    savePipelineCache();
    vkDestroyPipelineCache(g.gpuDevice, g.pipelineCache, nullptr);
    g.pipelineCache = VK_NULL_HANDLE;
}

void GpuContext::endDevice()
{
    if (gpuContext().gpuDevice) releasePushConstants(gpuContext().gpuDevice);
    // The messenger goes away with the instance, so its presence is noted first. The count is
    // printed after the teardown, so errors reported during it are included.
    bool checked = gpuContext().messenger != VK_NULL_HANDLE;
    destroyDeviceAndInstance();
    if (checked) std::fprintf(stderr, "[vulkan] validation errors: %u\n", validationErrorCount());
}

}  // namespace zelt
