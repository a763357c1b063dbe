// The simulated headset answered call by call: its handles and path table, the session-state events it posts,
// the enumerations, action states by name and hand, frame pacing, swapchains on a lavapipe device, and its
// head, eye and hand poses against numpy.
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "render/gpu_allocator.h"
#include "vr/xr_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zelt {
namespace {

using xrLayer::handOfPath;
using xrLayer::internPath;
using xrLayer::kSession;
using xrLayer::setVirtual;
using xrLayer::virtualHandPose;
using xrLayer::virtualHeadPose;

// OpenXR handles are pointer types here, so they go through uintptr_t to be compared with plain
// integers. XrPath and XrSystemId are integers already and are compared without it.
template <class Handle> std::uint64_t number(Handle h) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(h)); }

// Each test gets a fresh fixture, so shared starts at its defaults and the layer is switched on
// anew. Switching on after off restarts the path and action numbering, which is why tests can
// expect 1 or 0x51d0001 first. TearDown passes null so that the layer is not left pointing at a
// shared that is about to be destroyed.
struct VirtualRuntimeTest : ::testing::Test {
    VrShared shared;
    void SetUp() override { setVirtual(true, &shared); }
    void TearDown() override { setVirtual(false, nullptr); }
    // Builds the handle from the layer's own constant, so tests can call session functions without
    // xrCreateSession and the READY event it queues.
    XrSession session() { return reinterpret_cast<XrSession>(std::uintptr_t(kSession)); }
    // The name is copied into the fixed array of XrActionCreateInfo, so it must fit there with its
    // terminating zero. EXPECT_EQ is used because ASSERT_EQ cannot return from a function that
    // yields a value.
    XrAction action(const char* name)
    {
        auto info = xrRecord<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
        std::strcpy(info.actionName, name);
        XrAction a = XR_NULL_HANDLE;
        EXPECT_EQ(xrLayer::xrCreateAction(nullptr, &info, &a), XR_SUCCESS);
        return a;
    }
    // Takes one event off the queue, so calling it twice reads two states. An empty queue gives
    // UNKNOWN. The buffer is read as a session-state event without looking at its type, which
    // holds only while the layer posts no other kind.
    XrSessionState nextState()
    {
        auto event = xrRecord<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
        if (xrLayer::xrPollEvent(nullptr, &event) != XR_SUCCESS) return XR_SESSION_STATE_UNKNOWN;
        return reinterpret_cast<XrEventDataSessionStateChanged&>(event).state;
    }
};

