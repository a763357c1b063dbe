// Locomotion and poses by table: stick acceleration and its cap, the hand menu's point size and zoom, pointer
// tilt and smoothing windows, the two-hand grab's scale about the hands' midpoint, recentring, the wrist HUD.
#include "scene/vr_shared.h"
#include "vr/poses.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace zelt {
namespace {

// Drives the pose functions at a fixed step of 0.1 s, so speeds turn into exact distances per
// frame. The current and previous scale start equal, which means that no scale change is waiting
// to be applied.
struct PosesTest : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.dt = 0.1f;
        s.sessionScaleMin = 0.01f;
        s.sessionScaleMax = 100.0f;
        s.frameScale = s.prevScale = 1.0f;
    }
    // Flies with the left stick forward for `seconds`; the distance flown in the last frame.
    float flyFor(float seconds)
    {
        float last = 0;
        // The quotient is rounded because dividing by 0.1f can land just under a whole number, and
        // plain truncation would then lose a frame.
        for (int i = 0; i < int(std::lround(seconds / s.dt)); ++i) {
            const glm::vec3 before(s.navTransform[3]);
            locomote(s, shared);
            // Only the latest frame's distance is kept, since the speed changes while the stick is
            // held and an average would hide it.
            last = glm::length(glm::vec3(s.navTransform[3]) - before);
        }
        return last;
    }
};

TEST_F(PosesTest, HoldingTheStickAcceleratesUpToEightTimesAndTurningNever)
{
    shared.moveAccel.store(2.0f);
    shared.vrMoveSpeed.store(1.0f);
    s.leftStickXY = {0, 1};
    // The multiplier is 1 + acceleration x hold time = 1 + 2 x 2 = 5. At speed 1, a frame of 0.1 s
    // then covers 0.5.
    EXPECT_NEAR(flyFor(2.0f), 0.1f * 5.0f, 1e-4f) << "after 2 s at acceleration 2: five times the speed";
    EXPECT_NEAR(moveMultiplier(2.0f, 2.0f), 5.0f, 1e-6f);
    // The stick was not released between the two flights, so the hold time goes on from 2 s to 3.5
    // s, where 1 + 2 x 3.5 = 8 reaches the cap.
    EXPECT_NEAR(flyFor(1.5f), 0.1f * 8.0f, 1e-4f) << "capped at 8 after 3.5 s";
    s.leftStickXY = {0, 0};
    locomote(s, shared);
    EXPECT_EQ(s.stickHoldTime, 0) << "letting go resets the acceleration";
    s.rightStickXY = {1, 0};
    for (int i = 0; i < 30; ++i) locomote(s, shared);
    EXPECT_EQ(s.stickHoldTime, 0) << "turning alone never accelerates";
    // 1 + 1 x -3 would be -2 and reverse the flight, so the multiplier does not go below 1.
    EXPECT_EQ(moveMultiplier(1, -3), 1.0f);
}

TEST_F(PosesTest, TheHandMenuSticksSizePointsAndZoomWithinTheirBounds)
{
    s.handMenuOpen = true;
    s.framePointSize = 5;
    s.leftStickXY = {0, 1};
    s.dt = 0.1f;
    locomote(s, shared);
    // One frame of 0.1 s at 10 px per second takes the size from 5 to 6.
    EXPECT_NEAR(s.framePointSize, 6.0f, 1e-5f) << "10 px per second of full deflection";
    // 300 frames are 30 s, enough for 300 px, so the size runs well past its limit and has to stop
    // at 24. The same run downwards stops at 1.
    for (int i = 0; i < 300; ++i) locomote(s, shared);
    EXPECT_EQ(s.framePointSize, 24.0f);
    s.leftStickXY = {0, -1};
    for (int i = 0; i < 300; ++i) locomote(s, shared);
    EXPECT_EQ(s.framePointSize, 1.0f);
    s.rightStickXY = {0, 1};
    locomote(s, shared);
    // One frame of full deflection multiplies the scale by exp(0.15), a rate of 1.5 per second.
    // With an exponential, equal stick times zoom by equal factors at any scale.
    EXPECT_NEAR(s.frameScale, std::exp(0.15f), 1e-5f);
    EXPECT_EQ(glm::vec3(s.navTransform[3]), glm::vec3(0)) << "no movement while the menu is open";
}

