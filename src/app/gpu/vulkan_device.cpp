/*
 * Holds the process-wide Vulkan handles and runs their life: setupVulkan makes the instance, picks
 * a device and queue family, and makes the device, pools and allocator in gGpu, which the rest
 * reaches through gpuContext(). Taking down happens in two steps, destroyDeviceObjects and then
 * destroyDeviceAndInstance, because the pools and the allocator need a live device.
 * beginOneTimeCommands and endOneTimeCommands wrap a short piece of GPU work that the caller waits
 * for. Validation errors are counted, printed and noted, while a lost device goes to gpuFatal,
 * which calls the handler set by setFatalHandler or else fatalError.
 */
#include "app/gpu/vulkan_device.h"

#include "platform/crash_reporter.h"
#include "platform/notes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelt {
namespace {

GpuHandles gGpu;
// Atomic because the validation layer calls back on whichever thread made the Vulkan call.
std::atomic<std::uint32_t> gValidationErrors{0};
FatalHandler gFatal = nullptr;

// The Vulkan loader switches the layers in this variable on by itself, so setupVulkan names none;
// the test here only decides whether to listen to their messages. The name may stand anywhere in
// the list, and an unset variable gives false.
bool validationLayerRequested()
{
    const char* layers = std::getenv("VK_INSTANCE_LAYERS");
    return layers && std::strstr(layers, "VK_LAYER_KHRONOS_validation") != nullptr;
}

// A failed query counts as the extension being absent, so set-up goes on without the debug
// messages.
bool instanceHasExtension(const char* name)
{
    std::uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkExtensionProperties> props(count);
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, props.data()) != VK_SUCCESS) return false;
    for (const auto& p : props)
        if (std::strcmp(p.extensionName, name) == 0) return true;
    return false;
}

VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    const char* text = data && data->pMessage ? data->pMessage : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        gValidationErrors.fetch_add(1);
        std::fprintf(stderr, "[vulkan] validation error: %s\n", text);
        // The note keeps at most 180 characters of the message; stderr gets the whole text.
        note("vulkan validation error: %.180s", text);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        std::fprintf(stderr, "[vulkan] validation warning: %s\n", text);
    }
    // False lets the Vulkan call that raised the message carry on; true would ask for it to be
    // aborted.
    return VK_FALSE;
}

const char* deviceTypeText(VkPhysicalDeviceType t)
{
    switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "integrated";
    default: return "other";
    }
}

}  // namespace

GpuHandles& gpuContext() { return gGpu; }

std::uint32_t validationErrorCount() { return gValidationErrors.load(); }

void setFatalHandler(FatalHandler handler) { gFatal = handler; }

// A handler that returns brings control back to the caller, so code after a gpuFatal call must be
// able to go on.
void gpuFatal(const char* text)
{
    if (gFatal) {
        gFatal(text);
        return;
    }
    fatalError(text);
}

// The first discrete GPU wins, otherwise the first device of any type: integrated, discrete,
// discrete gives 1; integrated, other gives 0; an empty list gives -1.
int pickPhysicalDevice(const std::vector<VkPhysicalDeviceType>& types)
{
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) return int(i);
    return types.empty() ? -1 : 0;
}

// One family has to do both jobs, since setupVulkan makes a single queue for drawing and
// presenting. If family 0 can draw but not present and family 1 can do both, the result is 1.
int pickQueueFamily(const std::vector<QueueFamilyInfo>& families)
{
    for (std::size_t i = 0; i < families.size(); ++i)
        if ((families[i].flags & VK_QUEUE_GRAPHICS_BIT) && families[i].canPresent) return int(i);
    return -1;
}

