#pragma once
// The controller actions: the codes a button can be bound to (on tap and on hold), the per-frame dispatch of
// the buttons, and the tool step that performs every action of the session.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace zelt {

struct VrSession;

inline constexpr int kVrActionCount = 21;
inline constexpr double kHoldDelay = 0.5;

struct VrDispatchState {
    std::array<bool, 12> buttonHeld{}, buttonFired{};
    std::array<double, 12> buttonPressedAt{};
    bool rightBHeld = false;
    int colourIndex = 0;
    bool guideThisFrame = false;  // a guide gesture was under way this frame
    std::uint64_t lastPlanToggle = 0;
    bool planTogglesSeen = false;
};

// The toast name of an action code ("None" above 20, empty for 0).
const char* vrActionName(int code);

// Runs one action for a hand (0 left, 1 right).
void vrToolStep(VrSession& session, int code, int hand);
// The frame's button dispatch: bound taps and holds, the right B button, the right trigger's release.
void dispatchButtons(VrSession& session);

// The nearest line record to p (cloud-local) strictly within the radius; -1 none. Caller holds the state mutex.
std::int32_t nearestLineRecord(const VrSession& session, const glm::vec3& p, float radius);
// The normal of a plane fitted to selected points, turned to +z (or +y, or +x when it lies level).
glm::vec3 orientPlaneNormal(glm::vec3 n);

}  // namespace zelt