TEST_F(VirtualRuntimeTest, HandlesAndPathsAreNumbersOfItsOwn)
{
    XrInstance instance = XR_NULL_HANDLE;
    EXPECT_EQ(xrLayer::xrCreateInstance(nullptr, &instance), XR_SUCCESS);
    EXPECT_EQ(number(instance), 0x51d1001u);
    XrSystemId system = 0;
    EXPECT_EQ(xrLayer::xrGetSystem(instance, nullptr, &system), XR_SUCCESS);
    EXPECT_EQ(system, 0x51d1002u);
    // Actions are numbered upwards in the order they are created, whatever their names.
    EXPECT_EQ(number(action("trigger")), 0x51d0001u);
    EXPECT_EQ(number(action("grip")), 0x51d0002u);

    // The repeat of the left path comes after the right one on purpose: a table that appended
    // without searching would answer 3 for it instead of 1.
    XrPath left = 0, again = 0, right = 0, other = 0;
    xrLayer::xrStringToPath(instance, "/user/hand/left", &left);
    xrLayer::xrStringToPath(instance, "/user/hand/right", &right);
    xrLayer::xrStringToPath(instance, "/user/hand/left", &again);
    xrLayer::xrStringToPath(instance, "/user/head", &other);
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(again, left);
    EXPECT_EQ(right, 2u);
    EXPECT_EQ(handOfPath(left), 0);
    EXPECT_EQ(handOfPath(right), 1);
    EXPECT_EQ(handOfPath(other), -1);
    // 99 was never handed out. It gives the same -1 as a known path that belongs to no hand, so
    // callers cannot tell the two apart.
    EXPECT_EQ(handOfPath(99), -1);

    char text[32] = "untouched";
    std::uint32_t length = 0;
    // "/user/hand/left" has 15 characters, so 16 bytes are needed and a capacity of 4 is too
    // small. The call still succeeds and reports the length, which lets a caller ask for the size
    // first and then for the text.
    EXPECT_EQ(xrLayer::xrPathToString(instance, left, 4, &length, text), XR_SUCCESS);
    EXPECT_EQ(length, 16u) << "the length counts the terminating zero";
    EXPECT_STREQ(text, "untouched") << "a buffer too small is left alone";
    xrLayer::xrPathToString(instance, left, sizeof text, &length, text);
    EXPECT_STREQ(text, "/user/hand/left");
    // No path has the number 77. The answer is an empty string, whose length of 1 is the
    // terminating zero alone.
    xrLayer::xrPathToString(instance, 77, sizeof text, &length, text);
    EXPECT_EQ(length, 1u);
    EXPECT_STREQ(text, "");

    auto props = xrRecord<XrInstanceProperties>(XR_TYPE_INSTANCE_PROPERTIES);
    xrLayer::xrGetInstanceProperties(instance, &props);
    EXPECT_STREQ(props.runtimeName, "ZELTA virtual VR (no headset)");
    EXPECT_EQ(props.runtimeVersion, XR_MAKE_VERSION(1, 0, 0));
    PFN_xrVoidFunction fn = nullptr;
    EXPECT_EQ(xrLayer::xrGetInstanceProcAddr(instance, "xrCreateVulkanDeviceKHR", &fn), XR_SUCCESS);
    EXPECT_NE(fn, nullptr);
    // fn still holds the pointer from the query above, so the null check after this call proves
    // that a refused name clears the output.
    EXPECT_EQ(xrLayer::xrGetInstanceProcAddr(instance, "xrGetVulkanGraphicsRequirementsKHR", &fn),
              XR_ERROR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(fn, nullptr);

    // The right path was number 2 before. Being the first one interned after the restart it now
    // becomes 1, so numbers kept from before a restart must not be used again.
    setVirtual(false, nullptr);
    setVirtual(true, &shared);
    xrLayer::xrStringToPath(instance, "/user/hand/right", &right);
    EXPECT_EQ(right, 1u) << "switching off and on forgets the paths";
    EXPECT_EQ(number(action("menu")), 0x51d0001u) << "and the actions";
}

TEST_F(VirtualRuntimeTest, PostsReadyStoppingOnceAndExitingThenNothing)
{
    XrSession s = XR_NULL_HANDLE;
    EXPECT_EQ(nextState(), XR_SESSION_STATE_UNKNOWN) << "nothing before a session exists";
    ASSERT_EQ(xrLayer::xrCreateSession(nullptr, nullptr, &s), XR_SUCCESS);
    EXPECT_EQ(number(s), 0x51d1003u);
    // READY is already waiting before xrBeginSession is called: creating the session is what
    // queues it, and an application waits for it before beginning.
    EXPECT_EQ(nextState(), XR_SESSION_STATE_READY);
    xrLayer::xrBeginSession(s, nullptr);
    xrLayer::xrRequestExitSession(s);
    xrLayer::xrRequestExitSession(s);
    EXPECT_EQ(nextState(), XR_SESSION_STATE_STOPPING);
    // Polled directly, not through nextState(), because that turns every result other than success
    // into UNKNOWN and would hide which code came back.
    auto event = xrRecord<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
    EXPECT_EQ(xrLayer::xrPollEvent(nullptr, &event), XR_EVENT_UNAVAILABLE) << "the second request queued nothing";
    // The queue was just seen empty, so EXITING can only come from ending the session, not from
    // the exit requests.
    xrLayer::xrEndSession(s);
    EXPECT_EQ(nextState(), XR_SESSION_STATE_EXITING);
    EXPECT_EQ(xrLayer::xrPollEvent(nullptr, &event), XR_EVENT_UNAVAILABLE);
}

TEST_F(VirtualRuntimeTest, EnumerationsReportTheirCountAndWriteOnlyWhenThereIsRoom)
{
    std::uint32_t count = 0;
    XrExtensionProperties ext[1] = {xrRecord<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES)};
    xrLayer::xrEnumerateInstanceExtensionProperties(nullptr, 1, &count, ext);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(ext[0].extensionName, "XR_KHR_vulkan_enable2");

    // Zeroed so that a width of 0 after the first call shows that nothing was written, while count
    // still reports the two views needed.
    XrViewConfigurationView views[2] = {};
    const XrViewConfigurationType stereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    xrLayer::xrEnumerateViewConfigurationViews(nullptr, 0, stereo, 1, &count, views);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(views[0].recommendedImageRectWidth, 0u) << "a capacity of 1 writes nothing";
    xrLayer::xrEnumerateViewConfigurationViews(nullptr, 0, stereo, 2, &count, views);
    EXPECT_EQ(views[1].recommendedImageRectWidth, 1024u);
    EXPECT_EQ(views[1].recommendedImageRectHeight, 1024u);
    EXPECT_EQ(views[1].maxImageRectWidth, 8192u);
    EXPECT_EQ(views[1].maxSwapchainSampleCount, 8u);
    // The size is read at each enumeration, so a change shows without a restart. 10 is below the
    // floor and comes back as 64, while 700 is passed through unchanged.
    shared.virtualViewWidth.store(10);
    shared.virtualViewHeight.store(700);
    xrLayer::xrEnumerateViewConfigurationViews(nullptr, 0, stereo, 2, &count, views);
    EXPECT_EQ(views[0].recommendedImageRectWidth, 64u) << "raised to 64";
    EXPECT_EQ(views[0].recommendedImageRectHeight, 700u);

    std::int64_t formats[3] = {};
    xrLayer::xrEnumerateSwapchainFormats(session(), 2, &count, formats);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(formats[0], 0);
    // The order is compared as well as the values, because OpenXR lists swapchain formats by the
    // runtime's preference and an application may take the first one it supports.
    xrLayer::xrEnumerateSwapchainFormats(session(), 3, &count, formats);
    EXPECT_EQ(std::vector<std::int64_t>(formats, formats + 3), (std::vector<std::int64_t>{43, 50, 37}));
}

