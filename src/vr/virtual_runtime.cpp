// The simulated headset: the OpenXR runtime played inside the process. It hands out plain-number handles,
// keeps its own tables of paths, actions, spaces and swapchains, makes swapchain images on the session's own
// Vulkan device, posts READY, STOPPING and EXITING, paces frames with a sleep, and answers poses and input from
// the desktop's "Virtual VR drive" fields.
#include "vr/xr_layer.h"

#include "scene/vr_shared.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zelt::xrLayer {
namespace {

// The two lists run in parallel: memories[i] backs images[i], so they grow and shrink together.
// After destruction the record stays in the table with empty lists and alive false, because
// handles are positions in that table.
struct VirtualSwapchain {
    std::vector<VkImage> images;
    std::vector<VkDeviceMemory> memories;
    std::uint32_t nextIndex = 0;
    bool alive = true;
};
// The name is the key: the boolean and float getters compare it with "trigger", "grip", "facea"
// and so on to choose the desktop field, so an action created under another name reads as
// released.
struct VirtualAction {
    std::string name;
    XrActionType type{};
};
// The hand is 0 for left, 1 for right and -1 for neither; locateSpace answers a hand pose for 0
// and 1 and the origin for the rest.
struct VirtualSpace {
    bool isReference = false;
    int hand = -1;
    bool alive = true;
};

// eventMutex covers pendingStates and the three session flags. The tables of swapchains, actions,
// spaces and paths have no lock, so a call that adds to one must not overlap with a call that
// reads it.
struct VirtualRuntime {
    std::atomic<bool> virtualOn{false};
    VrShared* shared = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::mutex eventMutex;
    std::deque<XrSessionState> pendingStates;
    bool sessionExists = false, sessionRunning = false, exitRequested = false;
    std::vector<VirtualSwapchain> swapchains;
    std::vector<VirtualAction> actions;
    std::vector<VirtualSpace> spaces;
    std::vector<std::string> paths;
    // Zero means that no frame has been waited for yet, which lets the first waitFrame return
    // without sleeping.
    std::int64_t lastFrameTime = 0;
    std::vector<std::int64_t> offeredFormats;  // empty: the headset's own three
};

VirtualRuntime& runtime()
{
    // Built on first use and kept for the life of the process, so the tables of one session are
    // still there for the next unless resetVirtualRuntime clears them.
    static VirtualRuntime state;
    return state;
}

// The one clock behind event, action and frame times, so these can be compared with each other. It
// is monotonic: a change of the wall clock does not disturb the frame pacing.
std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The count is the list's size after the push, so a record must be added before its handle is
// made: the first one gets kListBase + 1. The lists share this base, so a space and an action may
// have the same number and only the handle's type tells them apart.
template <class Handle> Handle listHandle(std::size_t count)
{
    return reinterpret_cast<Handle>(std::uintptr_t(kListBase + count));
}

// The record a list handle names, or null.
template <class Record, class Handle> Record* resolve(std::vector<Record>& list, Handle handle)
{
    // Undoes listHandle: kListBase + 1 becomes index 0. A smaller handle wraps round to a huge
    // unsigned number, so the single comparison below rejects it as well as one past the end. The
    // resulting pointer leads into the vector and holds only until the next push.
    const std::uint64_t index = std::uint64_t(reinterpret_cast<std::uintptr_t>(handle)) - (kListBase + 1);
    return index < list.size() ? &list[std::size_t(index)] : nullptr;
}

// Yaw about +Y, then pitch about the turned +X (degrees).
XrQuaternionf yawPitch(float yawDegrees, float pitchDegrees)
{
    const float pi = 3.1415927f;
    // Quaternions take half the angle, hence the last factor. Yaw 90 and pitch 0 give about {0,
    // 0.707, 0, 0.707}, which turns the forward direction -Z to -X; a positive pitch raises it.
    const float y = yawDegrees * pi / 180.0f * 0.5f, p = pitchDegrees * pi / 180.0f * 0.5f;
    const float cy = std::cos(y), sy = std::sin(y), cp = std::cos(p), sp = std::sin(p);
    return {sp * cy, cp * sy, -sy * sp, cp * cy};
}

// The Hamilton product a * b. Used as a rotation it applies b first and a second, which is the
// same as turning by b within the frame that a has set up; the order of the arguments matters.
XrQuaternionf multiply(const XrQuaternionf& a, const XrQuaternionf& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Needs a unit quaternion, as yawPitch gives. With the 90 degree yaw {0, 0.707, 0, 0.707} and v =
// (0, 0, -1), t is (-1.414, 0, 0), w * t adds -1 to x, q x t adds 1 to z, and the result is (-1,
// 0, 0).
XrVector3f rotate(const XrQuaternionf& q, const XrVector3f& v)
{
    // v + 2w (q x v) + 2 q x (q x v)
    const XrVector3f t{2 * (q.y * v.z - q.z * v.y), 2 * (q.z * v.x - q.x * v.z), 2 * (q.x * v.y - q.y * v.x)};
    return {v.x + q.w * t.x + (q.y * t.z - q.z * t.y), v.y + q.w * t.y + (q.z * t.x - q.x * t.z),
            v.z + q.w * t.z + (q.x * t.y - q.y * t.x)};
}

XrVector3f add(const XrVector3f& a, const XrVector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Takes no lock itself: the caller must already hold eventMutex, as createSession, endSession and
// requestExitSession do. Locking here as well would deadlock, since the mutex is not recursive.
void queueState(XrSessionState state) { runtime().pendingStates.push_back(state); }

// --- the four XR_KHR_vulkan_enable2 functions ---

XrResult XRAPI_CALL getVulkanGraphicsRequirements(XrInstance, XrSystemId, XrGraphicsRequirementsVulkanKHR* req)
{
    // OpenXR packs versions differently from Vulkan, so these limits need XR_MAKE_VERSION and
    // cannot be compared directly with a VK_API_VERSION value.
    req->minApiVersionSupported = XR_MAKE_VERSION(1, 1, 0);
    req->maxApiVersionSupported = XR_MAKE_VERSION(1, 3, 0);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL createVulkanInstance(XrInstance, const XrVulkanInstanceCreateInfoKHR* info, VkInstance* instance,
                                         VkResult* result)
{
    *result = vkCreateInstance(info->vulkanCreateInfo, info->vulkanAllocator, instance);
    // A Vulkan failure travels in *result while the XR call itself still succeeds, so a caller has
    // to check both. createVulkanDevice reports in the same way.
    if (*result == VK_SUCCESS) runtime().instance = *instance;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL getVulkanGraphicsDevice(XrInstance, const XrVulkanGraphicsDeviceGetInfoKHR* info,
                                            VkPhysicalDevice* physicalDevice)
{
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(info->vulkanInstance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count) vkEnumeratePhysicalDevices(info->vulkanInstance, &count, devices.data());
    if (count == 0) return XR_ERROR_RUNTIME_FAILURE;
    // The first discrete GPU wins, and device 0 is the fallback: a list of integrated, discrete,
    // discrete gives index 1, a list with only an integrated one gives index 0.
    VkPhysicalDevice chosen = devices[0];
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(d, &props);
        if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
            chosen = d;
            break;
        }
    }
    *physicalDevice = runtime().physicalDevice = chosen;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL createVulkanDevice(XrInstance, const XrVulkanDeviceCreateInfoKHR* info, VkDevice* device,
                                       VkResult* result)
{
    *result = vkCreateDevice(info->vulkanPhysicalDevice, info->vulkanCreateInfo, info->vulkanAllocator, device);
    if (*result == VK_SUCCESS) {
        runtime().device = *device;
        // Recorded again from the device really created, which need not be the one
        // getVulkanGraphicsDevice chose. createSwapchain looks up memory types on this physical
        // device, so it has to match the logical device.
        runtime().physicalDevice = info->vulkanPhysicalDevice;
    }
    return XR_SUCCESS;
}

// --- the runtime's answers ---

XrResult XRAPI_CALL enumerateInstanceExtensionProperties(const char*, std::uint32_t capacity, std::uint32_t* count,
                                                         XrExtensionProperties* props)
{
    *count = 1;
    // The usual two-call pattern: a first call with capacity 0 learns the count, a second one gets
    // the data. strncpy fills the rest of its range with zeros, so the short name ends properly.
    if (capacity != 0 && props) {
        std::strncpy(props[0].extensionName, "XR_KHR_vulkan_enable2", XR_MAX_EXTENSION_NAME_SIZE - 1);
        props[0].extensionVersion = 1;
    }
    return XR_SUCCESS;
}

// The handle is a fixed number and nothing is allocated, which is why destroyInstance has nothing
// to release.
XrResult XRAPI_CALL createInstance(const XrInstanceCreateInfo*, XrInstance* instance)
{
    *instance = reinterpret_cast<XrInstance>(std::uintptr_t(kInstance));
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroyInstance(XrInstance) { return XR_SUCCESS; }

XrResult XRAPI_CALL getInstanceProperties(XrInstance, XrInstanceProperties* props)
{
    std::strncpy(props->runtimeName, "ZELTA virtual VR (no headset)", XR_MAX_RUNTIME_NAME_SIZE - 1);
    props->runtimeVersion = XR_MAKE_VERSION(1, 0, 0);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL getInstanceProcAddr(XrInstance, const char* name, PFN_xrVoidFunction* function)
{
    // Only the Vulkan functions are looked up by name; the core functions reach the caller through
    // the table of makeVirtualCalls. For other names the pointer is set to null along with the
    // error.
    const std::pair<const char*, PFN_xrVoidFunction> known[] = {
        {"xrGetVulkanGraphicsRequirements2KHR", reinterpret_cast<PFN_xrVoidFunction>(&getVulkanGraphicsRequirements)},
        {"xrCreateVulkanInstanceKHR", reinterpret_cast<PFN_xrVoidFunction>(&createVulkanInstance)},
        {"xrGetVulkanGraphicsDevice2KHR", reinterpret_cast<PFN_xrVoidFunction>(&getVulkanGraphicsDevice)},
        {"xrCreateVulkanDeviceKHR", reinterpret_cast<PFN_xrVoidFunction>(&createVulkanDevice)},
    };
    for (const auto& [entry, fn] : known)
        if (name && std::strcmp(name, entry) == 0) {
            *function = fn;
            return XR_SUCCESS;
        }
    *function = nullptr;
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}

XrResult XRAPI_CALL getSystem(XrInstance, const XrSystemGetInfo*, XrSystemId* systemId)
{
    *systemId = kSystem;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerateViewConfigurationViews(XrInstance, XrSystemId, XrViewConfigurationType,
                                                    std::uint32_t capacity, std::uint32_t* count,
                                                    XrViewConfigurationView* views)
{
    *count = 2;
    if (capacity >= 2 && views) {
        VrShared* shared = runtime().shared;
        // At least 64 pixels a side, whatever the desktop field holds: 0 or 10 both become 64, so
        // an image extent is never zero. Without a shared block the size is 1024 by 1024.
        const std::uint32_t w = std::uint32_t(std::max(64, shared ? int(shared->virtualViewWidth.load()) : 1024));
        const std::uint32_t h = std::uint32_t(std::max(64, shared ? int(shared->virtualViewHeight.load()) : 1024));
        for (int i = 0; i < 2; ++i) {
            views[i].recommendedImageRectWidth = w;
            views[i].recommendedImageRectHeight = h;
            views[i].maxImageRectWidth = 8192;
            views[i].maxImageRectHeight = 8192;
            views[i].recommendedSwapchainSampleCount = 1;
            views[i].maxSwapchainSampleCount = 8;
        }
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerateSwapchainFormats(XrSession, std::uint32_t capacity, std::uint32_t* count,
                                              std::int64_t* formats)
{
    // A list set through setVirtualSwapchainFormats replaces the three defaults instead of adding
    // to them. When the capacity is too small only the count is written, and the call still
    // succeeds.
    std::vector<std::int64_t> offered = runtime().offeredFormats;
    if (offered.empty()) offered = {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM};
    *count = std::uint32_t(offered.size());
    if (capacity >= offered.size() && formats) std::copy(offered.begin(), offered.end(), formats);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL createSession(XrInstance, const XrSessionCreateInfo*, XrSession* session)
{
    std::lock_guard lock(runtime().eventMutex);
    runtime().sessionExists = true;
    // READY waits in the queue from the start, so the first pollEvent after this call delivers it
    // if nothing older is pending.
    queueState(XR_SESSION_STATE_READY);
    *session = reinterpret_cast<XrSession>(std::uintptr_t(kSession));
    return XR_SUCCESS;
}

// No state is queued here. The runtime posts no SYNCHRONIZED, VISIBLE or FOCUSED, so an
// application must be able to go from READY straight to its frames.
XrResult XRAPI_CALL beginSession(XrSession, const XrSessionBeginInfo*)
{
    std::lock_guard lock(runtime().eventMutex);
    runtime().sessionRunning = true;
    return XR_SUCCESS;
}

// Last step of the shutdown: requestExitSession posts STOPPING, the application answers by ending
// the session, and EXITING then tells it to leave its loop and destroy the session.
XrResult XRAPI_CALL endSession(XrSession)
{
    std::lock_guard lock(runtime().eventMutex);
    runtime().sessionRunning = false;
    queueState(XR_SESSION_STATE_EXITING);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL requestExitSession(XrSession)
{
    std::lock_guard lock(runtime().eventMutex);
    // Repeated requests post STOPPING once. The flag stays set until resetVirtualRuntime clears
    // it, not merely until the session ends.
    if (!runtime().exitRequested) {
        runtime().exitRequested = true;
        queueState(XR_SESSION_STATE_STOPPING);
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroySession(XrSession)
{
    std::lock_guard lock(runtime().eventMutex);
    runtime().sessionExists = false;
    return XR_SUCCESS;
}

// Hands out one state per call, oldest first, so the caller loops until XR_EVENT_UNAVAILABLE. The
// event is written over the caller's general buffer, which OpenXR makes large enough for each
// event type, and its type field tells the caller how to read it.
XrResult XRAPI_CALL pollEvent(XrInstance, XrEventDataBuffer* buffer)
{
    std::lock_guard lock(runtime().eventMutex);
    if (runtime().pendingStates.empty()) return XR_EVENT_UNAVAILABLE;
    auto* event = reinterpret_cast<XrEventDataSessionStateChanged*>(buffer);
    event->type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
    event->next = nullptr;
    event->session = reinterpret_cast<XrSession>(std::uintptr_t(kSession));
    event->state = runtime().pendingStates.front();
    event->time = steadyNanoseconds();
    runtime().pendingStates.pop_front();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL createReferenceSpace(XrSession, const XrReferenceSpaceCreateInfo*, XrSpace* space)
{
    // The requested space type and offset pose are not looked at: this space's own pose is the
    // identity at the origin of the virtual world.
    runtime().spaces.push_back({true, -1, true});
    *space = listHandle<XrSpace>(runtime().spaces.size());
    return XR_SUCCESS;
}

XrResult XRAPI_CALL createActionSpace(XrSession, const XrActionSpaceCreateInfo* info, XrSpace* space)
{
    // The hand is settled now from the subaction path, so the path table is not needed when the
    // space is located. A path that names neither hand gives -1 and leaves the space at the
    // origin.
    runtime().spaces.push_back({false, handOfPath(info->subactionPath), true});
    *space = listHandle<XrSpace>(runtime().spaces.size());
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroySpace(XrSpace space)
{
    // Marked, not erased: erasing would shift the records behind it and make their handles name
    // the wrong spaces.
    if (VirtualSpace* s = resolve(runtime().spaces, space)) s->alive = false;
    return XR_SUCCESS;
}

constexpr XrSpaceLocationFlags kAllLocationBits =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
    XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;

// The base space is ignored, so poses come out in the virtual world's own frame whichever space
// the caller measures from. An unknown handle gets the identity pose and success, not an error.
XrResult XRAPI_CALL locateSpace(XrSpace space, XrSpace, XrTime, XrSpaceLocation* location)
{
    location->locationFlags = kAllLocationBits;
    location->pose = {{0, 0, 0, 1}, {0, 0, 0}};
    const VirtualSpace* s = resolve(runtime().spaces, space);
    if (s && (s->hand == 0 || s->hand == 1))
        virtualHandPose(s->hand, location->pose.orientation, location->pose.position);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL locateViews(XrSession, const XrViewLocateInfo*, XrViewState* viewState, std::uint32_t capacity,
                                std::uint32_t* count, XrView* views)
{
    *count = 2;
    viewState->viewStateFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                                XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT;
    if (capacity >= 2 && views) {
        XrQuaternionf orientation;
        XrVector3f position;
        // Read once for both eyes, so a change on the desktop between them cannot put the two
        // views at different head poses.
        virtualHeadPose(orientation, position);
        // Each eye sits 3.2 cm from the middle, 6.4 cm apart, and sees 45 degrees (0.785 rad) to
        // each side, up and down: a square view of 90 degrees.
        const float eye = 0.032f, fov = 0.7853982f;
        for (int i = 0; i < 2; ++i) {
            views[i].pose.orientation = orientation;
            // The offset is turned with the head so that the eyes stay on its left and right. At
            // yaw 90 the left eye's (-0.032, 0, 0) becomes (0, 0, 0.032).
            views[i].pose.position = add(position, rotate(orientation, {i == 0 ? -eye : eye, 0, 0}));
            views[i].fov = {-fov, fov, fov, -fov};
        }
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL createActionSet(XrInstance, const XrActionSetCreateInfo*, XrActionSet* actionSet)
{
    *actionSet = reinterpret_cast<XrActionSet>(std::uintptr_t(kActionSet));
    return XR_SUCCESS;
}

XrResult XRAPI_CALL destroyActionSet(XrActionSet) { return XR_SUCCESS; }

XrResult XRAPI_CALL createAction(XrActionSet, const XrActionCreateInfo* info, XrAction* action)
{
    runtime().actions.push_back({info->actionName, info->actionType});
    *action = listHandle<XrAction>(runtime().actions.size());
    return XR_SUCCESS;
}

// Bindings are accepted unread: the state getters go by action name and hand, not by a bound input
// path.
XrResult XRAPI_CALL suggestBindings(XrInstance, const XrInteractionProfileSuggestedBinding*) { return XR_SUCCESS; }
XrResult XRAPI_CALL attachActionSets(XrSession, const XrSessionActionSetsAttachInfo*) { return XR_SUCCESS; }

XrResult XRAPI_CALL stringToPath(XrInstance, const char* text, XrPath* path)
{
    *path = internPath(text ? text : "");
    return XR_SUCCESS;
}

// Path numbers start at 1, so XR_NULL_PATH (0) and unknown numbers both give the empty text. The
// reference points into the path table and may dangle once internPath adds an entry, so use it
// before interning another path.
const std::string& pathText(XrPath path)
{
    static const std::string none;
    const auto& paths = runtime().paths;
    return path >= 1 && path <= paths.size() ? paths[std::size_t(path - 1)] : none;
}

XrResult XRAPI_CALL pathToString(XrInstance, XrPath path, std::uint32_t capacity, std::uint32_t* count, char* buffer)
{
    const std::string& text = pathText(path);
    *count = std::uint32_t(text.size() + 1);
    if (buffer && capacity >= *count) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL getCurrentInteractionProfile(XrSession, XrPath, XrInteractionProfileState* state)
{
    // The same profile for either hand. It is interned on demand, so its number depends on which
    // paths were asked for earlier.
    state->interactionProfile = internPath("/interaction_profiles/zelta/virtual_controller");
    return XR_SUCCESS;
}

// Nothing is latched here: the getters read the desktop's atomics at the moment of the call, so
// two reads within one frame can differ.
XrResult XRAPI_CALL syncActions(XrSession, const XrActionsSyncInfo*) { return XR_SUCCESS; }

const VirtualAction* actionOf(const XrActionStateGetInfo* info) { return resolve(runtime().actions, info->action); }

XrResult XRAPI_CALL actionStateBoolean(XrSession, const XrActionStateGetInfo* info, XrActionStateBoolean* state)
{
    state->isActive = XR_TRUE;
    // Edges are not tracked, so this stays false even right after a press; a caller has to compare
    // currentState with its own previous value.
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = steadyNanoseconds();
    state->currentState = XR_FALSE;
    VrShared* s = runtime().shared;
    const VirtualAction* action = actionOf(info);
    if (!s || !action) return XR_SUCCESS;
    // Anything but the right hand's path, the null path included, reads the left controller. The
    // menu button has a single field and ignores the hand.
    const bool right = handOfPath(info->subactionPath) == 1;
    bool value = false;
    if (action->name == "menu")
        value = s->virtualMenu.load() != 0;
    else if (action->name == "thumbclick")
        value = (right ? s->virtualStickClickRight : s->virtualStickClickLeft).load() != 0;
    else if (action->name == "facea")
        value = (right ? s->virtualFaceARight : s->virtualFaceALeft).load() != 0;
    else if (action->name == "faceb")
        value = (right ? s->virtualFaceBRight : s->virtualFaceBLeft).load() != 0;
    state->currentState = value ? XR_TRUE : XR_FALSE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL actionStateFloat(XrSession, const XrActionStateGetInfo* info, XrActionStateFloat* state)
{
    state->isActive = XR_TRUE;
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = steadyNanoseconds();
    // Set before the lookup, so a missing shared block, an unknown handle or a name other than the
    // two below reads as an active control at rest.
    state->currentState = 0;
    VrShared* s = runtime().shared;
    const VirtualAction* action = actionOf(info);
    if (!s || !action) return XR_SUCCESS;
    const bool right = handOfPath(info->subactionPath) == 1;
    if (action->name == "trigger")
        state->currentState = (right ? s->virtualTriggerRight : s->virtualTriggerLeft).load();
    else if (action->name == "grip")
        state->currentState = (right ? s->virtualGripRight : s->virtualGripLeft).load();
    return XR_SUCCESS;
}

XrResult XRAPI_CALL actionStateVector2f(XrSession, const XrActionStateGetInfo* info, XrActionStateVector2f* state)
{
    state->isActive = XR_TRUE;
    state->changedSinceLastSync = XR_FALSE;
    state->lastChangeTime = steadyNanoseconds();
    state->currentState = {0, 0};
    VrShared* s = runtime().shared;
    if (!s || !actionOf(info)) return XR_SUCCESS;
    // The action's name plays no part here: a known action read as a vector gets the thumbstick of
    // its hand, left unless the path is the right hand's.
    const auto& stick = handOfPath(info->subactionPath) == 1 ? s->virtualRightStick : s->virtualLeftStick;
    state->currentState = {stick[0].load(), stick[1].load()};
    return XR_SUCCESS;
}

XrResult XRAPI_CALL applyHaptic(XrSession, const XrHapticActionInfo*, const XrHapticBaseHeader*) { return XR_SUCCESS; }

// Paces the application by sleeping until one period after the previous return. A rate of 0 or
// less turns the pacing off, and the frames run as fast as the caller loops.
XrResult XRAPI_CALL waitFrame(XrSession, const XrFrameWaitInfo*, XrFrameState* state)
{
    VirtualRuntime& rt = runtime();
    const int rate = rt.shared ? int(rt.shared->virtualRefreshHz.load()) : 72;
    if (rate > 0 && rt.lastFrameTime != 0) {
        // At 72 Hz the period is 1000000000 / 72 = 13888888 ns, counted from the last return and
        // not from a fixed grid.
        const std::int64_t target = rt.lastFrameTime + 1000000000LL / rate;
        // The remaining time is rounded up to whole milliseconds: 13.2 ms left sleeps 14. Rounding
        // down would sleep 0 ms near the end and spin. The loop checks the clock again in case a
        // sleep ends early.
        for (std::int64_t now = steadyNanoseconds(); now < target; now = steadyNanoseconds())
            std::this_thread::sleep_for(std::chrono::milliseconds((target - now + 999999) / 1000000));
    }
    // Taken after the sleep, so a late frame moves the schedule along with it and no burst of
    // short frames follows to catch up.
    rt.lastFrameTime = steadyNanoseconds();
    state->predictedDisplayTime = rt.lastFrameTime;
    // An unpaced run still needs a period above zero for callers that divide by it or predict with
    // it; this one corresponds to about 90 Hz.
    state->predictedDisplayPeriod = rate > 0 ? 1000000000LL / rate : 11111111;
    state->shouldRender = XR_TRUE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL beginFrame(XrSession, const XrFrameBeginInfo*) { return XR_SUCCESS; }
XrResult XRAPI_CALL endFrame(XrSession, const XrFrameEndInfo*) { return XR_SUCCESS; }

// The first memory type the image allows, device-local preferred; -1 when it allows none.
int imageMemoryType(VkPhysicalDevice physicalDevice, std::uint32_t typeBits)
{
    VkPhysicalDeviceMemoryProperties props;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &props);
    int firstAllowed = -1;
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i) {
        // Bit i of typeBits stands for memory type i. With bits 1 and 2 set and only type 2
        // device-local, the loop remembers 1 and returns 2; without a device-local one it would
        // end with 1.
        if (!(typeBits & (1u << i))) continue;
        if (props.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) return int(i);
        if (firstAllowed < 0) firstAllowed = int(i);
    }
    return firstAllowed;
}

// Each image goes before the memory bound to it. Clearing the lists makes a second call do
// nothing, lets virtualLiveImages count zero for this chain, and makes acquireSwapchainImage
// refuse it. The GPU must have finished with the images.
void destroySwapchainImages(VkDevice device, VirtualSwapchain& chain)
{
    for (std::size_t i = 0; i < chain.images.size(); ++i) {
        vkDestroyImage(device, chain.images[i], nullptr);
        vkFreeMemory(device, chain.memories[i], nullptr);
    }
    chain.images.clear();
    chain.memories.clear();
    chain.alive = false;
}

XrResult XRAPI_CALL createSwapchain(XrSession, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain)
{
    VirtualRuntime& rt = runtime();
    // The device is known only after createVulkanDevice has succeeded, so that call has to come
    // first.
    if (rt.device == VK_NULL_HANDLE) return XR_ERROR_RUNTIME_FAILURE;
    VirtualSwapchain chain;
    for (int n = 0; n < 2; ++n) {
        VkImageCreateInfo image{};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = VkFormat(info->format);
        image.extent = {info->width, info->height, 1};
        // Vulkan does not allow zero mip levels or layers, so a count left at 0 becomes 1.
        image.mipLevels = std::max(1u, info->mipCount);
        image.arrayLayers = std::max(1u, info->arraySize);
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        // A fixed set, not taken from info->usageFlags. A new use of these images, such as copying
        // into them, needs its bit added here.
        image.usage =
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImage handle = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        bool made = vkCreateImage(rt.device, &image, nullptr, &handle) == VK_SUCCESS;
        if (made) {
            VkMemoryRequirements req;
            vkGetImageMemoryRequirements(rt.device, handle, &req);
            const int type = imageMemoryType(rt.physicalDevice, req.memoryTypeBits);
            VkMemoryAllocateInfo alloc{};
            alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
            alloc.allocationSize = req.size;
            alloc.memoryTypeIndex = std::uint32_t(type);
            // The checks run left to right: a type of -1 stops before the allocation, so its cast
            // to unsigned above is never used, and binding is tried only with memory in hand.
            made = type >= 0 && vkAllocateMemory(rt.device, &alloc, nullptr, &memory) == VK_SUCCESS &&
                   vkBindImageMemory(rt.device, handle, memory, 0) == VK_SUCCESS;
        }
        // The image in progress is not in the chain yet, so it is released on its own here, while
        // the finished ones go through destroySwapchainImages. If the second image fails, the
        // first is freed too and no record or handle is left behind.
        if (!made) {
            if (handle != VK_NULL_HANDLE) vkDestroyImage(rt.device, handle, nullptr);
            if (memory != VK_NULL_HANDLE) vkFreeMemory(rt.device, memory, nullptr);
            destroySwapchainImages(rt.device, chain);
            return XR_ERROR_RUNTIME_FAILURE;
        }
        chain.images.push_back(handle);
        chain.memories.push_back(memory);
    }
    rt.swapchains.push_back(std::move(chain));
    *swapchain = listHandle<XrSwapchain>(rt.swapchains.size());
    return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerateSwapchainImages(XrSwapchain swapchain, std::uint32_t capacity, std::uint32_t* count,
                                             XrSwapchainImageBaseHeader* images)
{
    VirtualSwapchain* chain = resolve(runtime().swapchains, swapchain);
    if (!chain) return XR_ERROR_HANDLE_INVALID;
    *count = std::uint32_t(chain->images.size());
    if (images && capacity >= *count) {
        // The caller must pass an array of XrSwapchainImageVulkanKHR behind the base pointer. Just
        // the image field is filled in; the images still belong to the swapchain.
        auto* vulkan = reinterpret_cast<XrSwapchainImageVulkanKHR*>(images);
        for (std::size_t i = 0; i < chain->images.size(); ++i) vulkan[i].image = chain->images[i];
    }
    return XR_SUCCESS;
}

XrResult XRAPI_CALL acquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo*,
                                          std::uint32_t* index)
{
    VirtualSwapchain* chain = resolve(runtime().swapchains, swapchain);
    if (!chain || chain->images.empty()) return XR_ERROR_HANDLE_INVALID;
    *index = chain->nextIndex;
    // Goes round the two images: 0, 1, 0, 1. Nothing records whether an image is still acquired,
    // so waiting and releasing have no work to do and return at once.
    chain->nextIndex = (chain->nextIndex + 1) % std::uint32_t(chain->images.size());
    return XR_SUCCESS;
}

XrResult XRAPI_CALL waitSwapchainImage(XrSwapchain, const XrSwapchainImageWaitInfo*) { return XR_SUCCESS; }
XrResult XRAPI_CALL releaseSwapchainImage(XrSwapchain, const XrSwapchainImageReleaseInfo*) { return XR_SUCCESS; }

XrResult XRAPI_CALL destroySwapchain(XrSwapchain swapchain)
{
    VirtualRuntime& rt = runtime();
    VirtualSwapchain* chain = resolve(rt.swapchains, swapchain);
    // The alive flag keeps a second destroy from reaching Vulkan. The record itself stays, so the
    // handles of later swapchains keep their positions.
    if (chain && chain->alive && rt.device != VK_NULL_HANDLE) destroySwapchainImages(rt.device, *chain);
    return XR_SUCCESS;
}

// An OpenXR function that the virtual mode is to answer needs its line here; the Vulkan ones are
// fetched through xrGetInstanceProcAddr instead.
Calls makeVirtualCalls()
{
    Calls c;
    c.xrEnumerateInstanceExtensionProperties = enumerateInstanceExtensionProperties;
    c.xrCreateInstance = createInstance;
    c.xrDestroyInstance = destroyInstance;
    c.xrGetInstanceProperties = getInstanceProperties;
    c.xrGetInstanceProcAddr = getInstanceProcAddr;
    c.xrGetSystem = getSystem;
    c.xrEnumerateViewConfigurationViews = enumerateViewConfigurationViews;
    c.xrEnumerateSwapchainFormats = enumerateSwapchainFormats;
    c.xrCreateSession = createSession;
    c.xrBeginSession = beginSession;
    c.xrEndSession = endSession;
    c.xrRequestExitSession = requestExitSession;
    c.xrDestroySession = destroySession;
    c.xrPollEvent = pollEvent;
    c.xrCreateReferenceSpace = createReferenceSpace;
    c.xrCreateActionSpace = createActionSpace;
    c.xrDestroySpace = destroySpace;
    c.xrLocateSpace = locateSpace;
    c.xrLocateViews = locateViews;
    c.xrCreateActionSet = createActionSet;
    c.xrDestroyActionSet = destroyActionSet;
    c.xrCreateAction = createAction;
    c.xrSuggestInteractionProfileBindings = suggestBindings;
    c.xrAttachSessionActionSets = attachActionSets;
    c.xrStringToPath = stringToPath;
    c.xrPathToString = pathToString;
    c.xrGetCurrentInteractionProfile = getCurrentInteractionProfile;
    c.xrSyncActions = syncActions;
    c.xrGetActionStateBoolean = actionStateBoolean;
    c.xrGetActionStateFloat = actionStateFloat;
    c.xrGetActionStateVector2f = actionStateVector2f;
    c.xrApplyHapticFeedback = applyHaptic;
    c.xrWaitFrame = waitFrame;
    c.xrBeginFrame = beginFrame;
    c.xrEndFrame = endFrame;
    c.xrCreateSwapchain = createSwapchain;
    c.xrEnumerateSwapchainImages = enumerateSwapchainImages;
    c.xrAcquireSwapchainImage = acquireSwapchainImage;
    c.xrWaitSwapchainImage = waitSwapchainImage;
    c.xrReleaseSwapchainImage = releaseSwapchainImage;
    c.xrDestroySwapchain = destroySwapchain;
    return c;
}

}  // namespace

bool virtualModeOn() { return runtime().virtualOn.load(); }

const Calls& virtualCalls()
{
    // Filled once, on the first call, and unchanged afterwards, so the reference can be kept
    // across sessions.
    static const Calls calls = makeVirtualCalls();
    return calls;
}

// The order matters both ways. Turning on, the tables are cleared and the shared block is set
// before the flag goes up, so code that sees the flag also finds the block. Turning off, the flag
// drops first. The block is borrowed and must outlive the virtual mode.
void setVirtual(bool on, VrShared* shared)
{
    VirtualRuntime& rt = runtime();
    if (on) {
        resetVirtualRuntime();
        rt.shared = shared;
        rt.virtualOn.exchange(true);
    } else {
        rt.virtualOn.exchange(false);
        rt.shared = nullptr;
        resetVirtualRuntime();
    }
}

bool isVirtual() { return runtime().virtualOn.load(); }

// An empty list brings the defaults back. The choice survives resetVirtualRuntime, so it can be
// made before setVirtual turns the mode on.
void setVirtualSwapchainFormats(const std::vector<std::int64_t>& formats) { runtime().offeredFormats = formats; }

// Forgets the records without calling Vulkan. Images still alive must be released beforehand with
// destroyVirtualSwapchainImages, which needs the device handle cleared here. Old handles are void
// afterwards, since numbering starts again at the first position.
void resetVirtualRuntime()
{
    VirtualRuntime& rt = runtime();
    rt.instance = VK_NULL_HANDLE;
    rt.physicalDevice = VK_NULL_HANDLE;
    rt.device = VK_NULL_HANDLE;
    {
        std::lock_guard lock(rt.eventMutex);
        rt.pendingStates.clear();
        rt.sessionExists = rt.sessionRunning = rt.exitRequested = false;
    }
    rt.swapchains.clear();
    rt.actions.clear();
    rt.spaces.clear();
    rt.paths.clear();
    rt.lastFrameTime = 0;
}

// The same text gets the same number until a reset, so paths can be compared as plain numbers.
// Numbers are index + 1, because 0 is XR_NULL_PATH. The search is linear, which suits a short
// list.
XrPath internPath(const std::string& path)
{
    auto& paths = runtime().paths;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (paths[i] == path) return XrPath(i + 1);
    paths.push_back(path);
    return XrPath(paths.size());
}

int handOfPath(XrPath path)
{
    const std::string& text = pathText(path);
    if (text == "/user/hand/left") return 0;
    if (text == "/user/hand/right") return 1;
    return -1;
}

void virtualHeadPose(XrQuaternionf& orientation, XrVector3f& position)
{
    const VrShared* s = runtime().shared;
    // Without a shared block the head looks straight along -Z from a standing height of 1.7 m.
    if (!s) {
        orientation = {0, 0, 0, 1};
        position = {0, 1.7f, 0};
        return;
    }
    orientation = yawPitch(s->virtualHeadYaw.load(), s->virtualHeadPitch.load());
    position = {s->virtualHeadPos[0].load(), s->virtualHeadPos[1].load(), s->virtualHeadPos[2].load()};
}

void virtualHandPose(int hand, XrQuaternionf& orientation, XrVector3f& position)
{
    XrQuaternionf head;
    XrVector3f headPos;
    virtualHeadPose(head, headPos);
    // The offset is in the head's frame: 18 cm to the side, 25 cm down, 40 cm ahead, so the hands
    // swing along when the head turns or tilts. From the default head at (0, 1.7, 0) the right
    // hand is at (0.18, 1.45, -0.4).
    position = add(headPos, rotate(head, {hand == 1 ? 0.18f : -0.18f, -0.25f, -0.4f}));
    orientation = head;
    const VrShared* s = runtime().shared;
    // The aim is applied within the head's frame, so aim angles of 0 point where the head looks.
    // Only the right hand can be aimed; the left keeps the head's orientation.
    if (hand == 1 && s) orientation = multiply(head, yawPitch(s->virtualAimYaw.load(), s->virtualAimPitch.load()));
}

VkDevice virtualDevice() { return runtime().device; }

// Destroyed swapchains have empty lists and add nothing, so two live ones give 4 and a full
// clean-up gives 0.
std::size_t virtualLiveImages()
{
    std::size_t n = 0;
    for (const VirtualSwapchain& chain : runtime().swapchains) n += chain.images.size();
    return n;
}

// For swapchains the application has not destroyed itself. Call it while the Vulkan device still
// exists and before resetVirtualRuntime, which drops both the device handle and the list walked
// here.
void destroyVirtualSwapchainImages()
{
    VirtualRuntime& rt = runtime();
    if (rt.device == VK_NULL_HANDLE) return;
    for (VirtualSwapchain& chain : rt.swapchains)
        if (chain.alive) destroySwapchainImages(rt.device, chain);
}

}  // namespace zelt::xrLayer
