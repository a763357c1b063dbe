#pragma once
// The OpenXR call layer: every OpenXR function the VR session calls, under its own name and signature. Real
// mode passes each call to the OpenXR loader unchanged; virtual mode answers it in the process as a simulated
// headset whose pose and input come from the desktop's "Virtual VR drive" fields of VrShared.
#include "vr/openxr_headers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelt {
class VrShared;
}

namespace zelt::xrLayer {

// clang-format off
#define ZELT_XR_LAYER_CALLS(X)                                                                               \
    X(xrEnumerateInstanceExtensionProperties) X(xrCreateInstance) X(xrDestroyInstance)                       \
    X(xrGetInstanceProperties) X(xrGetInstanceProcAddr) X(xrGetSystem) X(xrEnumerateViewConfigurationViews)  \
    X(xrEnumerateSwapchainFormats) X(xrCreateSession) X(xrBeginSession) X(xrEndSession)                      \
    X(xrRequestExitSession) X(xrDestroySession) X(xrPollEvent) X(xrCreateReferenceSpace)                     \
    X(xrCreateActionSpace) X(xrDestroySpace) X(xrLocateSpace) X(xrLocateViews) X(xrCreateActionSet)          \
    X(xrDestroyActionSet) X(xrCreateAction) X(xrSuggestInteractionProfileBindings)                           \
    X(xrAttachSessionActionSets) X(xrStringToPath) X(xrPathToString) X(xrGetCurrentInteractionProfile)       \
    X(xrSyncActions) X(xrGetActionStateBoolean) X(xrGetActionStateFloat) X(xrGetActionStateVector2f)         \
    X(xrApplyHapticFeedback) X(xrWaitFrame) X(xrBeginFrame) X(xrEndFrame) X(xrCreateSwapchain)               \
    X(xrEnumerateSwapchainImages) X(xrAcquireSwapchainImage) X(xrWaitSwapchainImage)                         \
    X(xrReleaseSwapchainImage) X(xrDestroySwapchain)
// clang-format on

// One entry per layer function, plus xrGetSystemProperties, which the session calls on the loader itself.
struct Calls {
#define ZELT_XR_CALL_MEMBER(name) PFN_##name name = nullptr;
    ZELT_XR_LAYER_CALLS(ZELT_XR_CALL_MEMBER)
#undef ZELT_XR_CALL_MEMBER
    PFN_xrGetSystemProperties xrGetSystemProperties = nullptr;
};

// The OpenXR loader's own functions.
const Calls& loaderCalls();
// The simulated headset's answers (xrGetSystemProperties is not among them).
const Calls& virtualCalls();
// What real mode reaches: the loader, or (for tests) a runtime double; null restores the loader.
void setRealRuntime(const Calls* calls);
// What the session reaches now: the simulated headset in virtual mode, else the real runtime.
const Calls& activeCalls();

// Virtual handles are plain numbers, never pointers.
inline constexpr std::uint64_t kInstance = 0x51d1001, kSystem = 0x51d1002, kSession = 0x51d1003, kActionSet = 0x51d1004,
                               kListBase = 0x51d0000;

// On: forgets every handle, path and swapchain of an earlier session, then answers as the simulated headset
// driven by `shared`. Off: back to the real runtime, state forgotten. Called on the session thread.
void setVirtual(bool on, VrShared* shared);
bool isVirtual();
void resetVirtualRuntime();
// The 1-based index of the string in the path table, appended when new.
XrPath internPath(const std::string& path);
// 0 for "/user/hand/left", 1 for "/user/hand/right", -1 otherwise.
int handOfPath(XrPath path);
void virtualHeadPose(XrQuaternionf& orientation, XrVector3f& position);
void virtualHandPose(int hand, XrQuaternionf& orientation, XrVector3f& position);
// The Vulkan objects the simulated runtime made its images on, and its live swapchain images.
VkDevice virtualDevice();
std::size_t virtualLiveImages();
// Destroys the images of swapchains still alive (a set-up that failed after making them); the device must be
// kept until then.
void destroyVirtualSwapchainImages();
// For tests: the swapchain formats the simulated headset offers (empty: its own three).
void setVirtualSwapchainFormats(const std::vector<std::int64_t>& formats);

// The layer's functions: OpenXR's own names and parameters.
XrResult xrEnumerateInstanceExtensionProperties(const char* layerName, std::uint32_t capacity, std::uint32_t* count,
                                                XrExtensionProperties* properties);
XrResult xrCreateInstance(const XrInstanceCreateInfo* createInfo, XrInstance* instance);
XrResult xrDestroyInstance(XrInstance instance);
XrResult xrGetInstanceProperties(XrInstance instance, XrInstanceProperties* properties);
XrResult xrGetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function);
XrResult xrGetSystem(XrInstance instance, const XrSystemGetInfo* getInfo, XrSystemId* systemId);
XrResult xrEnumerateViewConfigurationViews(XrInstance instance, XrSystemId systemId,
                                           XrViewConfigurationType viewConfigurationType, std::uint32_t capacity,
                                           std::uint32_t* count, XrViewConfigurationView* views);