TEST_F(VirtualRuntimeTest, ActionStatesFollowTheDriveFieldsByNameAndHand)
{
    XrPath left = internPath("/user/hand/left"), right = internPath("/user/hand/right");
    const XrAction trigger = action("trigger"), grip = action("grip"), menu = action("menu"), facea = action("facea"),
                   faceb = action("faceb"), click = action("thumbclick"), other = action("squeezeforce"),
                   fly = action("flystick");
    // Set after the actions were created: states are looked up when asked for, not captured at
    // creation. The two triggers differ so that a swapped hand shows, and the face buttons and
    // stick click are set on one hand only so that the other must read as released.
    shared.virtualTriggerLeft.store(0.25f);
    shared.virtualTriggerRight.store(0.75f);
    shared.virtualGripRight.store(0.5f);
    shared.virtualMenu.store(1);
    shared.virtualFaceARight.store(1);
    shared.virtualFaceBLeft.store(1);
    shared.virtualStickClickLeft.store(1);
    shared.virtualLeftStick[0].store(-0.5f);
    shared.virtualRightStick[1].store(0.9f);
    // Starts from a fresh record on each call, so no value can carry over from an earlier query.
    // The isActive check also covers names without a drive field, such as squeezeforce, which must
    // be active and read 0.
    const auto value = [&](XrAction a, XrPath hand) {
        auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
        info.action = a;
        info.subactionPath = hand;
        auto state = xrRecord<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
        xrLayer::xrGetActionStateFloat(session(), &info, &state);
        EXPECT_TRUE(state.isActive);
        return state.currentState;
    };
    const auto pressed = [&](XrAction a, XrPath hand) {
        auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
        info.action = a;
        info.subactionPath = hand;
        auto state = xrRecord<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
        xrLayer::xrGetActionStateBoolean(session(), &info, &state);
        return bool(state.currentState);
    };
    // Returns both axes as a pair so that one comparison also catches swapped axes: left drives
    // only x and right only y, and the undriven axis must stay 0.
    const auto stick = [&](XrAction a, XrPath hand) {
        auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
        info.action = a;
        info.subactionPath = hand;
        auto state = xrRecord<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
        xrLayer::xrGetActionStateVector2f(session(), &info, &state);
        return std::pair(state.currentState.x, state.currentState.y);
    };
    EXPECT_FLOAT_EQ(value(trigger, left), 0.25f);
    EXPECT_FLOAT_EQ(value(trigger, right), 0.75f);
    EXPECT_FLOAT_EQ(value(trigger, XR_NULL_PATH), 0.25f) << "no subaction path reads the left hand";
    EXPECT_FLOAT_EQ(value(grip, right), 0.5f);
    EXPECT_FLOAT_EQ(value(other, right), 0.0f);
    EXPECT_TRUE(pressed(menu, left));
    EXPECT_TRUE(pressed(menu, right)) << "menu is either hand";
    EXPECT_TRUE(pressed(facea, right));
    EXPECT_FALSE(pressed(facea, left));
    EXPECT_TRUE(pressed(faceb, left));
    EXPECT_TRUE(pressed(click, left));
    EXPECT_FALSE(pressed(click, right));
    EXPECT_FALSE(pressed(other, left));
    EXPECT_EQ(stick(fly, left), std::pair(-0.5f, 0.0f)) << "any name answers the stick";
    EXPECT_EQ(stick(fly, right), std::pair(0.0f, 0.9f));
    auto info = xrRecord<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    // Only eight actions were created, so this number belongs to none. The left trigger is raised
    // to 1 below, so that an unknown action falling back to it would read 1 instead of 0.
    info.action = reinterpret_cast<XrAction>(std::uintptr_t(0x51d0099));
    auto state = xrRecord<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    shared.virtualTriggerLeft.store(1);
    xrLayer::xrGetActionStateFloat(session(), &info, &state);
    EXPECT_TRUE(state.isActive);
    EXPECT_EQ(state.currentState, 0) << "an unknown action keeps the default state";
}

