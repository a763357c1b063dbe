// The set-up of a session against the machine's OpenXR runtime: the log, the runtime's extensions, the
// instance and the headset. Everything made here is released on every way out.
#include "vr/xr_viewer.h"

#include "platform/openxr_runtime.h"
#include "scene/vr_shared.h"
#include "vr/session_log.h"
#include "vr/session_record.h"
#include "vr/xr_result_name.h"

#include "vr/vulkan_version.h"

#include <vulkan/vulkan.h>
#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace zelt {
namespace {

// An OpenXR input or output record, zeroed, of its type.
template <class Record>
Record xrRecord(XrStructureType type)
{
    Record record{};
    record.type = type;
    return record;
}

struct RuntimeExtensions {
    std::uint32_t count = 0;
    bool vulkanEnable2 = false, hpController = false, touchPlus = false;
};

RuntimeExtensions enumerateRuntimeExtensions()
{
    RuntimeExtensions found;
    std::uint32_t count = 0;
    if (xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr) != XR_SUCCESS) return found;
    std::vector<XrExtensionProperties> props(count, xrRecord<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    if (count == 0 || xrEnumerateInstanceExtensionProperties(nullptr, count, &count, props.data()) != XR_SUCCESS)
        return found;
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

// Writes the log on every way out and destroys the instance while it holds one.
struct TeardownGuard {
    SessionLog& log;
    const std::string& path;
    XrInstance instance = XR_NULL_HANDLE;
    ~TeardownGuard()
    {
        log.write(path);
        if (instance != XR_NULL_HANDLE) xrDestroyInstance(instance);
    }
};

bool fail(std::string* error, const std::string& sentence)
{
    if (error) *error = sentence;
    return false;
}

}  // namespace

bool runXrViewer(const LoadedOctree& cloud, float initialSize, float pointSize, VrShared& shared, std::string* error)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    VrSession session;
    takeInitialValuesFromCloud(session, cloud, initialSize, pointSize, shared);
    shared.setStatus("Initializing OpenXR...");
    SessionLog log;
    {
        std::lock_guard lock(shared.vrRuntimeMutex);
        shared.vrRuntimeName.clear();
        shared.vrSystemName.clear();
        shared.vrProfileLeft.clear();
        shared.vrProfileRight.clear();
    }
    shared.vrControllerKind.store(0);
    log.line("ZELTA VR session");
    const std::string runtimeFile = readActiveOpenXrRuntime();
    log.line("Active OpenXR runtime file: " + (runtimeFile.empty() ? std::string("none registered") : runtimeFile));
    TeardownGuard guard{log, shared.vrLogPath};

    const RuntimeExtensions ext = enumerateRuntimeExtensions();
    log.line("Runtime extensions: " + std::to_string(ext.count) + " (XR_KHR_vulkan_enable2 " +
             (ext.vulkanEnable2 ? "yes" : "NO") + ", XR_EXT_hp_mixed_reality_controller " +
             (ext.hpController ? "yes" : "no") + ", XR_META_touch_controller_plus " + (ext.touchPlus ? "yes" : "no") +
             ")");
    if (ext.count == 0)
        return fail(error, "no OpenXR runtime answered. Start the headset's PC software and make it the active "
                           "OpenXR runtime (Meta Quest Link for a Quest; SteamVR for a Windows Mixed Reality "
                           "headset), then Start VR again.");
    if (!ext.vulkanEnable2)
        return fail(error, "the active OpenXR runtime has no Vulkan support (XR_KHR_vulkan_enable2). Make the "
                           "headset's own runtime the active one: Meta Quest Link for a Quest, SteamVR for a "
                           "Windows Mixed Reality headset (its native runtime is Direct3D only).");

