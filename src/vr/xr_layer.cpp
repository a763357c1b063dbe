// Real mode: each function hands its arguments to the OpenXR loader (or the runtime a test put in its place);
// virtual mode: to the simulated headset (virtual_runtime.cpp).
#include "vr/xr_layer.h"

#include <atomic>

namespace zelt::xrLayer {
namespace {

// The list macro expands to one assignment per listed call. The leading :: picks the loader's
// global function; without it the name would find the wrapper of this namespace, and a call would
// come back through activeCalls without end.
Calls makeLoaderCalls()
{
    Calls calls;
#define ZELT_XR_LOADER_ENTRY(name) calls.name = ::name;
    ZELT_XR_LAYER_CALLS(ZELT_XR_LOADER_ENTRY)
#undef ZELT_XR_LOADER_ENTRY
    calls.xrGetSystemProperties = ::xrGetSystemProperties;
    return calls;
}

// Null stands for the loader's table. Only the pointer is stored, so the table behind it must
// outlive its use.
std::atomic<const Calls*> realRuntime{nullptr};

}  // namespace

bool virtualModeOn();  // virtual_runtime.cpp

// The table is built on the first call, once even if several threads arrive together, and the
// reference stays valid while the program runs.
const Calls& loaderCalls()
{
    static const Calls calls = makeLoaderCalls();
    return calls;
}

// Passing null goes back to the loader. Virtual mode still takes precedence over a table set here.
void setRealRuntime(const Calls* calls) { realRuntime.store(calls); }

// The table is chosen anew on each call, so a switch takes effect at the very next one. Handles
// mean something only to the runtime that created them, so the choice must stay the same from
// xrCreateInstance to xrDestroyInstance.
const Calls& activeCalls()
{
    if (virtualModeOn()) return virtualCalls();
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // another thread replaces it.
    const Calls* real = realRuntime.load();
    return real ? *real : loaderCalls();
}

// Needs no instance, so it can be the first call to reach a runtime. As with the other
// enumerations, a capacity of 0 asks for the count alone and a second call fills the array; both
// pass through here separately.
XrResult xrEnumerateInstanceExtensionProperties(const char* layerName, std::uint32_t capacity, std::uint32_t* count,
                                                XrExtensionProperties* properties)
{
    return activeCalls().xrEnumerateInstanceExtensionProperties(layerName, capacity, count, properties);
}

XrResult xrCreateInstance(const XrInstanceCreateInfo* createInfo, XrInstance* instance)
{
    return activeCalls().xrCreateInstance(createInfo, instance);
}

XrResult xrDestroyInstance(XrInstance instance) { return activeCalls().xrDestroyInstance(instance); }

XrResult xrGetInstanceProperties(XrInstance instance, XrInstanceProperties* properties)
{
    return activeCalls().xrGetInstanceProperties(instance, properties);
}

// The function pointer returned belongs to the runtime active now. Calls made through it bypass
// activeCalls and do not follow a later switch.
XrResult xrGetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function)
{
    return activeCalls().xrGetInstanceProcAddr(instance, name, function);
}

XrResult xrGetSystem(XrInstance instance, const XrSystemGetInfo* getInfo, XrSystemId* systemId)
{
    return activeCalls().xrGetSystem(instance, getInfo, systemId);
}

// The array goes through untouched, so the caller must have set the type of each element
// beforehand.
XrResult xrEnumerateViewConfigurationViews(XrInstance instance, XrSystemId systemId,
                                           XrViewConfigurationType viewConfigurationType, std::uint32_t capacity,
                                           std::uint32_t* count, XrViewConfigurationView* views)
{
    return activeCalls().xrEnumerateViewConfigurationViews(instance, systemId, viewConfigurationType, capacity, count,
                                                           views);
}

XrResult xrEnumerateSwapchainFormats(XrSession session, std::uint32_t capacity, std::uint32_t* count,
                                     std::int64_t* formats)
{
    return activeCalls().xrEnumerateSwapchainFormats(session, capacity, count, formats);
}

// The graphics binding travels in the next chain of createInfo, which is passed on as it is; the
// active runtime has to understand it.
XrResult xrCreateSession(XrInstance instance, const XrSessionCreateInfo* createInfo, XrSession* session)
{
    return activeCalls().xrCreateSession(instance, createInfo, session);
}

XrResult xrBeginSession(XrSession session, const XrSessionBeginInfo* beginInfo)
{
    return activeCalls().xrBeginSession(session, beginInfo);
}

XrResult xrEndSession(XrSession session) { return activeCalls().xrEndSession(session); }

// Only asks for the end: the session's state changes arrive through xrPollEvent, and xrEndSession
// follows when they say it is stopping.
XrResult xrRequestExitSession(XrSession session) { return activeCalls().xrRequestExitSession(session); }

XrResult xrDestroySession(XrSession session) { return activeCalls().xrDestroySession(session); }

// An empty queue gives XR_EVENT_UNAVAILABLE, which is not an error code, so a loop that tests only
// for failure would not stop.
XrResult xrPollEvent(XrInstance instance, XrEventDataBuffer* eventData)
{
    return activeCalls().xrPollEvent(instance, eventData);
}

XrResult xrCreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* createInfo, XrSpace* space)
{
    return activeCalls().xrCreateReferenceSpace(session, createInfo, space);
}

XrResult xrCreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* createInfo, XrSpace* space)
{
    return activeCalls().xrCreateActionSpace(session, createInfo, space);
}

XrResult xrDestroySpace(XrSpace space) { return activeCalls().xrDestroySpace(space); }

