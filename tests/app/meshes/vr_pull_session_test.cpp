// One scripted pull through the running program's simulated headset: a virtual session on lavapipe presses its
// right trigger at a mesh vertex, moves the hand and lets go; the desktop's edit mode, stepped once a frame as
// the frame loop does, moves the vertex with the hand and keeps the pull as one undo step.
#include "app/meshes/mesh_edit_fixture.h"
#include "scene/vr_shared.h"
#include "cloud/loaded_octree.h"

#include <chrono>
#include <thread>

namespace zelt {
namespace {

struct MeshVrSession : test::MeshEditFixture {
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        VrShared& s = app->shared;
        s.virtualVr.store(1);
        s.virtualRefreshHz.store(0);
        s.renderScale.store(0.3f);
        for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = -5, cloud->boundsMax[i] = 5;
        s.startVr(cloud, 3.0f, 2.0f);
    }
    void TearDown() override
    {
        VrShared& s = app->shared;
        s.requestVrStop();
        while (!s.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s.joinVrIfEnded();
        MeshEditFixture::TearDown();
    }
    // The session runs n more frames; the desktop's edit mode takes each state in as its frame loop would.
    void frames(std::uint64_t n)
    {
        VrShared& s = app->shared;
        const std::uint64_t target = s.vrFrameCount.load() + n;
        while (s.vrFrameCount.load() < target && !s.vrEnded.load()) {
            edit->vrEditMode();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(s.vrEnded.load()) << s.statusText();
        edit->vrEditMode();
    }
    VrEditInput input()
    {
        std::lock_guard lock(app->shared.editChannelMutex);
        return app->shared.vrEditInput;
    }
};

TEST_F(MeshVrSession, APullOfTheSimulatedHandMovesTheTouchedVertexAsOneUndoStep)
{
    frames(5);
    ASSERT_TRUE(app->shared.vrLive.load());
    load(test::square());
    edit->enterEditMode();
    frames(3);  // the session sees edit mode on and hands the tip over
    const VrEditInput at = input();
    ASSERT_TRUE(at.tipActive);
    // The square's corner goes to the right hand's tip.
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findPoint(ids[0])->p = at.rightTip;
        return true;
    });
    frames(2);
    app->shared.virtualTriggerRight.store(1.0f);
    frames(3);
    EXPECT_TRUE(edit->vrArmed);
    EXPECT_EQ(edit->vrTouched.kind, 0);
    // The hand moves with the head: past the threshold the pull starts, then it follows.
    app->shared.virtualHeadPos[0].store(0.1f);
    frames(3);
    ASSERT_TRUE(edit->vrPull.pulling) << app->shared.statusText();
    const glm::dvec3 startTip = input().rightTip, startVertex = positionOf(ids[0]);
    app->shared.virtualHeadPos[0].store(0.3f);
    frames(3);
    const glm::dvec3 moved = input().rightTip - startTip;
    EXPECT_GT(glm::length(moved), 0.05);
    app->shared.virtualTriggerRight.store(0.0f);
    frames(3);
    EXPECT_FALSE(edit->vrPull.pulling);
    EXPECT_NEAR(glm::length(positionOf(ids[0]) - (startVertex + moved)), 0.0, 1e-6);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(app->shared.statusText().rfind("Moved ", 0), 0u) << app->shared.statusText();
}

}  // namespace
}  // namespace zelt
