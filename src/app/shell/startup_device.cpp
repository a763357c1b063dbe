// Start-up's window and graphics device: the main window, the Vulkan device, the pipeline cache and the
// window's swapchain.
#include "app/app.h"
#include "app/common/services.h"
#include "app/common/text.h"
#include "app/gpu/gpu_context.h"
#include "app/gpu/swapchain.h"
#include "app/gpu/vulkan_device.h"
#include "app/shell/frame_loop.h"
#include "core/joined_threads.h"
#include "platform/notes.h"
#include "platform/paths.h"
#include "platform/process_threads.h"
#include "render/push_constants.h"
#include "render/shader_compiler.h"

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zelt {

bool App::createWindowAndDevice(int& exitCode)
{
    const std::vector<std::uint32_t> threadsBefore = platform::threadIdsOfThisProcess();
    // The Vulkan loader opens every installed driver the first time it is asked anything, a good part of the
    // start: a worker asks while the window system starts and the window is made.
    JoinedThreads driverLoad;
    try {
        driverLoad.start([] {
            std::uint32_t count = 0;
            vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
        });
    } catch (const std::system_error&) {
        // Without the worker the device set-up opens the drivers itself.
    }
    if (!glfwInit()) {
        exitCode = startupFailed("glfwInit failed\n", "The window system could not be initialised (GLFW).");
        return false;
    }
    gpu.glfwUp = true;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    int width = 1600, height = 900;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            width = mode->width;
            height = mode->height;
        }
    }
    window = glfwCreateWindow(width, height, windowTitle("").c_str(), nullptr, nullptr);
    if (!window) {
        exitCode = startupFailed("[app] glfwCreateWindow failed\n", "The main window could not be created.");
        return false;
    }
    glfwSetDropCallback(window, onFilesDropped);
    glfwSetWindowRefreshCallback(window, onWindowRefresh);
    driverLoad.join();
    if (!glfwVulkanSupported()) {
        exitCode = startupFailed(
            "Vulkan not supported\n",
            "No Vulkan-capable graphics driver was found.\n\nZELTA renders point clouds with Vulkan. Updating the "
            "graphics driver from the GPU vendor (NVIDIA, AMD or Intel) normally fixes this -- the driver the "
            "system installs often omits Vulkan.");
        return false;
    }
    std::uint32_t extCount = 0;
    const char** ext = glfwGetRequiredInstanceExtensions(&extCount);
    std::vector<const char*> extensions(ext, ext + extCount);
    std::string error;
    bool ok = setupVulkan(
        extensions,
        [](VkInstance instance, VkPhysicalDevice device, std::uint32_t family) {
            return glfwGetPhysicalDevicePresentationSupport(instance, device, family) == GLFW_TRUE;
        },
        error);
    if (!ok) {
        exitCode = startupFailed("[vulkan] device set-up failed\n", "The graphics device could not be prepared: " + error);
        return false;
    }

    GpuHandles& g = gpuContext();
    std::filesystem::path cacheFile = platform::besideExecutable("shadercache") / "pipeline.bin";
    std::vector<unsigned char> initial = readPipelineCacheFile(cacheFile);
    auto pci = gpu::vkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    pci.initialDataSize = initial.size();
    pci.pInitialData = initial.empty() ? nullptr : initial.data();
    VkResult r = vkCreatePipelineCache(g.gpuDevice, &pci, nullptr, &g.pipelineCache);
    if (r != VK_SUCCESS && !initial.empty()) {
        // A cache of another driver or a damaged file: start empty.
        note("pipeline cache file refused (%d), starting empty", int(r));
        pci.initialDataSize = 0;
        pci.pInitialData = nullptr;
        initial.clear();
        r = vkCreatePipelineCache(g.gpuDevice, &pci, nullptr, &g.pipelineCache);
    }
    if (r != VK_SUCCESS) g.pipelineCache = VK_NULL_HANDLE;
    frame.loop.pipelineInitialSize = initial.size();
    setPipelineCache(g.pipelineCache);
    setupPushConstants(g.gpuPhysicalDevice, g.gpuDevice);

    VkSurfaceKHR surface = VK_NULL_HANDLE;
    r = glfwCreateWindowSurface(g.gpuInstance, window, nullptr, &surface);
    checkVkResult(r);
    if (r != VK_SUCCESS) {
        exitCode = startupFailed("[vulkan] window surface creation failed\n", "The main window's Vulkan surface could not be created.");
        return false;
    }
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(window, &fbw, &fbh);
    if (!setupVulkanWindow(gpu.mainWindowData, surface, fbw, fbh, gpu.minImageCount, error)) {
        exitCode = startupFailed("[vulkan] swapchain creation failed\n", error);
        return false;
    }
    // A software renderer draws on threads of its own, started in the set-up above (the worker there has ended):
    // named here so that a measure of the program's own CPU can keep them apart.
    std::string driverThreads;
    for (std::uint32_t id : platform::threadsStartedSince(threadsBefore, platform::threadIdsOfThisProcess()))
        driverThreads += " " + std::to_string(id);
    std::fprintf(stderr, "[gpu] threads the graphics driver started:%s\n", driverThreads.empty() ? " none" : driverThreads.c_str());
    return true;
}

}  // namespace zelt
