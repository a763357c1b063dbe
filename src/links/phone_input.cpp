/*
 * Turns the differences between successive phone states into changes of yaw, pitch, orbit centre
 * and distance. applyPhoneCamera first settles the baselines and the time step, then applies
 * touch, tilt and Look in that order, each working on what the one before left in the camera.
 * PhonePassState carries the baselines and the Look anchor from frame to frame, and endPhonePass
 * clears their validity when the states stop.
 */
#include "links/phone_input.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelt::links {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDeadZone = kPi / 60;       // 3 degrees
constexpr float kFullRate = 3 * kPi / 20;   // 27 degrees beyond the dead zone
constexpr float kMinDistance = 0.05f, kMaxDistance = 5000.0f;

float clampPitch(float p) { return std::clamp(p, -kPi / 2, kPi / 2); }
float clampDistance(float d) { return std::clamp(d, kMinDistance, kMaxDistance); }
}  // namespace

float phoneDeadZone(float a)
{
    if (std::fabs(a) <= kDeadZone) return 0;
    // At 30 degrees the result is (30 - 3) / 27 = 1, and the cap of 2 is reached at 57. Starting
    // from the zone's edge avoids a jump there.
    return std::copysign(std::min((std::fabs(a) - kDeadZone) / kFullRate, 2.0f), a);
}

void phoneCameraAxes(float yaw, float pitch, glm::vec3& right, glm::vec3& up, glm::vec3& back)
{
    const float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
    // Y is up: yaw 0 and pitch 0 give the plain X, Y and Z axes. right does not depend on pitch,
    // so the axes stay defined looking straight up or down.
    right = {cy, 0, -sy};
    up = {-sp * sy, cp, -sp * cy};
    back = {cp * sy, sp, cp * cy};
}

void endPhonePass(PhonePassState& pass)
{
    pass.lookActive = false;
    pass.baselinesValid = false;
    pass.lastApply = -1;
}

PhoneCameraMove applyPhoneCamera(PhonePassState& pass, const PhoneState& s, std::uint64_t session, double now,
                                 const PhoneInputTuning& tuning, bool cameraAllowed, CameraSettings& cam)
{
    PhoneCameraMove move;
    if (!pass.sessionKnown || pass.session != session || !pass.baselinesValid) {
        pass.dragX = s.dragX, pass.dragY = s.dragY, pass.panX = s.panX, pass.panY = s.panY, pass.zoom = s.zoom;
        pass.baselinesValid = true;
        pass.sessionKnown = true;
        pass.session = session;
    }
    // The first frame of a pass has no step, and a stall of 0.5 s counts as 0.1, so tilt cannot
    // make a large leap.
    move.dt = pass.lastApply < 0 ? 0.0 : std::clamp(now - pass.lastApply, 0.0, 0.1);
    pass.lastApply = now;
    const float dDragX = s.dragX - pass.dragX, dDragY = s.dragY - pass.dragY;
    const float dPanX = s.panX - pass.panX, dPanY = s.panY - pass.panY, dZoom = s.zoom - pass.zoom;
    // Advanced before the cameraAllowed test, so a drag made while the camera is barred is not
    // replayed later.
    pass.dragX = s.dragX, pass.dragY = s.dragY, pass.panX = s.panX, pass.panY = s.panY, pass.zoom = s.zoom;

    if (!cameraAllowed) {
        pass.lookActive = false;
        return move;
    }
    const float dt = static_cast<float>(move.dt);
    glm::vec3 right, up, back;
    if (dDragX != 0 || dDragY != 0) {
        const float k = tuning.touchSpeed * kPi;
        cam.yaw -= k * dDragX;
        cam.pitch = clampPitch(cam.pitch + k * dDragY);
        move.changed = move.stampInteraction = true;
    }
    if (dPanX != 0 || dPanY != 0) {
        phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
        // Scaled by the orbit distance, so a pan covers a like share of the picture near or far.
        cam.orbitCentre += (up * dPanY - right * dPanX) * (cam.orbitDistance * 1.5f * tuning.touchSpeed);
        move.changed = true;
    }
    if (dZoom != 0) {
        // The exponential makes pinches multiply: a dZoom of 0.693 halves the distance, and -0.693
        // doubles it back.
        cam.orbitDistance = clampDistance(cam.orbitDistance / std::exp(dZoom));
        move.changed = true;
    }
    if ((s.flags & (TiltTurn | TiltMove)) && dt > 0) {
        const float a = phoneDeadZone(s.tiltForward), b = phoneDeadZone(s.tiltSide), c = phoneDeadZone(s.tiltTwist);
        // TiltTurn wins when both flags are set; the twist below zooms in either mode.
        if (s.flags & TiltTurn) {
            cam.yaw -= b * kPi / 2 * tuning.tiltSpeed * dt;
            cam.pitch = clampPitch(cam.pitch - a * kPi / 3 * tuning.tiltSpeed * dt);
            if (a != 0 || b != 0) move.changed = move.stampInteraction = true;
        } else if (a != 0 || b != 0) {
            phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
            cam.orbitCentre += (up * a + right * b) * (cam.orbitDistance * 0.8f * tuning.tiltSpeed * dt);
            move.changed = true;
        }
        if (c != 0) {
            cam.orbitDistance = clampDistance(cam.orbitDistance * std::exp(-c * 1.2f * tuning.tiltSpeed * dt));
            move.changed = true;
        }
    }
    if (s.flags & Look) {
        if (!pass.lookActive) {
            phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
            pass.lookActive = true;
            pass.yaw0 = cam.yaw, pass.pitch0 = cam.pitch;
            pass.heading0 = s.heading, pass.pitch0Phone = s.pitch;
            // The eye is fixed once, when Look begins. Later frames compute from this anchor, so
            // errors do not add up and Look overrides the frame's drag, pan and tilt; a zoom still
            // changes the distance while the eye stays put.
            pass.eye0 = cam.orbitCentre + back * cam.orbitDistance;
        }
        cam.yaw = pass.yaw0 - (s.heading - pass.heading0);
        cam.pitch = clampPitch(pass.pitch0 - (s.pitch - pass.pitch0Phone));
        phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
        cam.orbitCentre = pass.eye0 - back * cam.orbitDistance;
        move.changed = true;
    } else {
        pass.lookActive = false;
    }
    return move;
}

}  // namespace zelt::links
