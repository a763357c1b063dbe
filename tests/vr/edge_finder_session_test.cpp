// The Edge Finder reached through the running program: a virtual session on lavapipe over the generated floor,
// the desktop's plane locked in the headset, the request counters the desktop's card raises, and the automatic
// run taken from the headset's EXTRAS ring with the simulated controllers.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include "generated_floor.h"
#include "running_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace zelt {
namespace {

struct FloorSession : test::RunningSession {
    FloorSession() : RunningSession(test::generatedFloor()) {}
    // Mirror pixels in the preview's orange.
    int orangePixels()
    {
        return mirrorPixelsWhere([](const std::uint8_t* p) {
            return p[0] > 235 && std::abs(p[1] - 150) < 20 && std::abs(p[2] - 40) < 25;
        });
    }
};

TEST(VrEdgeFinderSession, TheFloorsOutlineIsCommittedAsFourSquareLinesInOneUndoStep)
{
    FloorSession v;
    EXPECT_EQ(v.shared.edgeProjectedCount.load(), -1);
    const int plane = appendSavedPlane(v.shared, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0.03, 1, 0, 0.2, -0.1, 0.04, 1});
    ASSERT_TRUE(activateSavedWorkPlane(v.shared, plane));
    // The session takes the plane at one point of a frame and serves the step later in it: a step asked for in
    // the same moment as the plane could be served before the plane is taken.
    while (!v.shared.vrPlaneFromView.load() && !v.shared.vrEnded.load()) v.frames(1);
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
    // The refined plane is back on the desktop: level within 0.1 degrees and on the floor.
    std::lock_guard lock(v.shared.workPlaneMutex);
    EXPECT_NEAR(v.shared.workPlaneOrigin[2], 0.0f, 0.002f);
    EXPECT_GT(v.shared.workPlaneNormal[2], std::cos(0.1 * M_PI / 180));
    EXPECT_EQ(v.shared.workPlaneOn.load(), 1);
}

}  // namespace
}  // namespace zelt
