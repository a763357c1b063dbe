#pragma once
// Once per rendered frame: the head and controller poses, the pointer, locomotion (fly, turn, the hand menu's
// point size and zoom, the mirror window's navigation, the two-hand grab, recentring, scale about the head),
// the wrist HUD's hit test, and the poses published for the desktop.
#include "vr/session_record.h"

#include <glm/glm.hpp>

namespace zelt {

// (0, 0) when the stick's length is below the dead zone, else the raw values.
glm::vec2 applyStickDeadzone(float deadzone, float x, float y);

// The whole step, after the views were located with a valid orientation and position.
void updatePosesAndLocomotion(VrSession& session, std::uint32_t locatedViews);

// The pieces, in frame order (each reads the session's head vectors, sticks and dt).
void setHead(VrSession& session, const XrView* views, std::uint32_t count);
// Hand menu open: point size and scale from the sticks; else fly and turn.
void locomote(VrSession& session, const VrShared& shared);
void navigateFromMirror(VrSession& session, const VrShared& shared);
// Levels the cloud's up about the head when asked (the desktop's counter or the session's own request).
bool recenterIfAsked(VrSession& session, const VrShared& shared);
// Keeps the point under the head in place when the scale changed since the previous frame.
void scaleAboutHead(VrSession& session);
// One hand's orientation after the pointer tilt and, when on, the smoothing window.
void smoothHand(VrSession& session, int hand, glm::vec3& position, glm::quat& orientation, const VrShared& shared);
// Two-hand grab from the stick clicks (leftHeld, rightHeld: held and the hand valid); the cloud toggle on a
// left click released without a grab.
void twoHandGrab(VrSession& session, bool leftHeld, bool rightHeld, VrShared& shared);
glm::mat4 wristHudPlacement(const glm::mat4& leftHand, const VrShared& shared, int controllerKind);
// The wrist HUD button at a point of the HUD's own plane; -1 none (a later match wins).
int wristButtonAt(float x, float y);
// The ray from `origin` along `direction` against the plane of `frame` (origin its translation, normal its
// +Z): true with the hit in the frame's own coordinates.
bool rayOnPanel(const glm::mat4& frame, const glm::vec3& origin, const glm::vec3& direction, glm::vec2& local);
// The move multiplier of a stick held this long: min(1 + hold x max(accel, 0), 8).
float moveMultiplier(float holdSeconds, float accel);
// One vibration on the haptic action of a hand (0 left, 1 right).
void vrHapticPulse(VrSession& session, int hand, float amplitude, float seconds);
// The toast line shown in the headset until now + seconds.
void showToast(VrSession& session, const std::string& text, double seconds);

}  // namespace zelt
