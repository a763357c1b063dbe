#pragma once
// The state of one VR session on its thread, from set-up to teardown; the desktop sees only VrShared.
#include "render/gpu_allocator.h"
#include "render/push_constants.h"
#include "vr/openxr_headers.h"
#include "vr/point_grid.h"
#include "vr/session_log.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

class VrShared;

// The ten actions of the session's one action set, in the order they are made.
struct VrActions {
    XrAction thumbstick = XR_NULL_HANDLE, handpose = XR_NULL_HANDLE, trigger = XR_NULL_HANDLE,
             grip = XR_NULL_HANDLE, thumbclick = XR_NULL_HANDLE, menu = XR_NULL_HANDLE, facea = XR_NULL_HANDLE,
             faceb = XR_NULL_HANDLE, haptic = XR_NULL_HANDLE, aimpose = XR_NULL_HANDLE;
};

struct VrSession {
    VrShared* shared = nullptr;
    bool simulated = false;

    // --- OpenXR instance, headset and the Vulkan device made through the runtime ---
    SessionLog log;
    bool hasHpControllerExt = false, hasTouchPlusExt = false;
    XrInstance xrInstance = XR_NULL_HANDLE;
    XrSystemId systemId = XR_NULL_SYSTEM_ID;
    std::uint32_t vkApiVersion = 0;
    VkInstance vkInstance = VK_NULL_HANDLE;
    VkPhysicalDevice vkPhysicalDevice = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    bool wideLinesSupported = false;
    float maxLineWidth = 1.0f;
    std::uint32_t sampleCount = 1;
    VkDevice vkDevice = VK_NULL_HANDLE;
    VkQueue vkQueue = VK_NULL_HANDLE;
    gpu::Allocator vmaAllocator;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    PushRing pushRing;
    bool pushConstantsSet = false;

    // --- session, spaces, actions ---
    XrSession xrSession = XR_NULL_HANDLE;
    XrSpace localSpace = XR_NULL_HANDLE;
    XrActionSet actionSet = XR_NULL_HANDLE;
    std::array<XrPath, 2> handPaths{XR_NULL_PATH, XR_NULL_PATH};
    VrActions actions;
    std::array<XrSpace, 2> gripSpaces{XR_NULL_HANDLE, XR_NULL_HANDLE}, aimSpaces{XR_NULL_HANDLE, XR_NULL_HANDLE};
    std::vector<XrViewConfigurationView> viewConfigViews;
    std::uint32_t viewCount = 0;
    std::int64_t swapchainFormat = 0;
    bool srgbOutput = false;
    std::int32_t controllerKind = 0;

    // --- the frame loop ---
    bool keepRunning = true, xrSessionRunning = false, stopHandled = false;
    std::string stopReason;
    std::chrono::steady_clock::time_point exitRequestedAt{};
    bool exitRequested = false;
    std::int32_t frameCounter = 0;
    bool displayPeriodLogged = false, profilesReported = false;
    std::int64_t lastPredictedTime = 0;
    float dt = 0, frameScale = 1.0f, framePointSize = 1.0f, stickDeadzone = 0;
    XrActionStateVector2f leftStick = xrRecord<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F),
                          rightStick = xrRecord<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
    glm::vec2 leftStickXY{0}, rightStickXY{0};
    std::chrono::steady_clock::time_point frameStart{};
    double frameTime = 0, prevFrameTime = -1, firstFrameTime = -1;
    double untrackedSec = 0, lostSince = -1, estimateUntil = -1;
    bool trackingLost = false;
    std::uint32_t dropouts = 0;
    double recordMs = 0, gpuMs = 0;
    std::vector<XrView> views;
    XrViewStateFlags viewStateFlags = 0;
    XrTime predictedDisplayTime = 0;

    // --- taken from the cloud before any OpenXR call ---
    glm::vec3 cloudCentre{0};
    float cloudDiagonal = 1.0f;
    glm::mat4 cloudToWorld{1};  // z-up cloud about its centre into the headset's y-up space
    float baseScale = 1.0f, sessionScaleMin = 0.1f, sessionScaleMax = 100.0f, firstScale = 10.0f;
    glm::mat4 navTransform{1};
    VrPointGrid pointGrid;
    // The clock and the headset's one-line message.
    double now = 0;
    std::string hudToast;
    double hudToastUntil = 0;

    // --- poses, pointer and locomotion ---
    glm::vec3 headPos{0}, headForward{0, 0, -1}, headUp{0, 1, 0}, headForwardFlat{0, 0, -1},
        headRightFlat{1, 0, 0};
    glm::quat headOrient{1, 0, 0, 0};
    std::array<glm::mat4, 2> handPose{glm::mat4(1), glm::mat4(1)};
    std::array<bool, 2> handValid{false, false};
    std::array<std::vector<glm::vec3>, 2> posHistory;
    std::array<std::vector<glm::quat>, 2> rotHistory;
    float pointerReach = 0;
    glm::mat4 pointerPose{1}, stageFromCloud{1}, wristHud{1};
    std::array<glm::vec3, 2> tipWorld{glm::vec3(0), glm::vec3(0)};
    float stickHoldTime = 0;
    bool grabActive = false;
    glm::vec3 grabMid{0}, grabDir{1, 0, 0};
    float grabDist = 1e-4f;
    bool leftClickPrev = false, grabDuringClick = false;
    int wristButtonHover = -1;
    bool guidePanelCloseHover = false, guidePanelOpen = false;
    bool recenterPending = false;
    std::uint64_t lastRecenterCount = 0;
    float prevScale = 1.0f;
    float mirrorPrevYaw = 0, mirrorPrevPitch = 0;
    bool handMenuOpen = false, radialOpen = false;
};

// The first values from the cloud, the point grid, and the scale bounds published to the desktop.
void takeInitialValuesFromCloud(VrSession& session, const LoadedOctree& cloud, float initialSize, float pointSize,
                                VrShared& shared);

}  // namespace zelt