TEST_F(VirtualRuntimeTest, FramePacingFollowsTheRefreshRate)
{
    auto frame = xrRecord<XrFrameState>(XR_TYPE_FRAME_STATE);
    // A rate of 0 falls back to 90 Hz: 1000000000 / 90 is 11111111 ns after truncation. It must
    // not be divided by as it stands.
    shared.virtualRefreshHz.store(0);
    xrLayer::xrWaitFrame(session(), nullptr, &frame);
    xrLayer::xrWaitFrame(session(), nullptr, &frame);
    EXPECT_EQ(frame.predictedDisplayPeriod, 11111111);
    EXPECT_TRUE(frame.shouldRender);
    shared.virtualRefreshHz.store(50);
    // Taken after the 90 Hz frames, as the base for the 50 Hz ones, whose period is 1000000000 /
    // 50 = 20000000 ns. Only a lower bound is checked below, so a wait that overruns on a busy
    // machine still passes.
    const XrTime first = frame.predictedDisplayTime;
    xrLayer::xrWaitFrame(session(), nullptr, &frame);
    xrLayer::xrWaitFrame(session(), nullptr, &frame);
    EXPECT_EQ(frame.predictedDisplayPeriod, 20000000);
    EXPECT_GE(frame.predictedDisplayTime - first, 20000000) << "the second paced frame waited a period";
}

