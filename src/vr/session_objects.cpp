// The OpenXR session on the session's Vulkan device, its local space, the one action set with its ten actions,
// the bindings suggested for four controller families, the pose spaces, the views and the swapchain format; and
// the report of which controllers the runtime bound.
#include "scene/vr_shared.h"
#include "vr/session_setup.h"
#include "vr/xr_layer.h"
#include "vr/xr_result_name.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace zelt {
namespace {

// Stores the sentence and returns false, so a failing step can report and leave in one statement.
bool fail(std::string& error, const std::string& sentence)
{
    error = sentence;
    return false;
}

std::string xrFailure(const char* call, XrResult r) { return std::string(call) + " (" + xrResultName(r) + ")"; }

XrPath pathOf(VrSession& s, const char* text)
{
    // Starts as the null path, so a refused string does not leave an undefined value behind.
    XrPath path = XR_NULL_PATH;
    xrLayer::xrStringToPath(s.xrInstance, text, &path);
    return path;
}

// Creates one action that serves both hands, told apart by subaction path. handPaths must
// therefore be filled before the first call.
XrResult createXrAction(VrSession& s, XrActionType type, const char* name, XrAction* action)
{
    auto info = xrRecord<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    // The same text serves as identifier and as display name. OpenXR accepts only lower-case
    // letters, digits, dash, underscore and dot in the identifier, so a new name must keep to
    // those.
    std::strncpy(info.actionName, name, XR_MAX_ACTION_NAME_SIZE - 1);
    std::strncpy(info.localizedActionName, name, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
    info.actionType = type;
    info.countSubactionPaths = 2;
    info.subactionPaths = s.handPaths.data();
    return xrLayer::xrCreateAction(s.actionSet, &info, action);
}

// The flags must match what the profile really has: OpenXR refuses a whole suggestion when one of
// its paths does not belong to the profile.
constexpr InteractionProfileRow kProfiles[] = {
    {"/interaction_profiles/microsoft/motion_controller", false, false, true, false},
    {"/interaction_profiles/hp/mixed_reality_controller", true, true, true, false},
    {"/interaction_profiles/oculus/touch_controller", true, true, false, true},
    {"/interaction_profiles/meta/touch_controller_plus", true, true, false, true},
};

// Ties the names used by profileBindings to the created handles. A name missing from this table
// yields a null handle, so a new action has to be added here as well as in createSessionObjects.
XrAction actionNamed(const VrActions& a, const std::string& name)
{
    const std::pair<const char*, XrAction> all[] = {
        {"thumbstick", a.thumbstick}, {"handpose", a.handpose}, {"trigger", a.trigger}, {"grip", a.grip},
        {"thumbclick", a.thumbclick}, {"menu", a.menu},         {"facea", a.facea},     {"faceb", a.faceb},
        {"haptic", a.haptic},         {"aimpose", a.aimpose}};
    for (const auto& [n, action] : all)
        if (name == n) return action;
    return XR_NULL_HANDLE;
}

// Turns one row into handles and paths and hands them to the runtime. A refusal is logged and the
// session goes on, since the other profiles may still be accepted.
void suggestXrBindings(VrSession& s, const InteractionProfileRow& row)
{
    const auto bindings = profileBindings(row);
    std::vector<XrActionSuggestedBinding> list;
    for (const auto& [action, path] : bindings)
        list.push_back({actionNamed(s.actions, action), pathOf(s, path.c_str())});
    auto suggested = xrRecord<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
    suggested.interactionProfile = pathOf(s, row.path);
    suggested.countSuggestedBindings = std::uint32_t(list.size());
    suggested.suggestedBindings = list.data();
    const XrResult r = xrLayer::xrSuggestInteractionProfileBindings(s.xrInstance, &suggested);
    s.log.line(std::string("Bindings suggested for ") + row.path + " (" + std::to_string(list.size()) +
               "): " + (r == XR_SUCCESS ? std::string("ok") : "REFUSED " + xrResultName(r)));
}

XrResult createPoseSpace(VrSession& s, XrAction action, int hand, XrSpace* space)
{
    auto info = xrRecord<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
    info.action = action;
    info.subactionPath = s.handPaths[std::size_t(hand)];
    // An identity rotation needs w = 1; OpenXR rejects a pose whose quaternion is all zeros.
    info.poseInActionSpace.orientation.w = 1;
    return xrLayer::xrCreateActionSpace(s.xrSession, &info, space);
}

}  // namespace

// Builds the action and path pairs as plain text, without touching the runtime. A row with all
// flags off gives 13 pairs, one with all flags on 13 + 1 + 4 + 2 = 20.
std::vector<std::pair<std::string, std::string>> profileBindings(const InteractionProfileRow& row)
{
    std::vector<std::pair<std::string, std::string>> b;
    const auto both = [&b](const char* action, const std::string& tail) {
        b.emplace_back(action, "/user/hand/left/" + tail);
        b.emplace_back(action, "/user/hand/right/" + tail);
    };
    both("thumbstick", "input/thumbstick");
    both("handpose", "input/grip/pose");
    both("trigger", "input/trigger/value");
    both("thumbclick", "input/thumbstick/click");
    b.emplace_back("menu", "/user/hand/left/input/menu/click");
    if (row.rightMenu) b.emplace_back("menu", "/user/hand/right/input/menu/click");
    both("haptic", "output/haptic");
    // The grip action is a float. Where the controller has only a squeeze click, OpenXR delivers
    // the boolean as 0.0 or 1.0, so readers of the action need no second case.
    both("grip", row.squeezeValue ? "input/squeeze/value" : "input/squeeze/click");
    if (row.faceButtons) {
        // X and A share one action, as do Y and B; the hand's subaction path tells which button
        // was pressed.
        b.emplace_back("facea", "/user/hand/left/input/x/click");
        b.emplace_back("faceb", "/user/hand/left/input/y/click");
        b.emplace_back("facea", "/user/hand/right/input/a/click");
        b.emplace_back("faceb", "/user/hand/right/input/b/click");
    }
    if (row.aimPose) both("aimpose", "input/aim/pose");
    return b;
}

std::int64_t chooseSwapchainFormat(const std::vector<std::int64_t>& offered)
{
    // The outer loop walks this program's preferences, so they win over the runtime's order, and
    // sRGB wins over UNORM. Offered 37 (RGBA UNORM) and then 50 (BGRA sRGB), the result is 50.
    for (std::int64_t preferred :
         {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM})
        for (std::int64_t f : offered)
            if (f == preferred) return f;
    // Zero is VK_FORMAT_UNDEFINED; the caller takes it as no usable format.
    return 0;
}

std::string formatList(const std::vector<std::int64_t>& offered)
{
    if (offered.empty()) return "none";
    std::string text;
    for (std::int64_t f : offered) text += (text.empty() ? "" : " ") + std::to_string(f);
    return text;
}

// Maps a profile path to 1 for the Microsoft motion controller, 3 for the Touch family, 2 for
// another bound profile and 0 for an empty name. The "/touch" test covers both Touch rows of the
// table, and the HP row ends up as 2.
std::int32_t controllerKindOfProfile(const std::string& name)
{
    if (name.find("/touch") != std::string::npos) return 3;
    if (name.find("microsoft/motion_controller") != std::string::npos) return 1;
    return name.empty() ? 0 : 2;
}

// Creates the objects in the order they depend on each other and stops at the first failure with a
// sentence in `error`. A handle enters the session once its call has succeeded; what was made
// before a failure stays there and is not destroyed here.
bool createSessionObjects(VrSession& s, std::string& error)
{
    auto binding = xrRecord<XrGraphicsBindingVulkanKHR>(XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR);
    binding.instance = s.vkInstance;
    binding.physicalDevice = s.vkPhysicalDevice;
    binding.device = s.vkDevice;
    binding.queueFamilyIndex = s.queueFamily;
    binding.queueIndex = 0;
    auto sessionInfo = xrRecord<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
    // The Vulkan binding travels in the next chain, so it has to stay alive until xrCreateSession
    // returns.
    sessionInfo.next = &binding;
    sessionInfo.systemId = s.systemId;
    XrSession session = XR_NULL_HANDLE;
    if (XrResult r = xrLayer::xrCreateSession(s.xrInstance, &sessionInfo, &session); r != XR_SUCCESS)
        return fail(error, xrFailure("xrCreateSession", r));
    s.xrSession = session;

    auto spaceInfo = xrRecord<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    spaceInfo.poseInReferenceSpace.orientation.w = 1;
    XrSpace local = XR_NULL_HANDLE;
    if (XrResult r = xrLayer::xrCreateReferenceSpace(s.xrSession, &spaceInfo, &local); r != XR_SUCCESS)
        return fail(error, xrFailure("xrCreateReferenceSpace", r));
    s.localSpace = local;

    auto setInfo = xrRecord<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    std::strncpy(setInfo.actionSetName, "nav", XR_MAX_ACTION_SET_NAME_SIZE - 1);
    std::strncpy(setInfo.localizedActionSetName, "Navigation", XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE - 1);
    XrActionSet set = XR_NULL_HANDLE;
    if (XrResult r = xrLayer::xrCreateActionSet(s.xrInstance, &setInfo, &set); r != XR_SUCCESS)
        return fail(error, xrFailure("xrCreateActionSet", r));
    s.actionSet = set;

    // Must come before the actions and the pose spaces, which both read these paths.
    s.handPaths = {pathOf(s, "/user/hand/left"), pathOf(s, "/user/hand/right")};
    VrActions& a = s.actions;
    const struct {
        XrActionType type;
        const char* name;
        XrAction* out;
    } actions[] = {{XR_ACTION_TYPE_VECTOR2F_INPUT, "thumbstick", &a.thumbstick},
                   {XR_ACTION_TYPE_POSE_INPUT, "handpose", &a.handpose},
                   {XR_ACTION_TYPE_FLOAT_INPUT, "trigger", &a.trigger},
                   {XR_ACTION_TYPE_FLOAT_INPUT, "grip", &a.grip},
                   {XR_ACTION_TYPE_BOOLEAN_INPUT, "thumbclick", &a.thumbclick},
                   {XR_ACTION_TYPE_BOOLEAN_INPUT, "menu", &a.menu},
                   {XR_ACTION_TYPE_BOOLEAN_INPUT, "facea", &a.facea},
                   {XR_ACTION_TYPE_BOOLEAN_INPUT, "faceb", &a.faceb},
                   {XR_ACTION_TYPE_VIBRATION_OUTPUT, "haptic", &a.haptic},
                   {XR_ACTION_TYPE_POSE_INPUT, "aimpose", &a.aimpose}};
    for (const auto& one : actions)
        if (createXrAction(s, one.type, one.name, one.out) != XR_SUCCESS) return fail(error, "xrCreateAction failed");

    // Suggestions have to be made before the action set is attached; OpenXR refuses them
    // afterwards.
    for (const InteractionProfileRow& row : kProfiles) {
        // The HP and Touch Plus profiles are suggested only when their extension flag is set,
        // because a runtime without the extension does not know those paths. The other rows need
        // no flag.
        const bool enabled = (std::strstr(row.path, "/hp/") ? s.hasHpControllerExt : true) &&
                             (std::strstr(row.path, "touch_controller_plus") ? s.hasTouchPlusExt : true);
        if (enabled) suggestXrBindings(s, row);
    }

    // A session accepts one attach, and the set can gain no actions after it, so all ten must
    // exist by now.
    auto attach = xrRecord<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    attach.countActionSets = 1;
    attach.actionSets = &s.actionSet;
    if (XrResult r = xrLayer::xrAttachSessionActionSets(s.xrSession, &attach); r != XR_SUCCESS)
        return fail(error, xrFailure("xrAttachSessionActionSets", r));
    for (int hand = 0; hand < 2; ++hand) {
        XrSpace space = XR_NULL_HANDLE;
        if (XrResult r = createPoseSpace(s, a.handpose, hand, &space); r != XR_SUCCESS)
            return fail(error, xrFailure("xrCreateActionSpace", r));
        s.gripSpaces[std::size_t(hand)] = space;
    }
    // Aim spaces are created for both hands even if the bound profile has no aim binding; such a
    // space then simply yields no valid pose.
    for (int hand = 0; hand < 2; ++hand) {
        XrSpace space = XR_NULL_HANDLE;
        if (XrResult r = createPoseSpace(s, a.aimpose, hand, &space); r != XR_SUCCESS)
            return fail(error, xrFailure("xrCreateActionSpace (aim)", r));
        s.aimSpaces[std::size_t(hand)] = space;
    }

    const XrViewConfigurationType stereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    // The usual OpenXR pair of calls: the first asks for the count, the second fills the array.
    std::uint32_t viewCount = 0;
    if (XrResult r =
            xrLayer::xrEnumerateViewConfigurationViews(s.xrInstance, s.systemId, stereo, 0, &viewCount, nullptr);
        r != XR_SUCCESS)
        return fail(error, xrFailure("xrEnumerateViewConfigurationViews(count)", r));
    // Every element needs its structure type set before the runtime fills it, hence the prepared
    // record as filler.
    s.viewConfigViews.assign(viewCount, xrRecord<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW));
    if (XrResult r = xrLayer::xrEnumerateViewConfigurationViews(s.xrInstance, s.systemId, stereo, viewCount, &viewCount,
                                                                s.viewConfigViews.data());
        r != XR_SUCCESS)
        return fail(error, xrFailure("xrEnumerateViewConfigurationViews", r));
    // The second call may report fewer views than the first, so the array follows its count.
    s.viewConfigViews.resize(viewCount);
    s.viewCount = viewCount;

