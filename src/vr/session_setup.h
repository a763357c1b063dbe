#pragma once
// Bringing a VR session up through the OpenXR call layer, and taking it down again from any point.
#include "vr/session_record.h"

#include <string>
#include <vector>

namespace zelt {

// OpenXR instance and headset, then the Vulkan instance, device, allocator and command pool the runtime makes.
bool bringUpOpenXrAndVulkan(VrSession& session, std::string& error);
// The OpenXR session, local space, actions and bindings, pose spaces, views and the swapchain format.
bool createSessionObjects(VrSession& session, std::string& error);
// Which controllers the runtime bound to each hand; sets the controller kind and rewrites the log file.
void reportInteractionProfiles(VrSession& session);
// Destroys whatever the session made, in teardown order; safe at any stage and more than once.
void releaseSession(VrSession& session);

// The session's sample count: the request clamped to 1..8, then 8, 4, 2 or 1, the first the device allows.
std::uint32_t chooseSampleCount(int requested, VkSampleCountFlags allowed);
// The first of R8G8B8A8_SRGB, B8G8R8A8_SRGB, R8G8B8A8_UNORM, B8G8R8A8_UNORM the runtime offers; 0 when none.
std::int64_t chooseSwapchainFormat(const std::vector<std::int64_t>& offered);
// The offered formats as decimal numbers between blanks, or "none".
std::string formatList(const std::vector<std::int64_t>& offered);
// 3 Touch, 1 Windows Mixed Reality motion controller, 2 any other bound profile, 0 none.
std::int32_t controllerKindOfProfile(const std::string& profile);

// One row of the interaction-profile table and the bindings suggested for it.
struct InteractionProfileRow {
    const char* path;
    bool squeezeValue, faceButtons, rightMenu, aimPose;
};
std::vector<std::pair<std::string, std::string>> profileBindings(const InteractionProfileRow& row);

}  // namespace zelt
