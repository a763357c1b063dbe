#pragma once
// The program's one desktop Vulkan device: instance, chosen GPU, logical device with one graphics queue that can
// also present to the main window, the UI's descriptor pool, the memory allocator and a command pool for short
// synchronous jobs. One set per process, filled during start-up on the UI thread and read by everyone after.
#include "render/gpu_allocator.h"
#include "render/vk_check.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

struct GpuHandles {
    VkInstance gpuInstance = VK_NULL_HANDLE;
    VkPhysicalDevice gpuPhysicalDevice = VK_NULL_HANDLE;
    VkDevice gpuDevice = VK_NULL_HANDLE;
    std::uint32_t gpuQueueFamily = 0xFFFFFFFFu;
    VkQueue gpuQueue = VK_NULL_HANDLE;
    VkDescriptorPool gpuDescriptorPool = VK_NULL_HANDLE;
    gpu::Allocator gpuAllocator;
    VkCommandPool gpuCommandPool = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
};
GpuHandles& gpuContext();

// Errors reported by the validation layers through the debug messenger (0 when the layers are off).
std::uint32_t validationErrorCount();

// The GPU to use: the first discrete one, else the first one; -1 for an empty list.
int pickPhysicalDevice(const std::vector<VkPhysicalDeviceType>& types);

struct QueueFamilyInfo {
    VkQueueFlags flags = 0;
    bool canPresent = false;
};
// The first family with graphics that can also present to the window; -1 when none can.
int pickQueueFamily(const std::vector<QueueFamilyInfo>& families);

// Creates the instance with the given extensions (plus the debug-utils extension when the validation layer is on
// through VK_INSTANCE_LAYERS), picks the GPU, creates the device and the pools. presentSupport answers for a
// (physical device, queue family) whether it can present to the main window. On failure: false and a sentence.
bool setupVulkan(const std::vector<const char*>& instanceExtensions,
                 const std::function<bool(VkInstance, VkPhysicalDevice, std::uint32_t)>& presentSupport,
                 std::string& error);

// Destroys command pool, allocator, descriptor pool, device, messenger and instance (in this order); every
// other object on the device must be gone.
void destroyDeviceObjects();
void destroyDeviceAndInstance();

// Small synchronous GPU jobs on the graphics queue.
VkCommandBuffer beginOneTimeCommands();
void endOneTimeCommands(VkCommandBuffer cmd);

// Lost-device handling: the fatal error path (tests replace it).
using FatalHandler = void (*)(const char* text);
void setFatalHandler(FatalHandler handler);
void gpuFatal(const char* text);

}  // namespace zelt