// Stops at the first failure with a text in error and leaves what was already made in gGpu; the
// two destroy functions test the handles, so they can clear up after a partial set-up. An empty
// presentSupport counts every family as able to present.
bool setupVulkan(const std::vector<const char*>& instanceExtensions,
                 const std::function<bool(VkInstance, VkPhysicalDevice, std::uint32_t)>& presentSupport,
                 std::string& error)
{
    GpuHandles& g = gGpu;
    std::vector<const char*> extensions = instanceExtensions;
    // Both conditions matter: asking for an extension the instance does not have would make its
    // creation fail.
    bool debug = validationLayerRequested() && instanceHasExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debug) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    auto ici = gpu::vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ici.enabledExtensionCount = std::uint32_t(extensions.size());
    ici.ppEnabledExtensionNames = extensions.data();
    if (!vkSucceeded(vkCreateInstance(&ici, nullptr, &g.gpuInstance), "The Vulkan instance could not be created", error)) {
        g.gpuInstance = VK_NULL_HANDLE;
        return false;
    }
    if (debug) {
        // An extension's function has to be looked up through the instance; when it is not found,
        // set-up goes on without a messenger.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(g.gpuInstance, "vkCreateDebugUtilsMessengerEXT"));
        if (create) {
            auto mci = gpu::vkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
            mci.messageSeverity =
                VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
            mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
            mci.pfnUserCallback = onValidationMessage;
            checkVkResult(create(g.gpuInstance, &mci, nullptr, &g.messenger));
        }
    }

    std::uint32_t count = 0;
    checkVkResult(vkEnumeratePhysicalDevices(g.gpuInstance, &count, nullptr));
    std::vector<VkPhysicalDevice> devices(count);
    if (count) checkVkResult(vkEnumeratePhysicalDevices(g.gpuInstance, &count, devices.data()));
    // The second call writes back how many devices it really filled in, so entries left null at
    // the end are cut off.
    devices.resize(count);
    std::vector<VkPhysicalDeviceType> types;
    // The types are kept in the devices' order, so the index picked from one list is valid in the
    // other.
    for (auto d : devices) {
        VkPhysicalDeviceProperties p{};
        vkGetPhysicalDeviceProperties(d, &p);
        types.push_back(p.deviceType);
    }
    int chosen = pickPhysicalDevice(types);
    if (chosen < 0) {
        error = "No Vulkan graphics device was found.";
        return false;
    }
    g.gpuPhysicalDevice = devices[std::size_t(chosen)];

    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(g.gpuPhysicalDevice, &props);
    VkPhysicalDeviceMemoryProperties mem{};
    vkGetPhysicalDeviceMemoryProperties(g.gpuPhysicalDevice, &mem);
    double local = 0, other = 0;
    for (std::uint32_t i = 0; i < mem.memoryHeapCount; ++i) {
        // The unit is 2^30 bytes, so a heap of 8589934592 bytes counts as 8.00 in the note.
        double gib = double(mem.memoryHeaps[i].size) / double(1ull << 30);
        ((mem.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? local : other) += gib;
    }
    // The API version is packed as major from bit 22, minor in the ten bits from 12 and patch in
    // the low twelve: 4206842 reads as 1.3.250.
    note("GPU %s (%s), driver 0x%08x, Vulkan %u.%u.%u, device-local %.2f GB, other heaps %.2f GB, max allocations %u, "
         "push constants %u B",
         props.deviceName, deviceTypeText(props.deviceType), props.driverVersion, (props.apiVersion >> 22) & 0x7F,
         (props.apiVersion >> 12) & 0x3FF, props.apiVersion & 0xFFF, local, other,
         props.limits.maxMemoryAllocationCount, props.limits.maxPushConstantsSize);

    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(g.gpuPhysicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(g.gpuPhysicalDevice, &familyCount, families.data());
    std::vector<QueueFamilyInfo> infos;
    // One entry is added per family in order, so the index pickQueueFamily returns is the family
    // index itself.
    for (std::uint32_t i = 0; i < familyCount; ++i)
        infos.push_back({families[i].queueFlags, presentSupport ? presentSupport(g.gpuInstance, g.gpuPhysicalDevice, i) : true});
    int family = pickQueueFamily(infos);
    if (family < 0) {
        error = std::string("The graphics device ") + props.deviceName +
                " has no queue that can both draw and show pictures in a window.";
        return false;
    }
    g.gpuQueueFamily = std::uint32_t(family);

    float priority = 1.0f;
    auto qci = gpu::vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qci.queueFamilyIndex = g.gpuQueueFamily;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    const char* deviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    auto dci = gpu::vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = deviceExtensions;
    // Point sizes above one pixel and line widths above one need these (the 3D view draws both).
    VkPhysicalDeviceFeatures supported{}, enabled{};
    vkGetPhysicalDeviceFeatures(g.gpuPhysicalDevice, &supported);
    // Features are copied from what the device supports, because asking for a missing one makes
    // device creation fail; the others stay off.
    enabled.wideLines = supported.wideLines;
    enabled.largePoints = supported.largePoints;
    dci.pEnabledFeatures = &enabled;
    if (!vkSucceeded(vkCreateDevice(g.gpuPhysicalDevice, &dci, nullptr, &g.gpuDevice), "The Vulkan device could not be created",
                     error)) {
        g.gpuDevice = VK_NULL_HANDLE;
        return false;
    }
    // The renderer's push-constant set-up registers the device here once it exists.
    vkGetDeviceQueue(g.gpuDevice, g.gpuQueueFamily, 0, &g.gpuQueue);

    VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 256};
    auto pci = gpu::vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Lets sets be freed one at a time; without the flag they could only be given back by
    // resetting the whole pool.
    pci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pci.maxSets = 256;
    pci.poolSizeCount = 1;
    pci.pPoolSizes = &poolSize;
    if (!vkSucceeded(vkCreateDescriptorPool(g.gpuDevice, &pci, nullptr, &g.gpuDescriptorPool),
                     "The UI descriptor pool could not be created", error)) {
        g.gpuDescriptorPool = VK_NULL_HANDLE;
        return false;
    }
    // The allocator works on the finished device, so it comes after the device here and is shut
    // down before it in destroyDeviceObjects.
    if (!g.gpuAllocator.init(g.gpuInstance, g.gpuPhysicalDevice, g.gpuDevice, error)) return false;

    auto cpi = gpu::vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    cpi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cpi.queueFamilyIndex = g.gpuQueueFamily;
    if (!vkSucceeded(vkCreateCommandPool(g.gpuDevice, &cpi, nullptr, &g.gpuCommandPool), "The command pool could not be created",
                     error)) {
        g.gpuCommandPool = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// The device must have finished its work, as nothing here waits. Without a device there is nothing
// to do, and the pool handles are set to null so that a later call passes over them.
void destroyDeviceObjects()
{
    GpuHandles& g = gGpu;
    if (!g.gpuDevice) return;
    if (g.gpuCommandPool) vkDestroyCommandPool(g.gpuDevice, g.gpuCommandPool, nullptr);
    g.gpuCommandPool = VK_NULL_HANDLE;
    if (g.gpuAllocator.valid()) g.gpuAllocator.shutdown();
    if (g.gpuDescriptorPool) vkDestroyDescriptorPool(g.gpuDevice, g.gpuDescriptorPool, nullptr);
    g.gpuDescriptorPool = VK_NULL_HANDLE;
}

// Everything made from the device must be gone by now, the window's objects included. The
// messenger goes before the instance, because both it and the lookup of its destroy function need
// the instance alive.
void destroyDeviceAndInstance()
{
    GpuHandles& g = gGpu;
    if (g.gpuDevice) vkDestroyDevice(g.gpuDevice, nullptr);
    g.gpuDevice = VK_NULL_HANDLE;
    // The queue belongs to the device and went with it, so the handle is only forgotten.
    g.gpuQueue = VK_NULL_HANDLE;
    if (g.messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(g.gpuInstance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(g.gpuInstance, g.messenger, nullptr);
        g.messenger = VK_NULL_HANDLE;
    }
    if (g.gpuInstance) vkDestroyInstance(g.gpuInstance, nullptr);
    g.gpuInstance = VK_NULL_HANDLE;
    g.gpuPhysicalDevice = VK_NULL_HANDLE;
}

// Returns null when no buffer could be allocated, so callers must test it before recording. A
// buffer that was returned has to go to endOneTimeCommands, which submits and frees it and accepts
// null.
VkCommandBuffer beginOneTimeCommands()
{
    GpuHandles& g = gGpu;
    auto ai = gpu::vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = g.gpuCommandPool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    checkVkResult(vkAllocateCommandBuffers(g.gpuDevice, &ai, &cmd));
    auto bi = gpu::vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (cmd) checkVkResult(vkBeginCommandBuffer(cmd, &bi));
    return cmd;
}

// The caller is held until the work is done, so resources the commands used can be released right
// after the call. No lock is taken, and Vulkan wants the queue and the pool used by one thread at
// a time.
void endOneTimeCommands(VkCommandBuffer cmd)
{
    GpuHandles& g = gGpu;
    if (!cmd) return;
    VkResult endR = vkEndCommandBuffer(cmd);
    // Both start as the end's result, so a failure there carries into the note and the tests
    // below. When the submit fails, its result stands for the wait too: end 0, submit -4, wait -4
    // for a lost device.
    VkResult submitR = endR;
    VkResult waitR = endR;
    if (endR == VK_SUCCESS) {
        auto si = gpu::vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cmd;
        // No fence is used, so the wait covers the whole queue, the window's frames in flight on
        // it included.
        submitR = vkQueueSubmit(g.gpuQueue, 1, &si, VK_NULL_HANDLE);
        waitR = submitR == VK_SUCCESS ? vkQueueWaitIdle(g.gpuQueue) : submitR;
    }
    if (endR != VK_SUCCESS || submitR != VK_SUCCESS || waitR != VK_SUCCESS) {
        note("GPU: one-time command buffer end %d, submit %d, wait %d", int(endR), int(submitR), int(waitR));
        if (endR == VK_ERROR_DEVICE_LOST || submitR == VK_ERROR_DEVICE_LOST || waitR == VK_ERROR_DEVICE_LOST)
            gpuFatal("the GPU was lost (VK_ERROR_DEVICE_LOST) while ZELTA waited for its work -- the driver reset "
                     "the device");
    }
    // Freed only after the wait, because a buffer the GPU is still working on may not be freed.
    vkFreeCommandBuffers(g.gpuDevice, g.gpuCommandPool, 1, &cmd);
}

}  // namespace zelt
