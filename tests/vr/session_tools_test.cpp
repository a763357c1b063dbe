// The tools reached through the running program: a virtual session on lavapipe, driven by the simulated
// headset's controls, draws a line with two right-trigger releases and every other tool's shape, continuous
// lines and their closing; a guide gesture adds one guide; a plane
// the desktop sets reaches the session, and its reset or the deletion of the saved plane drops it.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>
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

// Every tool through the simulated headset: the head (and the hand with it) stepped between right-trigger
// releases, each shape one undo step; a polyline and a spline end on a repeated point.
TEST(VrSessionTools, EveryToolDrawsFromTheTriggerAsOneUndoStep)
{
    const glm::vec2 stepsOfHead[] = {{0, 0}, {0.5f, 0}, {0.5f, -0.4f}, {0.1f, -0.6f}, {1.0f, 0}};
    struct Case {
        int tool;
        std::vector<int> releases;  // the step the head is at for each release
        std::size_t entities;
        int kind;
    } const cases[] = {
        {0, {0, 1}, 1, 0},       {1, {0, 1, 2}, 1, 0},       {2, {0, 1, 2}, 1, 0}, {3, {0, 1, 2}, 1, 0},
        {4, {0, 1, 2}, 1, 0},    {5, {0, 1}, 0, 1},          {6, {0, 1, 2, 2}, 1, 0},
        {7, {0, 1, 2, 3, 3}, 1, 0}, {9, {1}, 0, 0},
        {2, {0, 1, 4}, 0, -1},  // three points in a row: the circle is refused and records nothing
    };
    for (const Case& c : cases) {
        int pending = -1, kind = -1;
        std::size_t entities = 0, steps = 0;
        {
            VirtualSession v;  // holds the standard output: the checks come after it
            v.shared.snapMode.store(0);
            v.shared.drawTool.store(c.tool);
            for (int step : c.releases) {
                v.shared.virtualHeadPos[0].store(stepsOfHead[step].x);
                v.shared.virtualHeadPos[2].store(stepsOfHead[step].y);
                v.frames(3);
                v.rightTrigger(1);
                v.rightTrigger(0);
            }
            pending = v.shared.vrPlacedPointCount.load();
            entities = v.entities();
            std::lock_guard lock(v.shared.vrEditMutex);
            steps = v.shared.vrEdits.size();
            if (steps) kind = v.shared.vrEdits[0].kind;
        }
        EXPECT_EQ(pending, 0) << c.tool;
        EXPECT_EQ(entities, c.entities) << c.tool;
        EXPECT_EQ(steps, c.kind >= 0 ? 1u : 0u) << c.tool;
        EXPECT_EQ(kind, c.kind) << c.tool;
    }
}

// Continuous lines from the trigger: three placements give two joined lines and a pending point, and Close
// polygon (bound to the right stick's click) closes the chain; the toggle is bound to the right A button.
TEST(VrSessionTools, ContinuousLinesChainAndClosePolygonClosesThem)
{
    int pendingAfterThree = -1, pendingAfterClose = -1;
    std::size_t linesAfterThree = 0, linesAfterClose = 0, steps = 0;
    {
        VirtualSession v;
        v.shared.snapMode.store(0);
        v.shared.buttonTap[10].store(10), v.shared.buttonHold[10].store(0);  // right A: continuous on / off
        v.shared.buttonTap[8].store(16), v.shared.buttonHold[8].store(0);    // right stick click: close polygon
        auto press = [&](std::atomic<std::uint8_t>& button) {
            button.store(1);
            v.frames(3);
            button.store(0);
            v.frames(3);
        };
        press(v.shared.virtualFaceARight);
        for (const glm::vec2 head : {glm::vec2(0, 0), glm::vec2(0.5f, 0), glm::vec2(0.5f, -0.4f)}) {
            v.shared.virtualHeadPos[0].store(head.x);
            v.shared.virtualHeadPos[2].store(head.y);
            v.frames(3);
            v.rightTrigger(1);
            v.rightTrigger(0);
        }
        pendingAfterThree = v.shared.vrPlacedPointCount.load();
        linesAfterThree = v.entities();
        press(v.shared.virtualStickClickRight);
        pendingAfterClose = v.shared.vrPlacedPointCount.load();
        linesAfterClose = v.entities();
        std::lock_guard lock(v.shared.vrEditMutex);
        steps = v.shared.vrEdits.size();
    }
    EXPECT_EQ(linesAfterThree, 2u);
    EXPECT_EQ(pendingAfterThree, 1) << "the chain goes on from the last point";
    EXPECT_EQ(linesAfterClose, 3u) << "the closing line back to the chain's start";
    EXPECT_EQ(pendingAfterClose, 0);
    EXPECT_EQ(steps, 3u) << "one undo step a line";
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
