/*
 * Turns the phone's angles into a 3D cursor position, a mouse target or a camera direction. The
 * cursor and aim functions work relative to a pass: the first call while it is inactive records
 * the starting point and angles, and later calls measure from those, so errors do not add up from
 * frame to frame. Nothing here ends a pass; the caller does so by clearing active.
 */
#include "links/phone_pointing.h"

#include "links/phone_input.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelt::links {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180;
}

glm::vec3 applyPhoneCursor(PhoneCursorPass& pass, const PhoneState& s, const CameraSettings& cam, float aimReach,
                           glm::vec3& cursor, bool& shown, glm::vec3& rollOffset)
{
    if (!pass.active) {
        if (!shown) {
            cursor = cam.orbitCentre;
            shown = true;
        }
        pass.active = true;
        pass.start = cursor;
        // The axes are frozen for the pass, so a camera that turns meanwhile does not bend the
        // cursor's path.
        phoneCameraAxes(cam.yaw, cam.pitch, pass.right0, pass.up0, pass.back0);
        pass.heading0 = s.heading, pass.pitch0 = s.pitch, pass.side0 = s.tiltSide;
        // Units per radian: with an orbit distance of 10 and a reach of 25 degrees (0.436 rad)
        // this is about 11.5, so turning 25 degrees moves the cursor 5.
        pass.scale = cam.orbitDistance * 0.5f / (aimReach * kDeg);
    }
    const glm::vec3 p = pass.start + pass.right0 * ((s.heading - pass.heading0) * pass.scale) +
                        pass.up0 * ((s.pitch - pass.pitch0) * pass.scale);
    rollOffset = -pass.back0 * ((s.tiltSide - pass.side0) * pass.scale);
    cursor = p + rollOffset;
    return p;
}

glm::vec2 phoneAimTarget(PhoneAimPass& pass, const PhoneState& s, const PhoneViewRect& r, float aimReach, glm::vec2 mouse,
                         bool useCursor)
{
    if (!pass.active) {
        pass.active = true;
        pass.start = useCursor && r.contains(mouse) ? mouse : glm::vec2(r.x + r.width / 2, r.y + r.height / 2);
        pass.heading0 = s.heading, pass.pitch0 = s.pitch;
    }
    const float k = (r.width / 2) / (aimReach * kDeg);
    // Y is subtracted because UI coordinates grow downwards. With a width of 800 and a reach of 20
    // degrees, turning 20 degrees moves the target 400.
    glm::vec2 t(pass.start.x + (s.heading - pass.heading0) * k, pass.start.y - (s.pitch - pass.pitch0) * k);
    // The inner max keeps the upper bound from falling below the lower one in a tiny view, which
    // std::clamp does not allow.
    t.x = std::clamp(t.x, r.x + 1, std::max(r.x + 1, r.x + r.width - 2));
    t.y = std::clamp(t.y, r.y + 1, std::max(r.y + 1, r.y + r.height - 2));
    return t;
}

void phoneViewFromAngles(CameraSettings& cam, const glm::mat3& m, float azimuth, float elevation)
{
    const float a = azimuth * kDeg, e = elevation * kDeg;
    const glm::vec3 d = glm::normalize(m * glm::vec3(std::cos(e) * std::sin(a), std::cos(a) * std::cos(e), std::sin(e)));
    const glm::vec3 r = m * glm::vec3(-std::cos(a), std::sin(a), 0);
    // Rounding can leave d.y just beyond 1, where asin would give NaN.
    cam.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    // Looking straight up or down the eye direction has no yaw: the reference direction (the camera's right) says it.
    cam.yaw = std::fabs(d.y) < 0.9999f ? std::atan2(d.x, d.z) : std::atan2(-r.z, r.x);
}

}  // namespace zelt::links