TEST_F(PosesTest, TiltTurnsThePointerDownAndSmoothingWindowsAreClamped)
{
    shared.ctrlRayTilt[0].store(30.0f);
    glm::vec3 p(0);
    glm::quat q(1, 0, 0, 0);
    smoothHand(s, 1, p, q, shared);
    // The pointer looks along -z, so the sine of its angle below the horizontal is the negated y
    // of the turned axis.
    const glm::vec3 ray = q * glm::vec3(0, 0, -1);
    EXPECT_NEAR(std::asin(-ray.y) * 180 / 3.14159265f, 30.0f, 1e-3f) << "30 degrees below the aim axis";

    shared.ctrlRayTilt[0].store(0);
    shared.smoothMotion.store(1);
    const struct {
        int samples;
        std::size_t window;
    } cases[] = {{0, 1}, {5, 5}, {100, 32}};
    for (const auto& c : cases) {
        shared.smoothSamples.store(c.samples);
        // The histories are emptied for each row, so samples from the previous window size cannot
        // enter the mean.
        s.posHistory[0].clear();
        s.rotHistory[0].clear();
        for (int i = 0; i < 40; ++i) {
            glm::vec3 pos(float(i), 0, 0);
            glm::quat rot(1, 0, 0, 0);
            smoothHand(s, 0, pos, rot, shared);
            if (i == 39) {
                // Positions 0 to 39 go in and the mean of the last window comes out. A window of 5
                // averages 35 to 39, which is 37 = 39 - 4 / 2, and the request for 100 is cut to
                // 32 and gives 23.5.
                EXPECT_NEAR(pos.x, 39.0f - (float(c.window) - 1) / 2, 1e-4f) << c.samples;
            }
        }
        EXPECT_EQ(s.posHistory[0].size(), c.window) << c.samples;
    }
    shared.smoothMotion.store(0);
    glm::vec3 pos(0);
    // Switching smoothing off drops the 32 stored samples, so that switching it on later does not
    // blend in old poses.
    smoothHand(s, 0, pos, q, shared);
    EXPECT_TRUE(s.posHistory[0].empty());
}

TEST_F(PosesTest, HandsTwiceAsFarApartDoubleTheScaleAboutTheirMidpoint)
{
    s.navTransform = glm::translate(glm::mat4(1), glm::vec3(0, 1.4f, -2.0f));
    s.cloudToWorld = glm::mat4(1);
    const auto hands = [&](float half) {
        s.handPose[0] = glm::translate(glm::mat4(1), glm::vec3(-half, 1, -1));
        s.handPose[1] = glm::translate(glm::mat4(1), glm::vec3(half, 1, -1));
    };
    // Maps a cloud point to the stage as the frame does: first scaled, then moved by the
    // navigation transform.
    const auto stagePoint = [&](const glm::vec3& cloudPoint) {
        return glm::vec3(s.navTransform * glm::scale(glm::mat4(1), glm::vec3(s.frameScale)) * glm::vec4(cloudPoint, 1));
    };
    hands(0.2f);
    // The first call with both buttons down only starts the grab and takes the hands' distance of
    // 0.4 as its reference. The next call, at 0.8, gives the factor 2.
    twoHandGrab(s, true, true, shared);
    EXPECT_TRUE(s.grabActive);
    const glm::vec3 mid(0, 1, -1);
    // The scale is still 1 here, so the inverse navigation transform alone gives the cloud point
    // between the hands: (0, -0.4, 1). It must be taken before the second grab call changes the
    // transform.
    const glm::vec3 cloudAtMid = glm::vec3(glm::inverse(s.navTransform) * glm::vec4(mid, 1));
    hands(0.4f);
    twoHandGrab(s, true, true, shared);
    EXPECT_NEAR(shared.cloudScale.load(), 2.0f, 1e-5f);
    EXPECT_NEAR(glm::length(stagePoint(cloudAtMid) - mid), 0.0f, 1e-5f) << "the midpoint stays put";
    // Letting go of one hand ends the grab, but the left button is still down. Its later release
    // belongs to the grab and must not count as a click, whereas the press and release that follow
    // do.
    twoHandGrab(s, true, false, shared);
    EXPECT_FALSE(s.grabActive);
    twoHandGrab(s, false, false, shared);
    EXPECT_EQ(shared.cloudVisible.load(), 1) << "a release after a grab does not hide the cloud";
    twoHandGrab(s, true, false, shared);
    twoHandGrab(s, false, false, shared);
    EXPECT_EQ(shared.cloudVisible.load(), 0) << "a plain left click toggles it";
}