    std::vector<const char*> extensions{"XR_KHR_vulkan_enable2"};
    if (ext.hpController) extensions.push_back("XR_EXT_hp_mixed_reality_controller");
    if (ext.touchPlus) extensions.push_back("XR_META_touch_controller_plus");
    auto create = xrRecord<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    std::strncpy(create.applicationInfo.applicationName, "zeltview", XR_MAX_APPLICATION_NAME_SIZE - 1);
    create.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    create.enabledExtensionCount = std::uint32_t(extensions.size());
    create.enabledExtensionNames = extensions.data();
    if (XrResult r = xrCreateInstance(&create, &guard.instance); r != XR_SUCCESS) {
        guard.instance = XR_NULL_HANDLE;
        return fail(error, "xrCreateInstance (is an OpenXR runtime active?) (" + xrResultName(r) + ")");
    }
    auto props = xrRecord<XrInstanceProperties>(XR_TYPE_INSTANCE_PROPERTIES);
    if (xrGetInstanceProperties(guard.instance, &props) == XR_SUCCESS) {
        log.line(std::string("OpenXR runtime: ") + props.runtimeName + " " + versionText(props.runtimeVersion));
        std::lock_guard lock(shared.vrRuntimeMutex);
        shared.vrRuntimeName = props.runtimeName;
    }
    auto systemInfo = xrRecord<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
    systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    XrSystemId systemId = XR_NULL_SYSTEM_ID;
    if (XrResult r = xrGetSystem(guard.instance, &systemInfo, &systemId); r != XR_SUCCESS) {
        log.line("xrGetSystem failed: " + xrResultName(r));
        if (r == XR_ERROR_FORM_FACTOR_UNAVAILABLE)
            return fail(error, "the headset is not connected. Start its link to the PC (Quest: Link / Air Link from "
                               "the headset) or wake it, then press Start VR again");
        return fail(error, "no headset found (xrGetSystem: " + xrResultName(r) + ")");
    }
    auto system = xrRecord<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
    if (xrGetSystemProperties(guard.instance, systemId, &system) == XR_SUCCESS) {
        log.line(std::string("Headset: ") + system.systemName + " (vendor " + std::to_string(system.vendorId) +
                 ", max " + std::to_string(system.graphicsProperties.maxSwapchainImageWidth) + " x " +
                 std::to_string(system.graphicsProperties.maxSwapchainImageHeight) + ", position tracking " +
                 (system.trackingProperties.positionTracking ? "yes" : "no") + ")");
        std::lock_guard lock(shared.vrRuntimeMutex);
        shared.vrSystemName = system.systemName;
    }
    PFN_xrVoidFunction entry[4] = {};
    const char* const entryNames[4] = {"xrGetVulkanGraphicsRequirements2KHR", "xrCreateVulkanInstanceKHR",
                                       "xrGetVulkanGraphicsDevice2KHR", "xrCreateVulkanDeviceKHR"};
    for (int i = 0; i < 4; ++i)
        if (xrGetInstanceProcAddr(guard.instance, entryNames[i], &entry[i]) != XR_SUCCESS || !entry[i])
            return fail(error, "failed to load XR_KHR_vulkan_enable2 entry points");
    auto requirements = xrRecord<XrGraphicsRequirementsVulkan2KHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN2_KHR);
    const auto getRequirements = reinterpret_cast<PFN_xrGetVulkanGraphicsRequirements2KHR>(entry[0]);
    if (XrResult r = getRequirements(guard.instance, systemId, &requirements); r != XR_SUCCESS)
        return fail(error, "xrGetVulkanGraphicsRequirements2KHR (" + xrResultName(r) + ")");
    const std::uint32_t vkApiVersion =
        chooseVulkanApiVersion(requirements.minApiVersionSupported, requirements.maxApiVersionSupported);
    log.line(vulkanVersionLine(requirements.minApiVersionSupported, requirements.maxApiVersionSupported,
                               vkApiVersion));
    // The Vulkan device through the runtime and the frame loop come next; until they exist a found headset
    // cannot be driven.
    return fail(error, "the headset was found, but this build cannot drive it yet");
}

}  // namespace zelt