TEST_F(VirtualRuntimeTest, SpacesOfAHandLocateAtThatControllerAndOthersAtTheIdentity)
{
    const XrPath left = internPath("/user/hand/left"), right = internPath("/user/hand/right");
    // The subaction path is the one thing that differs between these spaces, so it alone decides
    // whether a space follows a controller.
    const auto space = [&](XrPath hand) {
        auto info = xrRecord<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
        info.subactionPath = hand;
        XrSpace s = XR_NULL_HANDLE;
        xrLayer::xrCreateActionSpace(session(), &info, &s);
        return s;
    };
    const XrSpace grip = space(right), aim = space(right), head = space(internPath("/user/head"));
    XrSpace local = XR_NULL_HANDLE;
    xrLayer::xrCreateReferenceSpace(session(), nullptr, &local);
    (void)left;
    // Turning the head moves the hands with it, so the spaces that must stay at the identity are
    // told apart from ones that wrongly follow the head.
    shared.virtualHeadYaw.store(30);
    auto a = xrRecord<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION), b = a, c = a, d = a;
    xrLayer::xrLocateSpace(grip, local, 0, &a);
    xrLayer::xrLocateSpace(aim, local, 0, &b);
    xrLayer::xrLocateSpace(head, local, 0, &c);
    xrLayer::xrLocateSpace(local, local, 0, &d);
    // 15 is all four location bits: orientation and position, each both valid and tracked.
    EXPECT_EQ(a.locationFlags, 15u);
    // A byte comparison is possible because the pose is seven floats with no padding; both spaces
    // must give bit-identical results.
    EXPECT_EQ(std::memcmp(&a.pose, &b.pose, sizeof a.pose), 0) << "grip and aim of one hand share the pose";
    for (const XrSpaceLocation* l : {&c, &d}) {
        // For a unit quaternion, w = 1 already means no rotation, so x, y and z need no check of
        // their own.
        EXPECT_EQ(l->pose.orientation.w, 1);
        EXPECT_EQ(l->pose.position.y, 0);
    }
    // Destroying a number that was never handed out succeeds. Swapchains differ: acquiring from or
    // enumerating an unknown one is an invalid handle.
    EXPECT_EQ(xrLayer::xrDestroySpace(reinterpret_cast<XrSpace>(std::uintptr_t(0x51d0999))), XR_SUCCESS);
}

