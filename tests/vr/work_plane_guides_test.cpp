// The session's work plane from the desktop's 2D view and its reset, the pointer's foot on it, the two-trigger
// guide gesture and the line cut to the cloud's box.
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"
#include "vr/session_record.h"
#include "vr/work_plane_guides.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(VrClipLineToBox, TheLineSpansTheBoxOrKeepsItsEnds)
{
    const glm::vec3 lo(0, 0, 0), hi(10, 4, 2);
    const struct Case {
        const char* what;
        glm::vec3 a, b, wantA, wantB;
    } cases[] = {
        {"inside: ends on two faces", {2, 1, 1}, {3, 1, 1}, {0, 1, 1}, {10, 1, 1}},
        {"diagonal", {1, 1, 1}, {2, 2, 1}, {0, 0, 1}, {4, 4, 1}},
        {"misses the box", {0, 10, 1}, {1, 11, 1}, {0, 10, 1}, {1, 11, 1}},
        {"parallel outside a pair of faces", {2, 1, 5}, {3, 1, 5}, {2, 1, 5}, {3, 1, 5}},
        {"ends closer than 1e-6", {2, 1, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto [a, b] = clipLineToBox(c.a, c.b, lo, hi);
        EXPECT_LT(glm::length(a - c.wantA), 1e-5f) << c.what;
        EXPECT_LT(glm::length(b - c.wantB), 1e-5f) << c.what;
    }
}

struct PlaneFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        s.cloudOrigin = {1000, 2000, 0};
        s.cloudBoxMin = {0, 0, 0};
        s.cloudBoxMax = {10, 10, 10};
    }
    void offerPlane(const glm::vec3& origin, const glm::vec3& normal)
    {
        {
            std::lock_guard lock(shared.workPlaneMutex);
            shared.workPlaneOrigin = {origin.x, origin.y, origin.z};
            shared.workPlaneNormal = {normal.x, normal.y, normal.z};
        }
        shared.vrWorkPlaneSetCounter.fetch_add(1);
    }
};

TEST_F(PlaneFixture, AViewPlaneIsTakenAndAViewResetDropsIt)
{
    offerPlane({1, 2, 3}, {0, 0, 2});
    takeWorkPlaneFromView(s);
    EXPECT_TRUE(s.plane.workPlaneActive);
    EXPECT_EQ(s.plane.workPlaneNormal, glm::vec3(0, 0, 1));
    EXPECT_EQ(s.plane.workPlaneVersion, 1u);
    EXPECT_TRUE(shared.vrPlaneFromView.load());
    EXPECT_EQ(s.hudToast, "Work plane set from the 2D view");

    s.tipWorld[1] = {5, 6, 7};
    updatePlaneFoot(s);
    EXPECT_TRUE(s.plane.planeFootValid);
    EXPECT_EQ(s.plane.planeFoot, glm::vec3(5, 6, 3));

    s.hudToast.clear();
    offerPlane({0, 0, 0}, {0, 0, 1e-7f});
    takeWorkPlaneFromView(s);
    EXPECT_EQ(s.plane.workPlaneOrigin, glm::vec3(1, 2, 3)) << "a near-zero normal is ignored";
    EXPECT_EQ(s.hudToast, "");

    resetWorkPlane(shared);  // the desktop's reset (the work plane panel, a deleted active plane)
    takeWorkPlaneFromView(s);
    EXPECT_FALSE(s.plane.workPlaneActive);
    EXPECT_EQ(s.plane.workPlaneVersion, 2u);
    EXPECT_FALSE(shared.vrPlaneFromView.load());
    EXPECT_EQ(s.hudToast, "Work plane: reset from the 2D view");

    s.hudToast.clear();
    resetWorkPlane(shared);
    takeWorkPlaneFromView(s);
    EXPECT_EQ(s.plane.workPlaneVersion, 2u) << "a reset with no plane active changes nothing";
    EXPECT_EQ(s.hudToast, "");
}

