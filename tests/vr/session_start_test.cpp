// What a virtual session takes from the desktop as it starts and what it shows of its tools, through the running
// program: a work plane the desktop has on becomes the session's (an earlier reset of the desktop's plane does
// not drop it), the VRAM warning put in place of the start text stays on the status line, and the right
// controller turns yellow once the drawing tool has placed a point; an ended session leaves no mirror frame.
#include "scene/vr_shared.h"
#include "cloud/loaded_octree.h"
#include "scene/work_plane_edits.h"
#include "vr/vram_warning.h"

#include "running_session.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(VrSessionStart, AWorkPlaneTheDesktopHasOnIsTakenOverAndKept)
{
    test::RunningSession v({}, [](VrShared& shared) {
        // A plane set, reset (a new project) and set again before the session starts.
        const int first = appendSavedPlane(shared, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        ASSERT_TRUE(activateSavedWorkPlane(shared, first));
        resetWorkPlane(shared);
        const int second = appendSavedPlane(shared, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0.25, 0.1, 1});
        ASSERT_TRUE(activateSavedWorkPlane(shared, second));
    });
    v.frames(10);
    EXPECT_EQ(v.shared.vrPlaneFromView.load(), 1) << "the session works on the desktop's plane";
    EXPECT_EQ(v.shared.workPlaneOn.load(), 1) << "and never switched it off";
}

TEST(VrSessionStart, APlaneSwitchedOnWithoutASetIsTakenToo)
{
    test::RunningSession v({}, [](VrShared& shared) {
        std::lock_guard lock(shared.workPlaneMutex);
        shared.workPlaneOrigin = {0.5f, 0.0f, 0.0f};
        shared.workPlaneNormal = {0.0f, 0.0f, 2.0f};
        shared.workPlaneOn.store(1);
    });
    v.frames(5);
    EXPECT_EQ(v.shared.vrPlaneFromView.load(), 1);
    EXPECT_EQ(v.shared.workPlaneOn.load(), 1);
}

TEST(VrSessionStart, NoPlaneOnLeavesTheSessionWithout)
{
    test::RunningSession v;
    v.frames(5);
    EXPECT_EQ(v.shared.vrPlaneFromView.load(), 0);
    EXPECT_EQ(v.shared.workPlaneOn.load(), 0);
}

TEST(VrSessionStart, TheVramWarningInPlaceOfTheStartTextStaysWhileTheSessionComesUp)
{
    VrShared shared;
    auto cloud = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = -5, cloud->boundsMax[i] = 5;
    shared.virtualVr.store(1);
    shared.virtualRefreshHz.store(0);
    shared.renderScale.store(0.3f);
    testing::internal::CaptureStdout();
    // As the main menu's Start VR does: the session is started, then the warning replaces its start text.
    const std::string warning = vrVramWarning(150000000, 4ull << 30);
    ASSERT_FALSE(warning.empty());
    shared.startVr(cloud, 3.0f, 2.0f);
    shared.setStatus(warning);
    while (shared.vrFrameCount.load() < 5 && !shared.vrEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(shared.vrRunning.load(), 1);
    EXPECT_EQ(shared.statusText(), warning) << "the session's own progress texts leave it standing";
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(shared.statusText(), warning) << "the end of the session is said";
}

TEST(VrSessionStart, SessionProgressReplacesEverythingButTheWarning)
{
    VrShared shared;
    shared.setStatus("Starting...");
    setSessionProgress(shared, "Running");
    EXPECT_EQ(shared.statusText(), "Running");
    shared.setStatus("Layer 0 shown");
    setSessionProgress(shared, "Running");
    EXPECT_EQ(shared.statusText(), "Running");
    shared.setStatus(vrVramWarning(150000000, 4ull << 30));
    setSessionProgress(shared, "Running");
    EXPECT_NE(shared.statusText().find("VR needs its own copy"), std::string::npos);
}

// Right-controller pixels in the placed-points yellow (either byte order of the mirror).
int yellowPixels(test::RunningSession& v)
{
    return v.mirrorPixelsWhere([](const std::uint8_t* p) {
        const bool rgb = p[0] > 200 && p[1] > 180 && p[2] < 90, bgr = p[2] > 200 && p[1] > 180 && p[0] < 90;
        return rgb || bgr;
    });
}

TEST(VrSessionStart, TheRightControllerTurnsYellowOncePointsArePlaced)
{
    test::RunningSession v({}, [](VrShared& shared) {
        shared.drawColor.store(0x2040ff);  // the rubber band in blue, apart from the controller's yellow
    });
    v.frames(3);
    const int before = yellowPixels(v);
    v.pull(v.shared.virtualTriggerRight);
    ASSERT_EQ(v.shared.vrPlacedPointCount.load(), 1) << "the trigger placed the line's first point";
    const int after = yellowPixels(v);
    EXPECT_GT(after, before + 10) << "before " << before << ", after " << after;
}

// An ended session leaves no mirror frame behind, so the desktop's mirror goes back to its placeholder rather than
// keeping the last picture as if it were live.
TEST(VrSessionStart, AnEndedSessionLeavesNoMirrorFrame)
{
    test::RunningSession v;
    v.mirrorPixelsWhere([](const std::uint8_t*) { return true; });
    std::uint64_t serialWhileRunning = 0;
    {
        std::lock_guard lock(v.shared.mirrorMutex);
        ASSERT_GT(v.shared.mirrorWidth, 0) << "the running session copies its left eye";
        serialWhileRunning = v.shared.mirrorSerial;
    }
    v.shared.requestVrStop();
    while (!v.shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(v.shared.mirrorMutex);
    EXPECT_EQ(v.shared.mirrorWidth, 0);
    EXPECT_EQ(v.shared.mirrorHeight, 0);
    EXPECT_GT(v.shared.mirrorSerial, serialWhileRunning) << "the panel hears that the frame changed";
}

}  // namespace
}  // namespace zelt