    std::uint32_t formatCount = 0;
    if (XrResult r = xrLayer::xrEnumerateSwapchainFormats(s.xrSession, 0, &formatCount, nullptr); r != XR_SUCCESS)
        return fail(error, xrFailure("swapchain formats(count)", r));
    std::vector<std::int64_t> formats(formatCount);
    // An empty offer skips the second call and ends in the failure below, where the list reads
    // "none".
    if (formatCount) {
        if (XrResult r = xrLayer::xrEnumerateSwapchainFormats(s.xrSession, formatCount, &formatCount, formats.data());
            r != XR_SUCCESS)
            return fail(error, xrFailure("swapchain formats", r));
        formats.resize(formatCount);
    }
    s.swapchainFormat = chooseSwapchainFormat(formats);
    // Logged before the check, so the log shows the offer also when no format suits.
    s.log.line("Swapchain formats offered (VkFormat): " + formatList(formats) + "; chosen " +
               std::to_string(s.swapchainFormat));
    if (s.swapchainFormat == 0)
        return fail(error, "the runtime offers no 8-bit RGBA swapchain format ZELTA can draw to (offered: " +
                               formatList(formats) + ")");
    s.srgbOutput = s.swapchainFormat == VK_FORMAT_R8G8B8A8_SRGB || s.swapchainFormat == VK_FORMAT_B8G8R8A8_SRGB;
    std::printf("swapchain format=%d (sRGB=%d), offscreen=%s\n", int(s.swapchainFormat), s.srgbOutput ? 1 : 0,
                s.srgbOutput ? "SRGB" : "UNORM");
    return true;
}

