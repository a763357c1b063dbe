#pragma once
// The session's work plane (taken from the desktop's 2D view, dropped when the view resets it) with the pointer's
// foot on it, and the two-trigger guide gesture that adds a construction guide spanning the cloud's box.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <utility>

namespace zelt {

struct VrSession;

struct VrWorkPlaneState {
    bool workPlaneActive = false;
    glm::vec3 workPlaneOrigin{0}, workPlaneNormal{0, 0, 1};  // cloud-local; the normal is unit
    std::uint64_t workPlaneVersion = 0;
    std::uint64_t lastViewPlaneGeneration = 0;
    // The version last found in the desktop's shared plane fields (published there, or taken from them), and
    // those fields as they were then: values that differ are the desktop's own, newer than the session's.
    std::uint64_t sharedVersion = 0;
    std::array<float, 3> sharedOrigin{0, 0, 0}, sharedNormal{0, 0, 1};
    bool sharedOn = false, sharedKnown = false;
    glm::vec3 planeFoot{0};
    bool planeFootValid = false;
    bool guideMode = false, guideLeftLocked = false, guideRightLocked = false;
    glm::vec3 guideLeftEnd{0}, guideRightEnd{0};
};

// The line through a and b cut to the box; a and b themselves when they are closer than 1e-6, when the line
// misses the box or runs parallel to a pair of faces outside them.
std::pair<glm::vec3, glm::vec3> clipLineToBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& boxMin,
                                              const glm::vec3& boxMax);

// Just before the first frame: a work plane the desktop has on (however it was set: from a selection, a match,
// the automatic plane, an opened project) becomes the session's, and the desktop's earlier sets and resets are
// taken as seen.
void takeWorkPlaneAtStart(VrSession& session);
// A plane the 2D view offered since the last look is taken; a reset of the view's plane drops the session's.
void takeWorkPlaneFromView(VrSession& session);
// Publishes a plane the session changed itself (a plane from points, a refinement, switched off) into the desktop's
// shared plane fields, unless the desktop wrote newer ones there since the session last looked.
void publishWorkPlane(VrSession& session);
// The right tip (before snapping) dropped onto the work plane.
void updatePlaneFoot(VrSession& session);
// The guide gesture for this frame, from the triggers and the tips the previous frame left.
void runGuideGesture(VrSession& session, bool leftTrigger, bool rightTrigger);

}  // namespace zelt