XrResult xrEnumerateSwapchainFormats(XrSession session, std::uint32_t capacity, std::uint32_t* count,
                                     std::int64_t* formats);
XrResult xrCreateSession(XrInstance instance, const XrSessionCreateInfo* createInfo, XrSession* session);
XrResult xrBeginSession(XrSession session, const XrSessionBeginInfo* beginInfo);
XrResult xrEndSession(XrSession session);
XrResult xrRequestExitSession(XrSession session);
XrResult xrDestroySession(XrSession session);
XrResult xrPollEvent(XrInstance instance, XrEventDataBuffer* eventData);
XrResult xrCreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* createInfo, XrSpace* space);
XrResult xrCreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* createInfo, XrSpace* space);
XrResult xrDestroySpace(XrSpace space);
XrResult xrLocateSpace(XrSpace space, XrSpace baseSpace, XrTime time, XrSpaceLocation* location);
XrResult xrLocateViews(XrSession session, const XrViewLocateInfo* locateInfo, XrViewState* viewState,
                       std::uint32_t capacity, std::uint32_t* count, XrView* views);
XrResult xrCreateActionSet(XrInstance instance, const XrActionSetCreateInfo* createInfo, XrActionSet* actionSet);
XrResult xrDestroyActionSet(XrActionSet actionSet);
XrResult xrCreateAction(XrActionSet actionSet, const XrActionCreateInfo* createInfo, XrAction* action);
XrResult xrSuggestInteractionProfileBindings(XrInstance instance,
                                             const XrInteractionProfileSuggestedBinding* suggestedBindings);
XrResult xrAttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* attachInfo);
XrResult xrStringToPath(XrInstance instance, const char* pathString, XrPath* path);
XrResult xrPathToString(XrInstance instance, XrPath path, std::uint32_t capacity, std::uint32_t* count, char* buffer);
XrResult xrGetCurrentInteractionProfile(XrSession session, XrPath topLevelUserPath,
                                        XrInteractionProfileState* interactionProfile);
XrResult xrSyncActions(XrSession session, const XrActionsSyncInfo* syncInfo);
XrResult xrGetActionStateBoolean(XrSession session, const XrActionStateGetInfo* getInfo, XrActionStateBoolean* state);
XrResult xrGetActionStateFloat(XrSession session, const XrActionStateGetInfo* getInfo, XrActionStateFloat* state);
XrResult xrGetActionStateVector2f(XrSession session, const XrActionStateGetInfo* getInfo, XrActionStateVector2f* state);
XrResult xrApplyHapticFeedback(XrSession session, const XrHapticActionInfo* hapticActionInfo,
                               const XrHapticBaseHeader* hapticFeedback);
XrResult xrWaitFrame(XrSession session, const XrFrameWaitInfo* frameWaitInfo, XrFrameState* frameState);
XrResult xrBeginFrame(XrSession session, const XrFrameBeginInfo* frameBeginInfo);
XrResult xrEndFrame(XrSession session, const XrFrameEndInfo* frameEndInfo);
XrResult xrCreateSwapchain(XrSession session, const XrSwapchainCreateInfo* createInfo, XrSwapchain* swapchain);
XrResult xrEnumerateSwapchainImages(XrSwapchain swapchain, std::uint32_t capacity, std::uint32_t* count,
                                    XrSwapchainImageBaseHeader* images);
XrResult xrAcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* acquireInfo,
                                 std::uint32_t* index);
XrResult xrWaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* waitInfo);
XrResult xrReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* releaseInfo);
XrResult xrDestroySwapchain(XrSwapchain swapchain);

}  // namespace zelt::xrLayer
