// The tools reached through the running program: a virtual session on lavapipe, driven by the simulated
// headset's controls, draws a line with two right-trigger releases; a guide gesture adds one guide; a plane
// the desktop sets reaches the session, and its reset or the deletion of the saved plane drops it.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

struct VirtualSession {
    VrShared shared;
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();

    VirtualSession()
    {
        shared.virtualVr.store(1);
        shared.virtualRefreshHz.store(0);  // frames as fast as they are drawn
        shared.renderScale.store(0.3f);
        for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = -5, cloud->boundsMax[i] = 5;
        testing::internal::CaptureStdout();
        shared.startVr(cloud, 3.0f, 2.0f);
        frames(5);
    }
    ~VirtualSession()
    {
        shared.requestVrStop();
        while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shared.joinVrIfEnded();
        testing::internal::GetCapturedStdout();
    }
    // Waits until the session has run n more frames.
    void frames(std::uint64_t n)
    {
        const std::uint64_t target = shared.vrFrameCount.load() + n;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (shared.vrFrameCount.load() < target && !shared.vrEnded.load() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(shared.vrFrameCount.load(), target) << "the session stopped: " << shared.statusText();
    }
    void rightTrigger(float value)
    {
        shared.virtualTriggerRight.store(value);
        frames(3);
    }
    std::size_t entities()
    {
        std::lock_guard lock(shared.stateMutex);
        return shared.drawing.entities.size();
    }
};

TEST(VrSessionTools, TwoRightTriggerReleasesDrawOneLineAsOneUndoStep)
{
    VirtualSession v;
    v.rightTrigger(1);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0) << "a point is placed when the trigger is let go";
    v.rightTrigger(0);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 1);
    v.shared.virtualHeadPos[0].store(0.5f);  // the hand, and with it the tip, moves with the head
    v.frames(3);
    v.rightTrigger(1);
    v.rightTrigger(0);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0);
    ASSERT_EQ(v.entities(), 1u);
    {
        std::lock_guard lock(v.shared.stateMutex);
        ASSERT_EQ(v.shared.lines.size(), 1u);
        EXPECT_GT(glm::length(v.shared.lines[0].b - v.shared.lines[0].a), 0.01);
    }
    std::lock_guard lock(v.shared.vrEditMutex);
    ASSERT_EQ(v.shared.vrEdits.size(), 1u);
    EXPECT_EQ(v.shared.vrEdits[0].kind, 0);
}

TEST(VrSessionTools, BothTriggersHeldMakeAGuideAndTheDesktopsPlaneComesAndGoes)
{
    VirtualSession v;
    v.shared.virtualTriggerLeft.store(1);
    v.rightTrigger(1);
    v.shared.virtualHeadPos[0].store(0.3f);
    v.frames(3);
    v.shared.virtualTriggerLeft.store(0);
    v.rightTrigger(0);
    {
        std::lock_guard lock(v.shared.guideMutex);
        ASSERT_EQ(v.shared.guides.size(), 1u);
    }
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0) << "the release that ended a guide places no point";
    EXPECT_EQ(v.entities(), 0u);

    const int plane = appendSavedPlane(v.shared, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1});
    ASSERT_TRUE(activateSavedWorkPlane(v.shared, plane));
    v.frames(3);
    EXPECT_TRUE(v.shared.vrPlaneFromView.load());
    resetWorkPlane(v.shared);
    v.frames(3);
    EXPECT_FALSE(v.shared.vrPlaneFromView.load());

    // The Work plane panel deleting the active saved plane drops the session's plane too.
    ASSERT_TRUE(activateSavedWorkPlane(v.shared, plane));
    v.frames(3);
    ASSERT_TRUE(v.shared.vrPlaneFromView.load());
    SavedPlaneKey key;
    {
        std::lock_guard lock(v.shared.workPlanesMutex);
        key = savedPlaneKey(v.shared.workPlanes[std::size_t(plane)], plane);
    }
    ASSERT_TRUE(deleteSavedPlane(v.shared, key));
    v.frames(3);
    EXPECT_FALSE(v.shared.vrPlaneFromView.load());
}

}  // namespace
}  // namespace zelt
