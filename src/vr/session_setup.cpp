// The set-up of a session: the log's report lines, the OpenXR instance with the extensions it needs, the
// headset, and the Vulkan instance and device that the runtime makes for it. Each step that fails ends the
// set-up with its one sentence.
#include "vr/session_setup.h"

#include "platform/openxr_runtime.h"
#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"
#include "vr/render_targets.h"
#include "vr/vulkan_version.h"
#include "vr/xr_layer.h"
#include "vr/xr_result_name.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace zelt {
namespace {

// Returns false so that a failing step can set its sentence and leave the set-up in one return
// statement.
bool fail(std::string& error, const std::string& sentence)
{
    error = sentence;
    return false;
}

std::string xrFailure(const char* call, XrResult r) { return std::string(call) + " (" + xrResultName(r) + ")"; }
// The numeric code is printed as it stands: VK_ERROR_INITIALIZATION_FAILED on "vmaCreateAllocator"
// reads "vmaCreateAllocator (VkResult=-3)".
std::string vkFailure(const char* step, VkResult r)
{
    return std::string(step) + " (VkResult=" + std::to_string(int(r)) + ")";
}

// A count of 0 stands both for a runtime that lists nothing and for a query that failed; the
// set-up treats the two alike.
struct RuntimeExtensions {
    std::uint32_t count = 0;
    bool vulkanEnable2 = false, hpController = false, touchPlus = false;
};

// Asks twice, as OpenXR lists work: first with capacity 0 for the number of entries, then with an
// array of that size. Any failure returns the record with its defaults, so no extension is taken
// as present.
RuntimeExtensions enumerateRuntimeExtensions()
{
    RuntimeExtensions found;
    std::uint32_t count = 0;
    if (xrLayer::xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr) != XR_SUCCESS) return found;
    // OpenXR reads the type member of each output element, so every record in the array has to
    // carry its type before the second call.
    std::vector<XrExtensionProperties> props(count, xrRecord<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    if (count == 0 ||
        xrLayer::xrEnumerateInstanceExtensionProperties(nullptr, count, &count, props.data()) != XR_SUCCESS)
        return found;
    // The second call overwrites count with the number of entries it wrote, so the loop keeps to
    // that number and not to the size of the array.
    found.count = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* name = props[i].extensionName;
        found.vulkanEnable2 |= std::strcmp(name, "XR_KHR_vulkan_enable2") == 0;
        found.hpController |= std::strcmp(name, "XR_EXT_hp_mixed_reality_controller") == 0;
        found.touchPlus |= std::strcmp(name, "XR_META_touch_controller_plus") == 0;
    }
    return found;
}

std::string versionText(XrVersion v)
{
    return std::to_string(XR_VERSION_MAJOR(v)) + "." + std::to_string(XR_VERSION_MINOR(v)) + "." +
           std::to_string(XR_VERSION_PATCH(v));
}

// The caller picks the word for a missing extension, so the log shows a capital "NO" for the one
// the session cannot do without and "no" for the optional two.
const char* yesOr(bool yes, const char* no) { return yes ? "yes" : no; }

}  // namespace

// Picks the largest count that is neither above the request nor missing from the mask. Vulkan's
// sample count bits equal the counts themselves, so n serves as number and as bit. A request of 6
// with 1, 2, 4 and 8 allowed gives 4; a request of 2 with only 1 and 4 allowed gives 1.
std::uint32_t chooseSampleCount(int requested, VkSampleCountFlags allowed)
{
    // Zero and negative requests become 1, which passes none of the tests in the loop and so ends
    // as no multisampling.
    const int wanted = std::clamp(requested, 1, 8);
    for (std::uint32_t n : {8u, 4u, 2u})
        if (wanted >= int(n) && (allowed & n)) return n;
    return 1;
}

