// The Edge Finder reached through the running program: a virtual session on lavapipe over the generated floor,
// the desktop's plane locked in the headset, the request counters the desktop's card raises, and the automatic
// run taken from the headset's EXTRAS ring with the simulated controllers.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include "generated_floor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace zelt {
namespace {

struct FloorSession {
    VrShared shared;
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();

    FloorSession()
    {
        shared.virtualVr.store(1);
        shared.virtualRefreshHz.store(0);  // frames as fast as they are drawn
        shared.renderScale.store(0.3f);
        shared.mirrorRequestWidth.store(0);
        shared.mirrorHz.store(120);
        for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = -5, cloud->boundsMax[i] = 5;
        cloud->points = test::generatedFloor();
        testing::internal::CaptureStdout();
        shared.startVr(cloud, 3.0f, 2.0f);
        frames(3);
    }
    ~FloorSession()
    {
        shared.requestVrStop();
        while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shared.joinVrIfEnded();
        testing::internal::GetCapturedStdout();
    }
    // Mirror pixels in the preview's orange, in a mirror copied after this call.
    int orangePixels()
    {
        const auto serial = [&] {
            std::lock_guard lock(shared.mirrorMutex);
            return shared.mirrorSerial;
        };
        const std::uint64_t target = serial() + 2;
        while (serial() < target && !shared.vrEnded.load()) frames(1);
        std::lock_guard lock(shared.mirrorMutex);
        int n = 0;
        for (std::size_t i = 0; i + 3 < shared.mirrorPixels.size(); i += 4) {
            const std::uint8_t* p = &shared.mirrorPixels[i];
            if (p[0] > 235 && std::abs(p[1] - 150) < 20 && std::abs(p[2] - 40) < 25) ++n;
        }
        return n;
    }
    // Waits until the session has run n more frames.
    void frames(std::uint64_t n)
    {
        const std::uint64_t target = shared.vrFrameCount.load() + n;
        while (shared.vrFrameCount.load() < target && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(shared.vrFrameCount.load(), target) << "the session stopped: " << shared.statusText();
    }
};

TEST(VrEdgeFinderSession, TheFloorsOutlineIsCommittedAsFourSquareLinesInOneUndoStep)
{
    FloorSession v;
    EXPECT_EQ(v.shared.edgeProjectedCount.load(), -1);
    const int plane = appendSavedPlane(v.shared, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0.03, 1, 0, 0.2, -0.1, 0.04, 1});
    ASSERT_TRUE(activateSavedWorkPlane(v.shared, plane));
    v.shared.betaEdgeFinder.store(1);
    v.shared.betaStep.store(2);
    v.shared.edgeStepRequests.fetch_add(1);
    v.frames(3);
    EXPECT_GT(v.shared.edgeProjectedCount.load(), 50000) << "the slab's points, without the deleted ones";
    EXPECT_LT(v.shared.edgeProjectedCount.load(), 60000);
    EXPECT_EQ(v.orangePixels(), 0);
    v.shared.betaStep.store(4);
    v.shared.edgeStepRequests.fetch_add(1);
    v.frames(5);
    EXPECT_GT(v.shared.edgePreviewCount.load(), 100) << "the raw outline, holes and all";
    EXPECT_GT(v.orangePixels(), 20) << "the preview is drawn in the headset";
    v.shared.edgeClearRequests.fetch_add(1);
    v.frames(5);
    EXPECT_EQ(v.shared.edgeProjectedCount.load(), -1);
    EXPECT_EQ(v.shared.edgePreviewCount.load(), 0);
    EXPECT_EQ(v.orangePixels(), 0);

    v.shared.betaAlphaM.store(0.05f);
    v.shared.betaSimpTol.store(0.05f);
    v.shared.betaSimpMinLen.store(0.5f);
    v.shared.betaSimpOrtho.store(1);
    // The headset's own way in: right B opens the EXTRAS ring, the left stick pushed up takes AUTO-EDGE.
    v.shared.virtualFaceBRight.store(1);
    v.frames(3);
    v.shared.virtualFaceBRight.store(0);
    v.shared.virtualLeftStick[1].store(1.0f);
    v.frames(3);
    v.shared.virtualLeftStick[1].store(0.0f);
    v.frames(3);
    EXPECT_EQ(v.shared.autoEdgeRequests.load(), 1u);
    std::vector<std::pair<glm::dvec3, glm::dvec3>> lines;
    {
        std::lock_guard lock(v.shared.stateMutex);
        for (const LineRecord& l : v.shared.lines) lines.push_back({l.a, l.b});
    }
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::dvec3 d = glm::normalize(lines[i].second - lines[i].first);
        const glm::dvec3 next = glm::normalize(lines[(i + 1) % 4].second - lines[(i + 1) % 4].first);
        EXPECT_NEAR(glm::dot(d, next), 0.0, 1e-6);
        EXPECT_NEAR(lines[i].first.z, 0.0, 0.01) << "on the refined plane";
    }
    {
        std::lock_guard lock(v.shared.vrEditMutex);
        ASSERT_EQ(v.shared.vrEdits.size(), 1u);
        EXPECT_EQ(v.shared.vrEdits[0].kind, 0);
    }
    EXPECT_EQ(v.shared.edgeProjectedCount.load(), -1);
    EXPECT_EQ(v.shared.edgePreviewCount.load(), 0);
}

}  // namespace
}  // namespace zelt
