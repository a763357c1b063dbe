/*
 * Checks how successive phone states become camera moves, and where the marker's QR code lands in
 * the view. Each camera test keeps one PhonePassState across its applyPhoneCamera calls: a call
 * works from the change or the time since the one before, so the first call of a session only
 * records baselines and movement needs a second. Times are plain arguments in seconds, so nothing
 * here waits or needs an open link.
 */
#include "links/phone_input.h"
#include "links/phone_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelt::links {
namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180;

// The first state of a session takes the baselines; this one then runs at time t.
CameraSettings afterTwoStates(const PhoneState& first, const PhoneState& second, double gap, PhoneInputTuning tuning = {})
{
    CameraSettings cam;
    // The zoom cases count on this start: a zoom of ln 2 halves 10 to 5.
    cam.orbitDistance = 10;
    PhonePassState pass;
    applyPhoneCamera(pass, first, 1, 100.0, tuning, true, cam);
    // The session number must match the first call's; a different one would take baselines again
    // and leave the camera where it was.
    applyPhoneCamera(pass, second, 1, 100.0 + gap, tuning, true, cam);
    return cam;
}

TEST(PhoneInput, ANewSessionNeverMovesTheCamera)
{
    PhoneState s;
    s.dragX = 40, s.panY = 3, s.zoom = 2;
    CameraSettings cam;
    PhonePassState pass;
    EXPECT_FALSE(applyPhoneCamera(pass, s, 1, 0.0, {}, true, cam).changed);
    s.dragX = 80;
    EXPECT_FALSE(applyPhoneCamera(pass, s, 2, 0.05, {}, true, cam).changed);  // another session: new baselines
    EXPECT_EQ(cam.yaw, 0.0f);
    EXPECT_EQ(cam.orbitDistance, 10.0f);
    endPhonePass(pass);
    s.dragX = 120;
    EXPECT_FALSE(applyPhoneCamera(pass, s, 2, 0.1, {}, true, cam).changed);  // after a gap of no fresh state too
}

TEST(PhoneInput, SidewaysTiltTurnsAtTheRateOfItsAngle)
{
    struct Case {
        float tiltDegrees;
        double gap;
        float turnedDegrees;
    } cases[] = {
        {2, 0.1, 0},      // inside the dead zone
        {30, 0.1, 9},     // full rate: 90 degrees a second
        {80, 0.1, 18},    // twice the rate at 57 degrees and beyond
        {30, 2.0, 9},     // after a pause, 0.1 s only
        {-30, 0.05, -4.5},
    };
    for (const Case& c : cases) {
        PhoneState s;
        s.flags = TiltTurn;
        s.tiltSide = c.tiltDegrees * kDeg;
        // The same state goes in twice: a held tilt turns the camera by the time that passes, not
        // by a change of angle.
        CameraSettings cam = afterTwoStates(s, s, c.gap);
        EXPECT_NEAR(-cam.yaw / kDeg, c.turnedDegrees, 1e-3) << c.tiltDegrees << " degrees after " << c.gap << " s";
    }
}

TEST(PhoneInput, PitchAndDistanceStayInTheirRanges)
{
    PhoneState a, b;
    b.dragY = 100;  // a long drag up
    EXPECT_FLOAT_EQ(afterTwoStates(a, b, 0.02).pitch, std::numbers::pi_v<float> / 2);
    b.dragY = -100;
    EXPECT_FLOAT_EQ(afterTwoStates(a, b, 0.02).pitch, -std::numbers::pi_v<float> / 2);
    PhoneState z;
    z.zoom = 50;  // pinch out a lot
    EXPECT_FLOAT_EQ(afterTwoStates(a, z, 0.02).orbitDistance, 0.05f);
    z.zoom = -50;
    EXPECT_FLOAT_EQ(afterTwoStates(a, z, 0.02).orbitDistance, 5000.0f);
    z.zoom = std::log(2.0f);
    EXPECT_NEAR(afterTwoStates(a, z, 0.02).orbitDistance, 5.0f, 1e-4);
}

TEST(PhoneInput, LookTurnsAboutAFixedEye)
{
    PhoneState s;
    s.flags = Look;
    CameraSettings cam;
    cam.orbitDistance = 10;
    cam.orbitCentre = {1, 2, 3};
    PhonePassState pass;
    glm::vec3 r, u, back;
    phoneCameraAxes(cam.yaw, cam.pitch, r, u, back);
    // The eye is the centre plus back times the distance. Turning alone would swing it around the
    // centre, so a look has to shift orbitCentre too, and rebuilding the eye from the new values
    // shows that it did.
    const glm::vec3 eye = cam.orbitCentre + back * cam.orbitDistance;
    applyPhoneCamera(pass, s, 1, 0.0, {}, true, cam);
    s.heading = 0.5f, s.pitch = -0.2f;
    applyPhoneCamera(pass, s, 1, 0.02, {}, true, cam);
    EXPECT_FLOAT_EQ(cam.yaw, -0.5f);
    EXPECT_FLOAT_EQ(cam.pitch, 0.2f);
    phoneCameraAxes(cam.yaw, cam.pitch, r, u, back);
    const glm::vec3 eyeNow = cam.orbitCentre + back * cam.orbitDistance;
    EXPECT_NEAR(glm::length(eyeNow - eye), 0.0f, 1e-4f);
}

TEST(PhoneInput, WithoutACloudTheCameraStaysButBaselinesMove)
{
    PhoneState s;
    CameraSettings cam;
    PhonePassState pass;
    applyPhoneCamera(pass, s, 1, 0.0, {}, true, cam);
    s.dragX = 1;
    EXPECT_FALSE(applyPhoneCamera(pass, s, 1, 0.02, {}, false, cam).changed);
    EXPECT_FALSE(applyPhoneCamera(pass, s, 1, 0.04, {}, true, cam).changed);  // that drag is not replayed
    EXPECT_EQ(cam.yaw, 0.0f);
}

TEST(PhoneMarker, ModuleSizeAndPlaceFollowTheView)
{
    EXPECT_EQ(phoneMarkerQr().size, 45);
    EXPECT_EQ(phoneMarkerQr().version, 7);
    // The rectangle's corner is the first module inside a quiet zone of 4 modules. For 800 wide
    // that is (800 - 318) / 2 + 4 * 6 = 265. Vertically the code is centred 20 pixels above the
    // middle: 300 - 20 - 159 + 24 = 145. The view's own x and y are added on top.
    struct Case {
        float x, y, w, h;
        PhoneMarkerRect rect;
    } cases[] = {
        {0, 0, 800, 600, {265, 145, 6}},   // floor(540 * 0.62 / 53) = 6; 318 pixels with the quiet zone
        {100, 50, 800, 600, {365, 195, 6}},
        {0, 0, 100, 80, {-18, -48, 3}},    // too small: still 3-pixel modules
    };
    for (const Case& c : cases) {
        PhoneMarkerRect r = phoneMarkerRect(0, c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.module, c.rect.module) << c.w << "x" << c.h;
        EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
    }
    EXPECT_EQ((45 + 8) * phoneMarkerRect(0, 0, 0, 800, 600).module, 318);
}

}  // namespace
}  // namespace zelt::links