// Needs s.shared to be set. The order is fixed by what each step takes from the one before: OpenXR
// instance, system, Vulkan instance, physical device, device, then the objects made on it. Handles
// go into the session as they are made, so after a false return releaseSession can take down
// whatever exists by then.
bool bringUpOpenXrAndVulkan(VrSession& s, std::string& error)
{
    VrShared& shared = *s.shared;
    {
        // The names are cleared before anything can fail, so a failed start does not leave an
        // earlier session's runtime and headset on show. The inner block drops the lock before the
        // slower work starts.
        std::lock_guard lock(shared.vrInfoMutex);
        shared.vrRuntimeName.clear();
        shared.vrSystemName.clear();
        shared.vrHandProfiles = {};
    }
    shared.vrControllerKind.store(0);
    s.log.line(s.simulated ? "ZELTA VR session (VIRTUAL: no headset, no runtime)" : "ZELTA VR session");
    if (!s.simulated) {
        const std::string runtimeFile = readActiveOpenXrRuntime();
        s.log.line("Active OpenXR runtime file: " +
                   (runtimeFile.empty() ? std::string("none registered") : runtimeFile));
    }

    const RuntimeExtensions ext = enumerateRuntimeExtensions();
    s.log.line("Runtime extensions: " + std::to_string(ext.count) + " (XR_KHR_vulkan_enable2 " +
               yesOr(ext.vulkanEnable2, "NO") + ", XR_EXT_hp_mixed_reality_controller " +
               yesOr(ext.hpController, "no") + ", XR_META_touch_controller_plus " + yesOr(ext.touchPlus, "no") + ")");
    if (ext.count == 0)
        return fail(error, "no OpenXR runtime answered. Start the headset's PC software and make it the active "
                           "OpenXR runtime (Meta Quest Link for a Quest; SteamVR for a Windows Mixed Reality "
                           "headset), then Start VR again.");
    if (!ext.vulkanEnable2)
        return fail(error, "the active OpenXR runtime has no Vulkan support (XR_KHR_vulkan_enable2). Make the "
                           "headset's own runtime the active one: Meta Quest Link for a Quest, SteamVR for a "
                           "Windows Mixed Reality headset (its native runtime is Direct3D only).");
    s.hasHpControllerExt = ext.hpController;
    s.hasTouchPlusExt = ext.touchPlus;

    // xrCreateInstance refuses the whole request if one listed extension is not offered, so the
    // two controller extensions are added only when they were found above.
    std::vector<const char*> extensions{"XR_KHR_vulkan_enable2"};
    if (ext.hpController) extensions.push_back("XR_EXT_hp_mixed_reality_controller");
    if (ext.touchPlus) extensions.push_back("XR_META_touch_controller_plus");
    auto create = xrRecord<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    std::strncpy(create.applicationInfo.applicationName, "zeltview", XR_MAX_APPLICATION_NAME_SIZE - 1);
    create.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    create.enabledExtensionCount = std::uint32_t(extensions.size());
    create.enabledExtensionNames = extensions.data();
    XrInstance instance = XR_NULL_HANDLE;
    // The handle goes into a local first and reaches the session only on success, so
    // releaseSession never sees a value from a failed call. The Vulkan instance and device below
    // follow the same pattern.
    if (XrResult r = xrLayer::xrCreateInstance(&create, &instance); r != XR_SUCCESS)
        return fail(error, xrFailure("xrCreateInstance (is an OpenXR runtime active?)", r));
    s.xrInstance = instance;

    auto props = xrRecord<XrInstanceProperties>(XR_TYPE_INSTANCE_PROPERTIES);
    // A failure here costs only the log line and the runtime's name; the set-up goes on.
    if (xrLayer::xrGetInstanceProperties(s.xrInstance, &props) == XR_SUCCESS) {
        s.log.line(std::string("OpenXR runtime: ") + props.runtimeName + " " + versionText(props.runtimeVersion));
        std::lock_guard lock(shared.vrInfoMutex);
        shared.vrRuntimeName = props.runtimeName;
    }
    auto systemInfo = xrRecord<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
    systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    if (XrResult r = xrLayer::xrGetSystem(s.xrInstance, &systemInfo, &s.systemId); r != XR_SUCCESS) {
        s.log.line("xrGetSystem failed: " + xrResultName(r));
        // This result means that the runtime supports headsets but has none available right now,
        // so the user is told to connect or wake it. Other failures get the general sentence with
        // the result's name.
        if (r == XR_ERROR_FORM_FACTOR_UNAVAILABLE)
            return fail(error, "the headset is not connected. Start its link to the PC (Quest: Link / Air Link from "
                               "the headset) or wake it, then press Start VR again");
        return fail(error, "no headset found (xrGetSystem: " + xrResultName(r) + ")");
    }
    // Taken as a pointer so that it can be tested for null before the call. The details serve only
    // the log and the displayed name, so doing without them is no failure.
    const PFN_xrGetSystemProperties systemProperties = xrLayer::activeCalls().xrGetSystemProperties;
    auto system = xrRecord<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
    if (!s.simulated && systemProperties && systemProperties(s.xrInstance, s.systemId, &system) == XR_SUCCESS) {
        s.log.line(std::string("Headset: ") + system.systemName + " (vendor " + std::to_string(system.vendorId) +
                   ", max " + std::to_string(system.graphicsProperties.maxSwapchainImageWidth) + " x " +
                   std::to_string(system.graphicsProperties.maxSwapchainImageHeight) + ", position tracking " +
                   (system.trackingProperties.positionTracking ? "yes" : "no") + ")");
        std::lock_guard lock(shared.vrInfoMutex);
        shared.vrSystemName = system.systemName;
    }

    // Extension functions have to be fetched through the instance. The names and the casts below
    // share one index, so a change to the order of entryNames must be made in both places.
    PFN_xrVoidFunction entry[4] = {};
    const char* const entryNames[4] = {"xrGetVulkanGraphicsRequirements2KHR", "xrCreateVulkanInstanceKHR",
                                       "xrGetVulkanGraphicsDevice2KHR", "xrCreateVulkanDeviceKHR"};
    for (int i = 0; i < 4; ++i)
        if (xrLayer::xrGetInstanceProcAddr(s.xrInstance, entryNames[i], &entry[i]) != XR_SUCCESS || !entry[i])
            return fail(error, "failed to load XR_KHR_vulkan_enable2 entry points");
    const auto getRequirements = reinterpret_cast<PFN_xrGetVulkanGraphicsRequirements2KHR>(entry[0]);
    const auto createVulkanInstance = reinterpret_cast<PFN_xrCreateVulkanInstanceKHR>(entry[1]);
    const auto getVulkanDevice = reinterpret_cast<PFN_xrGetVulkanGraphicsDevice2KHR>(entry[2]);
    const auto createVulkanDevice = reinterpret_cast<PFN_xrCreateVulkanDeviceKHR>(entry[3]);

    auto requirements = xrRecord<XrGraphicsRequirementsVulkan2KHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN2_KHR);
    // OpenXR requires this query before a session is created with Vulkan, so it has to stay even
    // if the version range were known by other means.
    if (XrResult r = getRequirements(s.xrInstance, s.systemId, &requirements); r != XR_SUCCESS)
        return fail(error, xrFailure("xrGetVulkanGraphicsRequirements2KHR", r));
    s.vkApiVersion = chooseVulkanApiVersion(requirements.minApiVersionSupported, requirements.maxApiVersionSupported);
    s.log.line(
        vulkanVersionLine(requirements.minApiVersionSupported, requirements.maxApiVersionSupported, s.vkApiVersion));

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "zeltview";
    app.apiVersion = s.vkApiVersion;
    // No layers or extensions are listed here: with XR_KHR_vulkan_enable2 the runtime adds those
    // it needs itself when it creates the instance, and likewise for the device below.
    VkInstanceCreateInfo vkCreate{};
    vkCreate.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    vkCreate.pApplicationInfo = &app;
    auto xrVkInstance = xrRecord<XrVulkanInstanceCreateInfoKHR>(XR_TYPE_VULKAN_INSTANCE_CREATE_INFO_KHR);
    xrVkInstance.systemId = s.systemId;
    xrVkInstance.pfnGetInstanceProcAddr = &vkGetInstanceProcAddr;
    xrVkInstance.vulkanCreateInfo = &vkCreate;
    VkResult vkResult = VK_SUCCESS;
    VkInstance vkInstance = VK_NULL_HANDLE;
    // Two results come back: the XrResult for the runtime's own work and vkResult for the Vulkan
    // call inside it. The first can be a success while the second is an error, so both are checked
    // before the handle is kept.
    if (XrResult r = createVulkanInstance(s.xrInstance, &xrVkInstance, &vkInstance, &vkResult); r != XR_SUCCESS)
        return fail(error, xrFailure("xrCreateVulkanInstanceKHR", r));
    if (vkResult != VK_SUCCESS) return fail(error, "Vulkan instance (via XR) failed");
    s.vkInstance = vkInstance;

    auto deviceInfo = xrRecord<XrVulkanGraphicsDeviceGetInfoKHR>(XR_TYPE_VULKAN_GRAPHICS_DEVICE_GET_INFO_KHR);
    deviceInfo.systemId = s.systemId;
    deviceInfo.vulkanInstance = s.vkInstance;
    // The runtime names the GPU, and the session must use that one; picking another on a machine
    // with several GPUs would make the later OpenXR session invalid.
    if (XrResult r = getVulkanDevice(s.xrInstance, &deviceInfo, &s.vkPhysicalDevice); r != XR_SUCCESS)
        return fail(error, xrFailure("xrGetVulkanGraphicsDevice2KHR", r));

    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(s.vkPhysicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(s.vkPhysicalDevice, &familyCount, families.data());
    // Takes the first family that can draw. Vulkan lets a graphics family do transfers as well, so
    // one queue is enough for drawing and copies.
    const auto graphics = std::find_if(families.begin(), families.end(), [](const VkQueueFamilyProperties& f) {
        return f.queueFlags & VK_QUEUE_GRAPHICS_BIT;
    });
    if (graphics == families.end()) return fail(error, "no graphics queue family");
    // The distance from the start of the list is the family's index, which is how Vulkan
    // identifies it.
    s.queueFamily = std::uint32_t(graphics - families.begin());

    // Device creation fails if an unsupported feature is requested, so the two wanted ones are
    // copied from what the GPU reports and the rest stay off.
    VkPhysicalDeviceFeatures supported{}, enabled{};
    vkGetPhysicalDeviceFeatures(s.vkPhysicalDevice, &supported);
    enabled.largePoints = supported.largePoints;
    enabled.wideLines = supported.wideLines;
    VkPhysicalDeviceProperties deviceProps{};
    vkGetPhysicalDeviceProperties(s.vkPhysicalDevice, &deviceProps);
    // Without the wideLines feature Vulkan accepts no line width but 1.0, so the flag is kept
    // beside the upper limit.
    s.wideLinesSupported = supported.wideLines == VK_TRUE;
    s.maxLineWidth = deviceProps.limits.lineWidthRange[1];
    // A count must suit colour attachments, depth attachments and depth images read by a shader,
    // hence the intersection. With masks 15, 15 and 5 the result is 5, that is 1 or 4 samples, and
    // a request for 8 gives 4.
    const VkSampleCountFlags allowed = deviceProps.limits.framebufferColorSampleCounts &
                                       deviceProps.limits.framebufferDepthSampleCounts &
                                       deviceProps.limits.sampledImageDepthSampleCounts;
    s.sampleCount = chooseSampleCount(shared.msaaSamples.load(), allowed);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = s.queueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo device{};
    device.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device.queueCreateInfoCount = 1;
    device.pQueueCreateInfos = &queue;
    device.pEnabledFeatures = &enabled;
    auto xrVkDevice = xrRecord<XrVulkanDeviceCreateInfoKHR>(XR_TYPE_VULKAN_DEVICE_CREATE_INFO_KHR);
    xrVkDevice.systemId = s.systemId;
    xrVkDevice.pfnGetInstanceProcAddr = &vkGetInstanceProcAddr;
    xrVkDevice.vulkanPhysicalDevice = s.vkPhysicalDevice;
    xrVkDevice.vulkanCreateInfo = &device;
    VkDevice vkDevice = VK_NULL_HANDLE;
    // vkResult is reused from the instance step; it was VK_SUCCESS there, or the set-up would have
    // ended.
    if (XrResult r = createVulkanDevice(s.xrInstance, &xrVkDevice, &vkDevice, &vkResult); r != XR_SUCCESS)
        return fail(error, xrFailure("xrCreateVulkanDeviceKHR", r));
    if (vkResult != VK_SUCCESS) return fail(error, "Vulkan device (via XR) failed");
    s.vkDevice = vkDevice;

    // Index 0 is the only valid one, because a single queue was requested from this family.
    vkGetDeviceQueue(s.vkDevice, s.queueFamily, 0, &s.vkQueue);
    setupPushConstants(s.vkPhysicalDevice, s.vkDevice);
    // Records that the push constant set-up has run, so that releaseSession undoes it even if a
    // later step here fails.
    s.pushConstantsSet = true;
    createPushRing(s.vkPhysicalDevice, s.vkDevice, &s.pushRing, 4096);

    std::string allocatorError;
    if (!s.vmaAllocator.init(s.vkInstance, s.vkPhysicalDevice, s.vkDevice, allocatorError))
        return fail(error, vkFailure("vmaCreateAllocator", VK_ERROR_INITIALIZATION_FAILED));
    s.log.line(std::string("GPU the runtime chose: ") + deviceProps.deviceName);

    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets a command buffer from this pool be reset and recorded again on its own, without
    // resetting the whole pool.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = s.queueFamily;
    if (VkResult r = vkCreateCommandPool(s.vkDevice, &pool, nullptr, &s.commandPool); r != VK_SUCCESS) {
        // Makes sure that releaseSession skips the pool, whatever the failed call left in the
        // handle.
        s.commandPool = VK_NULL_HANDLE;
        return fail(error, vkFailure("vkCreateCommandPool", r));
    }
    return true;
}