// Success does not mean the pose is usable; the location flags tell whether position and
// orientation are valid.
XrResult xrLocateSpace(XrSpace space, XrSpace baseSpace, XrTime time, XrSpaceLocation* location)
{
    return activeCalls().xrLocateSpace(space, baseSpace, time, location);
}

XrResult xrLocateViews(XrSession session, const XrViewLocateInfo* locateInfo, XrViewState* viewState,
                       std::uint32_t capacity, std::uint32_t* count, XrView* views)
{
    return activeCalls().xrLocateViews(session, locateInfo, viewState, capacity, count, views);
}

XrResult xrCreateActionSet(XrInstance instance, const XrActionSetCreateInfo* createInfo, XrActionSet* actionSet)
{
    return activeCalls().xrCreateActionSet(instance, createInfo, actionSet);
}

XrResult xrDestroyActionSet(XrActionSet actionSet) { return activeCalls().xrDestroyActionSet(actionSet); }

XrResult xrCreateAction(XrActionSet actionSet, const XrActionCreateInfo* createInfo, XrAction* action)
{
    return activeCalls().xrCreateAction(actionSet, createInfo, action);
}

// Has to come before xrAttachSessionActionSets, after which bindings can no longer be suggested
// for those actions.
XrResult xrSuggestInteractionProfileBindings(XrInstance instance,
                                             const XrInteractionProfileSuggestedBinding* suggestedBindings)
{
    return activeCalls().xrSuggestInteractionProfileBindings(instance, suggestedBindings);
}

XrResult xrAttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* attachInfo)
{
    return activeCalls().xrAttachSessionActionSets(session, attachInfo);
}

XrResult xrStringToPath(XrInstance instance, const char* pathString, XrPath* path)
{
    return activeCalls().xrStringToPath(instance, pathString, path);
}

XrResult xrPathToString(XrInstance instance, XrPath path, std::uint32_t capacity, std::uint32_t* count, char* buffer)
{
    return activeCalls().xrPathToString(instance, path, capacity, count, buffer);
}

XrResult xrGetCurrentInteractionProfile(XrSession session, XrPath topLevelUserPath,
                                        XrInteractionProfileState* interactionProfile)
{
    return activeCalls().xrGetCurrentInteractionProfile(session, topLevelUserPath, interactionProfile);
}

// The action state getters below report what the last sync captured, so without this call in each
// frame the input stands still.
XrResult xrSyncActions(XrSession session, const XrActionsSyncInfo* syncInfo)
{
    return activeCalls().xrSyncActions(session, syncInfo);
}

XrResult xrGetActionStateBoolean(XrSession session, const XrActionStateGetInfo* getInfo, XrActionStateBoolean* state)
{
    return activeCalls().xrGetActionStateBoolean(session, getInfo, state);
}

XrResult xrGetActionStateFloat(XrSession session, const XrActionStateGetInfo* getInfo, XrActionStateFloat* state)
{
    return activeCalls().xrGetActionStateFloat(session, getInfo, state);
}

XrResult xrGetActionStateVector2f(XrSession session, const XrActionStateGetInfo* getInfo, XrActionStateVector2f* state)
{
    return activeCalls().xrGetActionStateVector2f(session, getInfo, state);
}

// hapticFeedback points to the header of a larger struct, whose type field tells the runtime what
// follows; it must not be copied as a bare header.
XrResult xrApplyHapticFeedback(XrSession session, const XrHapticActionInfo* hapticActionInfo,
                               const XrHapticBaseHeader* hapticFeedback)
{
    return activeCalls().xrApplyHapticFeedback(session, hapticActionInfo, hapticFeedback);
}

// Blocks to pace the frame loop. The order is wait, begin, end, and a begun frame has to be ended
// even when nothing is drawn.
XrResult xrWaitFrame(XrSession session, const XrFrameWaitInfo* frameWaitInfo, XrFrameState* frameState)
{
    return activeCalls().xrWaitFrame(session, frameWaitInfo, frameState);
}

XrResult xrBeginFrame(XrSession session, const XrFrameBeginInfo* frameBeginInfo)
{
    return activeCalls().xrBeginFrame(session, frameBeginInfo);
}

XrResult xrEndFrame(XrSession session, const XrFrameEndInfo* frameEndInfo)
{
    return activeCalls().xrEndFrame(session, frameEndInfo);
}

XrResult xrCreateSwapchain(XrSession session, const XrSwapchainCreateInfo* createInfo, XrSwapchain* swapchain)
{
    return activeCalls().xrCreateSwapchain(session, createInfo, swapchain);
}

// images is really an array of the graphics API's own image struct, passed by its base header.
// Stepping through it by the size of the header would land on wrong addresses.
XrResult xrEnumerateSwapchainImages(XrSwapchain swapchain, std::uint32_t capacity, std::uint32_t* count,
                                    XrSwapchainImageBaseHeader* images)
{
    return activeCalls().xrEnumerateSwapchainImages(swapchain, capacity, count, images);
}

// Yields an index into the enumerated images. The image may be written only after
// xrWaitSwapchainImage succeeds, and is handed back by xrReleaseSwapchainImage.
XrResult xrAcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* acquireInfo,
                                 std::uint32_t* index)
{
    return activeCalls().xrAcquireSwapchainImage(swapchain, acquireInfo, index);
}

XrResult xrWaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* waitInfo)
{
    return activeCalls().xrWaitSwapchainImage(swapchain, waitInfo);
}

XrResult xrReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* releaseInfo)
{
    return activeCalls().xrReleaseSwapchainImage(swapchain, releaseInfo);
}

// The images go with the swapchain, so GPU work that uses them must have finished first.
XrResult xrDestroySwapchain(XrSwapchain swapchain) { return activeCalls().xrDestroySwapchain(swapchain); }

}  // namespace zelt::xrLayer