TEST_F(VirtualRuntimeTest, SwapchainsAreTwoImagesOnTheSessionsDeviceAcquiredInTurn)
{
    XrSwapchain chain = XR_NULL_HANDLE;
    auto info = xrRecord<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
    info.format = VK_FORMAT_R8G8B8A8_SRGB;
    info.width = 64;
    info.height = 32;
    info.sampleCount = 4;
    // The same info is used again once a device exists and then succeeds, so the missing device is
    // the only reason for this failure.
    EXPECT_EQ(xrLayer::xrCreateSwapchain(session(), &info, &chain), XR_ERROR_RUNTIME_FAILURE) << "no device yet";

    // Extension functions are fetched by name and must be cast back to their exact type before the
    // call, since PFN_xrVoidFunction carries no signature.
    PFN_xrVoidFunction fns[3] = {};
    xrLayer::xrGetInstanceProcAddr(nullptr, "xrCreateVulkanInstanceKHR", &fns[0]);
    xrLayer::xrGetInstanceProcAddr(nullptr, "xrGetVulkanGraphicsDevice2KHR", &fns[1]);
    xrLayer::xrGetInstanceProcAddr(nullptr, "xrCreateVulkanDeviceKHR", &fns[2]);
    auto app = gpu::vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.apiVersion = VK_API_VERSION_1_1;
    auto vkInfo = gpu::vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    vkInfo.pApplicationInfo = &app;
    auto instanceInfo = xrRecord<XrVulkanInstanceCreateInfoKHR>(XR_TYPE_VULKAN_INSTANCE_CREATE_INFO_KHR);
    instanceInfo.vulkanCreateInfo = &vkInfo;
    VkInstance instance = VK_NULL_HANDLE;
    // Two results come back: the XrResult says whether the layer handled the call, and vk what
    // Vulkan itself answered. Starting vk as an error keeps a result that was never written from
    // passing as success. A machine without Vulkan therefore skips the test here, and does not
    // fail it.
    VkResult vk = VK_ERROR_UNKNOWN;
    ASSERT_EQ(reinterpret_cast<PFN_xrCreateVulkanInstanceKHR>(fns[0])(nullptr, &instanceInfo, &instance, &vk),
              XR_SUCCESS);
    if (vk != VK_SUCCESS) GTEST_SKIP() << "no Vulkan here (VkResult=" << int(vk) << ")";
    auto deviceGet = xrRecord<XrVulkanGraphicsDeviceGetInfoKHR>(XR_TYPE_VULKAN_GRAPHICS_DEVICE_GET_INFO_KHR);
    deviceGet.vulkanInstance = instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    ASSERT_EQ(reinterpret_cast<PFN_xrGetVulkanGraphicsDevice2KHR>(fns[1])(nullptr, &deviceGet, &physical), XR_SUCCESS);
    const float priority = 1;
    auto queue = gpu::vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    auto deviceInfo = gpu::vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    auto deviceCreate = xrRecord<XrVulkanDeviceCreateInfoKHR>(XR_TYPE_VULKAN_DEVICE_CREATE_INFO_KHR);
    deviceCreate.vulkanPhysicalDevice = physical;
    deviceCreate.vulkanCreateInfo = &deviceInfo;
    VkDevice device = VK_NULL_HANDLE;
    ASSERT_EQ(reinterpret_cast<PFN_xrCreateVulkanDeviceKHR>(fns[2])(nullptr, &deviceCreate, &device, &vk), XR_SUCCESS);
    ASSERT_EQ(vk, VK_SUCCESS);
    // The layer remembers the device it created. Swapchain images are made on it, which is why
    // this step has to come before xrCreateSwapchain.
    EXPECT_EQ(xrLayer::virtualDevice(), device);

    ASSERT_EQ(xrLayer::xrCreateSwapchain(session(), &info, &chain), XR_SUCCESS);
    // This is the first swapchain number, so the refused attempt above used none up.
    EXPECT_EQ(number(chain), 0x51d0001u);
    std::uint32_t count = 0;
    XrSwapchainImageVulkanKHR images[2] = {xrRecord<XrSwapchainImageVulkanKHR>(XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR),
                                           xrRecord<XrSwapchainImageVulkanKHR>(XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR)};
    // OpenXR takes image arrays through a base header pointer. The elements must really be of the
    // Vulkan type, with the type field set, as the layer writes a VkImage into each.
    auto* base = reinterpret_cast<XrSwapchainImageBaseHeader*>(images);
    EXPECT_EQ(xrLayer::xrEnumerateSwapchainImages(chain, 1, &count, base), XR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(images[0].image, VK_NULL_HANDLE) << "a capacity of 1 writes nothing";
    xrLayer::xrEnumerateSwapchainImages(chain, 2, &count, base);
    EXPECT_NE(images[0].image, VK_NULL_HANDLE);
    EXPECT_NE(images[1].image, images[0].image);
    std::vector<std::uint32_t> order;
    for (int i = 0; i < 4; ++i) {
        // 9 is no valid index, so an acquire that left it unwritten would show up in the order.
        // Four acquires over two images prove that the index wraps round.
        std::uint32_t index = 9;
        xrLayer::xrAcquireSwapchainImage(chain, nullptr, &index);
        order.push_back(index);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 0, 1}));
    const XrSwapchain unknown = reinterpret_cast<XrSwapchain>(std::uintptr_t(0x51d0005));
    std::uint32_t index = 0;
    EXPECT_EQ(xrLayer::xrAcquireSwapchainImage(unknown, nullptr, &index), XR_ERROR_HANDLE_INVALID);
    // The handle is checked even for a capacity of 0 with no array, which for a known swapchain
    // would be a plain question for the count.
    EXPECT_EQ(xrLayer::xrEnumerateSwapchainImages(unknown, 0, &count, nullptr), XR_ERROR_HANDLE_INVALID);
    // One swapchain of two images: neither the refused creation nor the calls with an unknown
    // handle added any.
    EXPECT_EQ(xrLayer::virtualLiveImages(), 2u);
    EXPECT_EQ(xrLayer::xrDestroySwapchain(chain), XR_SUCCESS);
    EXPECT_EQ(xrLayer::virtualLiveImages(), 0u);
    EXPECT_EQ(xrLayer::xrDestroySwapchain(chain), XR_SUCCESS) << "a second destroy is harmless";

    // A swapchain a failed set-up leaves behind is destroyed with the session's device.
    ASSERT_EQ(xrLayer::xrCreateSwapchain(session(), &info, &chain), XR_SUCCESS);
    // Vulkan requires a device's images to be gone before the device is destroyed, and the device
    // before its instance. The three calls must stay in this order, and before TearDown switches
    // the layer off.
    xrLayer::destroyVirtualSwapchainImages();
    EXPECT_EQ(xrLayer::virtualLiveImages(), 0u);
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
}