// Takes the session down from the objects on the device to the instances. Handles released here
// are tested first and set to null afterwards, so a session whose set-up stopped halfway can be
// passed in too.
void releaseSession(VrSession& s)
{
    // The GPU may still be working on submitted commands, and Vulkan forbids destroying objects
    // that they use.
    if (s.vkDevice != VK_NULL_HANDLE) vkDeviceWaitIdle(s.vkDevice);
    destroyRenderTargets(s);
    destroySessionBuffers(s);
    // Destroying the pool also frees the command buffers allocated from it.
    if (s.commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(s.vkDevice, s.commandPool, nullptr);
    s.commandPool = VK_NULL_HANDLE;
    // Comes after the render targets and buffers, since allocations have to be returned before
    // their allocator ends, and before the device that its memory belongs to.
    if (s.vmaAllocator.valid()) s.vmaAllocator.shutdown();
    // Walks over pointers to the array elements, so that the null is written into the session and
    // not into a copy.
    for (XrSpace* space : {&s.gripSpaces[0], &s.gripSpaces[1], &s.aimSpaces[0], &s.aimSpaces[1]}) {
        if (*space != XR_NULL_HANDLE) xrLayer::xrDestroySpace(*space);
        *space = XR_NULL_HANDLE;
    }
    if (s.actionSet != XR_NULL_HANDLE) xrLayer::xrDestroyActionSet(s.actionSet);
    s.actionSet = XR_NULL_HANDLE;
    if (s.localSpace != XR_NULL_HANDLE) xrLayer::xrDestroySpace(s.localSpace);
    s.localSpace = XR_NULL_HANDLE;
    // The OpenXR session uses the Vulkan device, so it has to end while that device still exists.
    if (s.xrSession != XR_NULL_HANDLE) xrLayer::xrDestroySession(s.xrSession);
    s.xrSession = XR_NULL_HANDLE;
    // The push ring and push constants also belong to the device and must go before it.
    if (s.pushRing.buffer != VK_NULL_HANDLE) destroyPushRing(&s.pushRing);
    if (s.pushConstantsSet) releasePushConstants(s.vkDevice);
    s.pushConstantsSet = false;
    // The simulated runtime's swapchain images live on this device: they go before it.
    xrLayer::destroyVirtualSwapchainImages();
    if (s.vkDevice != VK_NULL_HANDLE) vkDestroyDevice(s.vkDevice, nullptr);
    s.vkDevice = VK_NULL_HANDLE;
    if (s.vkInstance != VK_NULL_HANDLE) vkDestroyInstance(s.vkInstance, nullptr);
    s.vkInstance = VK_NULL_HANDLE;
    // Goes last: the OpenXR handles above are its children, and the Vulkan instance and device
    // were created through it.
    if (s.xrInstance != XR_NULL_HANDLE) xrLayer::xrDestroyInstance(s.xrInstance);
    s.xrInstance = XR_NULL_HANDLE;
}

}  // namespace zelt
