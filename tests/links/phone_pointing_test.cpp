#include "links/phone_pointing.h"

#include "links/phone_input.h"

#include <gtest/gtest.h>

#include <numbers>

namespace zelt::links {
namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180;

TEST(PhoneAim, StartsAtTheCursorOrTheCentreAndStaysOffTheEdge)
{
    const PhoneViewRect rect{100, 50, 800, 600};
    struct Case {
        glm::vec2 mouse;
        bool useCursor;
        float headingDegrees, pitchDegrees;
        glm::vec2 target;
    } cases[] = {
        {{300, 200}, true, 0, 0, {300, 200}},
        {{10, 10}, true, 0, 0, {500, 350}},     // outside the view: the centre
        {{300, 200}, false, 0, 0, {500, 350}},  // a dry run never starts at the real cursor
        {{300, 200}, false, 30, 0, {898, 350}}, // the aim reach takes it from the middle to the side, but never
        {{300, 200}, false, 90, 90, {898, 51}}, // onto the outermost pixels
        {{300, 200}, false, -15, -10, {300, 350 + 10.0f / 30 * 400}},
    };
    for (const Case& c : cases) {
        PhoneAimPass pass;
        PhoneState s;
        phoneAimTarget(pass, s, rect, 30, c.mouse, c.useCursor);
        s.heading = c.headingDegrees * kDeg, s.pitch = c.pitchDegrees * kDeg;
        glm::vec2 t = phoneAimTarget(pass, s, rect, 30, c.mouse, c.useCursor);
        EXPECT_NEAR(t.x, c.target.x, 1e-3f) << c.headingDegrees;
        EXPECT_NEAR(t.y, c.target.y, 1e-3f) << c.pitchDegrees;
    }
}

TEST(PhoneCursor, TurningByTheAimReachMovesItByHalfTheDistanceAndRollPushesItIn)
{
    CameraSettings cam;
    cam.orbitDistance = 8;
    cam.orbitCentre = {1, 2, 3};
    PhoneCursorPass pass;
    glm::vec3 cursor(0.0f), roll;
    bool shown = false;
    PhoneState s;
    applyPhoneCursor(pass, s, cam, 30, cursor, shown, roll);
    EXPECT_TRUE(shown);
    EXPECT_EQ(cursor, cam.orbitCentre);  // a hidden cursor starts at the orbit centre
    glm::vec3 right, up, back;
    phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
    s.heading = 30 * kDeg;
    s.tiltSide = 15 * kDeg;
    glm::vec3 p = applyPhoneCursor(pass, s, cam, 30, cursor, shown, roll);
    EXPECT_NEAR(glm::length(p - (cam.orbitCentre + right * 4.0f)), 0, 1e-4f);
    EXPECT_NEAR(glm::length(cursor - (p - back * 2.0f)), 0, 1e-4f);
    // A new start keeps the cursor where it is.
    PhoneCursorPass again;
    applyPhoneCursor(again, s, cam, 30, cursor, shown, roll);
    EXPECT_NEAR(glm::length(cursor - (p - back * 2.0f)), 0, 1e-4f);
}

TEST(PhoneViews, TheButtonsViewsLookFromTheirAngles)
{
    // Cloud frame (z up) to render space (y up).
    const glm::mat3 m(glm::vec3(1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    struct Case {
        float azimuth, elevation;
        glm::vec3 eyeDirection;  // render space, from the orbit centre
    } cases[] = {
        {180, 90, {0, 1, 0}},
        {180, 0, m * glm::vec3(0, -1, 0)},
        {0, 0, m * glm::vec3(0, 1, 0)},
        {90, 0, m * glm::vec3(1, 0, 0)},
        {135, 35.264f, glm::normalize(m * glm::vec3(1, -1, 1))},
    };
    for (const Case& c : cases) {
        CameraSettings cam;
        phoneViewFromAngles(cam, m, c.azimuth, c.elevation);
        glm::vec3 right, up, back;
        phoneCameraAxes(cam.yaw, cam.pitch, right, up, back);
        EXPECT_NEAR(glm::length(back - c.eyeDirection), 0, 1e-3f) << c.azimuth << " " << c.elevation;
    }
    // From the top, the cloud's +y is up on the screen for azimuth 180.
    CameraSettings top;
    phoneViewFromAngles(top, m, 180, 90);
    glm::vec3 right, up, back;
    phoneCameraAxes(top.yaw, top.pitch, right, up, back);
    EXPECT_NEAR(glm::length(right - m * glm::vec3(1, 0, 0)), 0, 1e-3f);
}

}  // namespace
}  // namespace zelt::links