// Asks the runtime which profile each hand is bound to, then publishes names and kind to the
// shared state and rewrites the log file.
void reportInteractionProfiles(VrSession& s)
{
    std::int32_t kind = 0;
    for (int hand = 0; hand < 2; ++hand) {
        auto state = xrRecord<XrInteractionProfileState>(XR_TYPE_INTERACTION_PROFILE_STATE);
        if (xrLayer::xrGetCurrentInteractionProfile(s.xrSession, s.handPaths[std::size_t(hand)], &state) != XR_SUCCESS)
            continue;
        std::string name;
        if (state.interactionProfile != XR_NULL_PATH) {
            // 256 bytes is OpenXR's longest path with its terminator, so the name fits.
            char text[256] = {};
            std::uint32_t length = 0;
            if (xrLayer::xrPathToString(s.xrInstance, state.interactionProfile, sizeof text, &length, text) ==
                XR_SUCCESS)
                name = text;
        }
        s.log.line(std::string(hand == 0 ? "Left" : "Right") +
                   " controller: " + (name.empty() ? std::string("no interaction profile bound") : name));
        const std::int32_t handKind = controllerKindOfProfile(name);
        // The right hand decides when both are bound: left 3 and right 1 give 1. With the right
        // unbound, the left's 3 stands.
        if (handKind != 0 && (kind == 0 || hand == 1)) kind = handKind;
        // Held for one hand's name at a time and released at the end of each pass.
        std::lock_guard lock(s.shared->vrInfoMutex);
        s.shared->vrHandProfiles[std::size_t(hand)] = name;
    }
    s.controllerKind = kind;
    // Stored even when it is 0, so a kind from an earlier report does not outlive its controllers.
    s.shared->vrControllerKind.store(kind);
    s.profilesReported = true;
    s.log.write(s.shared->vrLogPath);
}

}  // namespace zelt