// numpy's answer, for the pose drive values given: head quaternion and position, both eyes, both hands.
std::vector<double> numpyPoses(const std::string& args)
{
    // Works the poses out separately from the layer, with quaternions as x, y, z, w. It prints 23
    // numbers: head quaternion 4, position 3, two eyes 6, two hands 6 and the right hand's
    // quaternion 4. The test collects its values in this same order, so a change here needs the
    // same change there.
    const std::string script = R"(
import sys, numpy as np
hy, hp, ay, ap, x, y, z = map(float, sys.argv[1:8])
def q(axis, deg):
    h = np.deg2rad(deg) / 2
    return np.concatenate([np.sin(h) * np.array(axis, float), [np.cos(h)]])
def mul(a, b):
    av, aw, bv, bw = a[:3], a[3], b[:3], b[3]
    return np.concatenate([aw * bv + bw * av + np.cross(av, bv), [aw * bw - av.dot(bv)]])
def rot(qq, v):
    return mul(mul(qq, np.concatenate([v, [0]])), qq * np.array([-1, -1, -1, 1]))[:3]
head = mul(q([0, 1, 0], hy), q([1, 0, 0], hp))
pos = np.array([x, y, z])
out = list(head) + list(pos)
for e in (-0.032, 0.032): out += list(pos + rot(head, np.array([e, 0, 0])))
for side in (-0.18, 0.18): out += list(pos + rot(head, np.array([side, -0.25, -0.4])))
out += list(mul(head, mul(q([0, 1, 0], ay), q([1, 0, 0], ap))))
print(' '.join('%.9f' % v for v in out))
)";
    test::TempDir dir;
    const std::string path = (dir.path() / "poses.py").string();
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        // The file has to be closed before python opens it, or the buffered text might not be
        // there yet.
        std::fclose(f);
    }
    std::vector<double> values;
    // Error output is dropped, so a missing python or numpy simply yields no numbers and an empty
    // vector, which the caller takes as a reason to skip.
    if (FILE* p = popen(("/usr/bin/python3 " + path + " " + args + " 2>/dev/null").c_str(), "r")) {
        double v;
        while (std::fscanf(p, "%lf", &v) == 1) values.push_back(v);
        pclose(p);
    }
    return values;
}