TEST_F(PosesTest, RecentreLevelsAboutTheHeadAndAStartingCounterLevelsTheFirstFrame)
{
    s.headPos = glm::vec3(0.5f, 1.7f, 0);
    s.navTransform = glm::rotate(glm::mat4(1), 0.4f, glm::vec3(1, 0, 0.3f));
    // A session that starts with a count above zero treats it as a new request. The count is then
    // remembered, which is why the second call below returns false.
    shared.recenterRequests.store(3);  // raised before the session began
    EXPECT_TRUE(recenterIfAsked(s, shared));
    const glm::vec3 up = glm::normalize(glm::vec3(s.navTransform[1]));
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_EQ(s.hudToast, "Recentered");
    EXPECT_FALSE(recenterIfAsked(s, shared)) << "once per change";
    // The pending flag asks for a recentre without any change of the counter. The view is already
    // level, so the transform has to come out exactly the same, but the call still reports true.
    s.recenterPending = true;
    const glm::mat4 level = s.navTransform;
    EXPECT_TRUE(recenterIfAsked(s, shared)) << "already level: still recentred";
    EXPECT_EQ(s.navTransform, level);
}

TEST_F(PosesTest, ScaleChangesKeepThePointUnderTheHead)
{
    s.headPos = glm::vec3(1, 1.6f, 0);
    s.navTransform = glm::translate(glm::mat4(1), glm::vec3(0, 1.4f, -2.0f));
    s.prevScale = 1;
    s.frameScale = 2;
    scaleAboutHead(s);
    // The offset from the head doubles with the scale: (0, 1.4, -2) - (1, 1.6, 0) = (-1, -0.2,
    // -2), twice that is (-2, -0.4, -4), and adding the head gives (-1, 1.2, -4).
    EXPECT_NEAR(glm::length(glm::vec3(s.navTransform[3]) - glm::vec3(-1, 1.2f, -4)), 0, 1e-5f);
    // The previous scale catches up, so the same change is not applied again in the next frame.
    EXPECT_EQ(s.prevScale, 2.0f);
}

TEST(WristHud, ButtonRectanglesAndTheRayHit)
{
    // An id of -1 means no button. The point (0, -0.05) falls in the gap between buttons 2 and 3,
    // and (0.11, 0.026) still belongs to button 0.
    const struct {
        float x, y;
        int id;
    } cases[] = {{0.05f, 0.0f, 0},   {-0.1f, -0.05f, 1}, {-0.03f, -0.05f, 2}, {0.03f, -0.05f, 3}, {0.1f, -0.05f, 4},
                 {-0.05f, -0.1f, 5}, {0.05f, -0.1f, 6},  {0.0f, -0.05f, -1},  {0.11f, 0.026f, 0}, {0.2f, 0.2f, -1}};
    for (const auto& c : cases) EXPECT_EQ(wristButtonAt(c.x, c.y), c.id) << c.x << ", " << c.y;
    const glm::mat4 panel = glm::translate(glm::mat4(1), glm::vec3(0, 0, -1));
    glm::vec2 local;
    // The panel lies 1 in front and faces the ray squarely, so the hit keeps the ray's own x and y
    // as panel coordinates.
    ASSERT_TRUE(rayOnPanel(panel, glm::vec3(0.1f, 0.2f, 0), glm::vec3(0, 0, -1), local));
    EXPECT_NEAR(local.x, 0.1f, 1e-6f);
    EXPECT_NEAR(local.y, 0.2f, 1e-6f);
    EXPECT_FALSE(rayOnPanel(panel, glm::vec3(0), glm::vec3(0, 0, 1), local)) << "behind the ray";
    EXPECT_FALSE(rayOnPanel(panel, glm::vec3(0), glm::vec3(1, 0, 0), local)) << "parallel";
    // The first argument is the threshold. A deflection of 0.1 stays under 0.15 and becomes zero,
    // while one exactly at the threshold passes with its value unchanged, not rescaled to start
    // from zero.
    EXPECT_EQ(applyStickDeadzone(0.15f, 0.1f, 0.0f), glm::vec2(0));
    EXPECT_EQ(applyStickDeadzone(0.15f, 0.15f, 0.0f), glm::vec2(0.15f, 0));
}

}  // namespace
}  // namespace zelt
