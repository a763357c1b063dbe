#pragma once
// The phone's state turned into camera moves of the main 3D view, once per frame on the UI thread: the screen
// as a touchpad (orbit, pan, pinch zoom), tilt turning or moving the camera, and Look turning it about its eye.
// The values the phone sends are cumulative; the pass keeps their previous values, so a new phone or a new
// session never makes the camera jump.
#include "links/phone_protocol.h"
#include "render/view_camera.h"

#include <cstdint>

namespace zelt::links {

struct PhoneInputTuning {
    float touchSpeed = 1, tiltSpeed = 1;
    float aimReach = 30;  // degrees
    float windowStrength = 1;
};

// Kept between frames.
struct PhonePassState {
    bool sessionKnown = false;
    std::uint64_t session = 0;
    bool baselinesValid = false;
    float dragX = 0, dragY = 0, panX = 0, panY = 0, zoom = 0;
    double lastApply = -1;
    bool lookActive = false;
    float yaw0 = 0, pitch0 = 0, heading0 = 0, pitch0Phone = 0;
    glm::vec3 eye0{0.0f};
};

struct PhoneCameraMove {
    bool changed = false;            // the camera moved
    bool stampInteraction = false;   // holds off the view's automatic rotation
    double dt = 0;                   // seconds this frame's tilt was applied for
};

// 0 within 3 degrees; beyond, the sign times min((|a| - 3 deg) / 27 deg, 2).
float phoneDeadZone(float radians);
// The camera's right, up and back (from the orbit centre to the eye) for its yaw and pitch.
void phoneCameraAxes(float yaw, float pitch, glm::vec3& right, glm::vec3& up, glm::vec3& back);

// A frame without a fresh state: every mode ends and the next state takes new baselines.
void endPhonePass(PhonePassState& pass);
// A fresh state of the given session at time now (seconds). cameraAllowed: a cloud is loaded and the view is
// not flying free; the baselines advance either way.
PhoneCameraMove applyPhoneCamera(PhonePassState& pass, const PhoneState& state, std::uint64_t session, double now,
                                 const PhoneInputTuning& tuning, bool cameraAllowed, CameraSettings& camera);

}  // namespace zelt::links