// The session's own plane goes to the desktop's fields; a plane the desktop set since the session last looked
// is newer and stays, and the session takes it on its next look.
TEST_F(PlaneFixture, TheSessionsOwnPlaneIsPublishedUnlessTheDesktopSetANewerOne)
{
    const auto desktopPlane = [&] {
        std::lock_guard lock(shared.workPlaneMutex);
        return std::make_pair(shared.workPlaneOrigin, shared.workPlaneNormal);
    };
    publishWorkPlane(s);  // the first frame: the fields as found
    offerPlane({1, 2, 3}, {0, 0, 1});
    shared.workPlaneOn.store(1);
    takeWorkPlaneFromView(s);
    publishWorkPlane(s);
    EXPECT_EQ(desktopPlane().first, (std::array<float, 3>{1, 2, 3})) << "the desktop's own plane is not written back";

    // The session moves its plane (a refinement): published with the next poses.
    s.plane.workPlaneOrigin = {1, 2, 2.5f};
    s.plane.workPlaneNormal = {0, 0.6f, 0.8f};
    ++s.plane.workPlaneVersion;
    publishWorkPlane(s);
    EXPECT_EQ(desktopPlane().first, (std::array<float, 3>{1, 2, 2.5f}));
    EXPECT_EQ(desktopPlane().second, (std::array<float, 3>{0, 0.6f, 0.8f}));
    EXPECT_EQ(shared.workPlaneOn.load(), 1);

    // The desktop sets a plane while the session moves its own again: the desktop's stays and is taken.
    offerPlane({5, 5, 5}, {1, 0, 0});
    s.plane.workPlaneOrigin = {9, 9, 9};
    ++s.plane.workPlaneVersion;
    publishWorkPlane(s);
    EXPECT_EQ(desktopPlane().first, (std::array<float, 3>{5, 5, 5}));
    takeWorkPlaneFromView(s);
    EXPECT_EQ(s.plane.workPlaneOrigin, glm::vec3(5, 5, 5));

    // Switched off in the headset: the desktop's plane goes off too.
    s.plane.workPlaneActive = false;
    ++s.plane.workPlaneVersion;
    publishWorkPlane(s);
    EXPECT_EQ(shared.workPlaneOn.load(), 0);
}

TEST_F(PlaneFixture, TheGuideGestureLocksEachEndOnReleaseAndSpansTheCloudsBox)
{
    auto guides = [&] {
        std::lock_guard lock(shared.guideMutex);
        return shared.guides;
    };
    // Left released first, then the right hand moves on until its trigger goes up.
    s.tipWorld = {glm::vec3(2, 5, 5), glm::vec3(3, 5, 5)};
    runGuideGesture(s, true, true);
    EXPECT_TRUE(s.plane.guideMode);
    EXPECT_EQ(s.hudToast, "Guide: release each trigger to lock its end");
    runGuideGesture(s, false, true);
    EXPECT_TRUE(s.plane.guideLeftLocked);
    s.tipWorld = {glm::vec3(9, 9, 9), glm::vec3(4, 6, 5)};
    runGuideGesture(s, false, true);
    EXPECT_EQ(s.plane.guideLeftEnd, glm::vec3(2, 5, 5));
    EXPECT_EQ(s.plane.guideRightEnd, glm::vec3(4, 6, 5));
    runGuideGesture(s, false, false);
    EXPECT_FALSE(s.plane.guideMode);
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(s.hudToast, "Guide committed");
    const GuideRecord g = guides()[0];
    EXPECT_NEAR(g.a.x, 1000.0, 1e-4);
    EXPECT_NEAR(g.a.y, 2004.0, 1e-4);
    EXPECT_NEAR(g.b.x, 1010.0, 1e-4);
    EXPECT_NEAR(g.b.y, 2009.0, 1e-4);

    // Both released in one frame: locked and committed in that frame; ends 1e-4 apart are discarded.
    s.tipWorld = {glm::vec3(5, 5, 5), glm::vec3(5, 5, 5.00005f)};
    runGuideGesture(s, true, true);
    runGuideGesture(s, false, false);
    EXPECT_FALSE(s.plane.guideMode);
    EXPECT_EQ(guides().size(), 1u);
    EXPECT_EQ(s.hudToast, "Guide too short -- discarded");

    shared.drawTool.store(8);
    runGuideGesture(s, true, true);
    EXPECT_FALSE(s.plane.guideMode) << "the Move tool starts no guide";
}

}  // namespace
}  // namespace zelt