TEST_F(VirtualRuntimeTest, HeadEyesAndHandsMatchNumpysQuaternions)
{
    // In the second case a yaw of 90 turns +x to -z and -z to -x, so the right hand's offset
    // (0.18, -0.25, -0.4) from (1, 2, 3) lands at (0.6, 1.75, 2.82). In the last, components are
    // compared with their sign: 700 degrees has a half angle of 350, while reducing it to 340
    // would give 170 and the negated quaternion.
    const struct {
        float headYaw, headPitch, aimYaw, aimPitch, x, y, z;
    } cases[] = {{0, 0, 0, -20, 0, 1.7f, 0},
                 {90, 0, 0, 0, 1, 2, 3},
                 {-135, 40, 25, -60, -2, 1.1f, 0.5f},
                 {700, -89, -90, 90, 0, 0, 0}};
    for (const auto& c : cases) {
        char args[160];
        // %g keeps six significant digits, so new cases should need no more. 1.7f differs from the
        // printed 1.7 by about 5e-8, well inside the 1e-6 tolerance.
        std::snprintf(args, sizeof args, "%g %g %g %g %g %g %g", c.headYaw, c.headPitch, c.aimYaw, c.aimPitch, c.x, c.y,
                      c.z);
        const std::vector<double> want = numpyPoses(args);
        if (want.size() != 23) GTEST_SKIP() << "python3 with numpy is needed for this check";
        shared.virtualHeadYaw.store(c.headYaw);
        shared.virtualHeadPitch.store(c.headPitch);
        shared.virtualAimYaw.store(c.aimYaw);
        shared.virtualAimPitch.store(c.aimPitch);
        shared.virtualHeadPos[0].store(c.x);
        shared.virtualHeadPos[1].store(c.y);
        shared.virtualHeadPos[2].store(c.z);
        std::vector<double> got;
        XrQuaternionf o;
        XrVector3f p;
        virtualHeadPose(o, p);
        got.insert(got.end(), {o.x, o.y, o.z, o.w, p.x, p.y, p.z});
        XrView views[2] = {xrRecord<XrView>(XR_TYPE_VIEW), xrRecord<XrView>(XR_TYPE_VIEW)};
        auto state = xrRecord<XrViewState>(XR_TYPE_VIEW_STATE);
        std::uint32_t count = 0;
        xrLayer::xrLocateViews(session(), nullptr, &state, 2, &count, views);
        for (const XrView& v : views) got.insert(got.end(), {v.pose.position.x, v.pose.position.y, v.pose.position.z});
        // o is overwritten by each call. The left hand's orientation is not compared; after the
        // second call o holds the right hand's, the one the aim angles turn.
        virtualHandPose(0, o, p);
        got.insert(got.end(), {p.x, p.y, p.z});
        virtualHandPose(1, o, p);
        got.insert(got.end(), {p.x, p.y, p.z});
        got.insert(got.end(), {o.x, o.y, o.z, o.w});
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << args << " value " << i;
        // 0.7853982 is 45 degrees in radians, so each eye sees 90 degrees across. OpenXR counts
        // angles to the left as negative.
        EXPECT_NEAR(views[0].fov.angleLeft, -0.7853982f, 1e-7);
        EXPECT_NEAR(views[0].fov.angleUp, 0.7853982f, 1e-7);
        EXPECT_EQ(state.viewStateFlags, 15u);
    }
}

TEST(VirtualRuntimeDefaults, WithoutSharedStateTheHeadStandsAt17AndHandsFollowIt)
{
    // No fixture here, as it would supply a shared state. With null the layer has to use its
    // built-in values for the head, the hands and the refresh rate.
    setVirtual(true, nullptr);
    XrQuaternionf o;
    XrVector3f p;
    virtualHeadPose(o, p);
    EXPECT_EQ(p.y, 1.7f);
    virtualHandPose(1, o, p);
    // The head stands at (0, 1.7, 0) unturned, so the hand is simply its offset (0.18, -0.25,
    // -0.4) added on: 1.7 - 0.25 = 1.45 for y.
    EXPECT_FLOAT_EQ(p.x, 0.18f);
    EXPECT_FLOAT_EQ(p.y, 1.45f);
    EXPECT_FLOAT_EQ(p.z, -0.4f);
    EXPECT_EQ(o.w, 1) << "no aim drive: the right hand keeps the head's orientation";
    auto frame = xrRecord<XrFrameState>(XR_TYPE_FRAME_STATE);
    xrLayer::xrWaitFrame(nullptr, nullptr, &frame);
    // Without shared state the rate is 72 Hz, a period of 13888888 ns. This is a different default
    // from the 90 Hz used when a shared state holds a rate of 0.
    EXPECT_EQ(frame.predictedDisplayPeriod, 1000000000 / 72);
    // There is no TearDown to do this, and the layer's state outlives the test, so it would
    // otherwise stay on for whatever runs next.
    setVirtual(false, nullptr);
}

}  // namespace
}  // namespace zelt
