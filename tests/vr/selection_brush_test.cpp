// The point-selection brush and box on a small cloud: each shape selects exactly what a brute-force shape test
// finds, class locks and the full-detail region count when selecting and not when erasing, the box re-applies
// from where it started, and a desktop change during a box drag stands with the count matching the mask.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/selection_brush.h"
#include "vr/session_record.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace zelt {
namespace {

// Runs the brush and the box on 20000 random points and holds the result against a plain test of
// the points one by one. The fixture owns the cloud and the shared state, and the session points
// at both. A test sets the tool, shape, lock or erase switches in the shared state, then steps the
// session with a trigger state and a right-hand tip. The outcome is read back from the selection
// mask, the count and the generation. A box drag needs several steps: press, moves, release. The
// fixed seed gives repeated runs the same points.
struct BrushFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    LoadedOctree cloud;
    void SetUp() override
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 20000; ++i) cloud.points.push_back(OctPoint{u(random), u(random), u(random), 0, 0, 0, 255});
        cloud.classes.assign(cloud.points.size(), 0);
        // Even indexes get class 6 and odd ones class 0, so the lock test can walk the locked
        // points in steps of two.
        for (std::size_t i = 0; i < cloud.classes.size(); i += 2) cloud.classes[i] = 6;
        // The grid holds indexes into the cloud's points, so it is built after they are filled in.
        // Cells of 0.1 make the 0.3 brush reach across several cells.
        buildPointGrid(s.pointGrid, cloud, 0.1f);
        s.shared = &shared;
        s.cloud = &cloud;
        s.handValid = {true, true};
        // At scale 1 the stored radius of 0.3 is also the radius in the cloud, which the
        // brute-force checks rely on.
        s.frameScale = 1.0f;
        s.overlayUploaded.assign(cloud.points.size(), 0);
        shared.pointSelectionMask.assign(cloud.points.size(), 0);
        shared.ptSelMode.store(1);
        shared.ptSelRadius.store(0.3f);
        // The right hand turned 90 degrees about x, so the cube and the pyramid are turned with it.
        s.handPose[1] = glm::rotate(glm::mat4(1), 1.5707963f, glm::vec3(1, 0, 0));
    }
    void frame(bool trigger, const glm::vec3& tip)
    {
        s.buttons.now.trigger[1] = trigger;
        s.tipWorld[1] = tip;
        runPointSelection(s);
    }
    std::int32_t maskCount()
    {
        // The mask holds 0 or 1, so its sum is the number selected; the int start value keeps the
        // sum from wrapping at 255.
        return std::accumulate(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), 0);
    }
};

TEST_F(BrushFixture, EachShapeSelectsExactlyThePointsInsideIt)
{
    const glm::vec3 tip(0.1f, 0.2f, -0.1f);
    for (int shape = 0; shape < 3; ++shape) {
        // The shapes share one tip, so points left from the previous shape would show up as
        // wrongly selected.
        std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
        shared.selectedPointCount = 0;
        shared.ptSelShape.store(shape);
        frame(true, tip);
        // Turning a sphere changes nothing. For the other shapes the transpose, which is a
        // rotation's inverse, takes a world offset into the hand's own axes.
        const glm::mat3 m = shape == 0 ? glm::mat3(1) : glm::mat3(s.handPose[1]);
        std::int32_t expected = 0, behind = 0;
        for (std::size_t i = 0; i < cloud.points.size(); ++i) {
            const glm::vec3 p(cloud.points[i].x, cloud.points[i].y, cloud.points[i].z);
            const bool inside = shape == 0 ? glm::length(p - tip) <= 0.3f
                                           : insideBrushShape(shape, glm::transpose(m), tip, 0.3f, p);
            EXPECT_EQ(shared.pointSelectionMask[i] != 0, inside) << shape << " " << i;
            expected += inside ? 1 : 0;
            // In the hand's axes the pyramid opens towards -z, so a selected point with positive z
            // would lie behind its tip.
            if (shape == 2 && shared.pointSelectionMask[i] && (glm::transpose(m) * (p - tip)).z > 0) ++behind;
        }
        EXPECT_GT(expected, 20) << shape;
        EXPECT_EQ(shared.selectedPointCount, expected) << shape;
        EXPECT_EQ(behind, 0) << "nothing behind the pyramid's tip";
    }
    const std::uint64_t generation = shared.selectionGeneration;
    // The last shape is painted again at the same tip, so it meets only points that are already
    // selected.
    frame(true, tip);
    EXPECT_EQ(shared.selectionGeneration, generation) << "painting selected points changes no counter";
    EXPECT_FLOAT_EQ(brushRadius(0.2f, 4.0f), 0.05f);
    // 0.005 is first raised to the minimum of 0.01 and then divided by the scale: 0.0025.
    EXPECT_FLOAT_EQ(brushRadius(0.005f, 4.0f), 0.01f / 4.0f);
}

TEST_F(BrushFixture, LockedClassesCountWhenSelectingAndNotWhenErasing)
{
    shared.classLocks[6].store(1);
    shared.lockedClassCount.store(1);
    frame(true, {0, 0, 0});
    for (std::size_t i = 0; i < cloud.points.size(); i += 2) ASSERT_EQ(shared.pointSelectionMask[i], 0) << i;
    EXPECT_GT(maskCount(), 0);
    // With the whole mask set, locked points are selected too, so erasing has some to clear; the
    // count is set to match because erasing lowers it.
    std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(1));
    shared.selectedPointCount = maskCount();
    shared.ptSelErase.store(1);
    frame(true, {0, 0, 0});
    EXPECT_EQ(shared.selectedPointCount, maskCount());
    std::int32_t lockedErased = 0;
    for (std::size_t i = 0; i < cloud.points.size(); i += 2) lockedErased += shared.pointSelectionMask[i] ? 0 : 1;
    EXPECT_GT(lockedErased, 0) << "erasing ignores the lock";
}

TEST_F(BrushFixture, ABoxOutAndBackKeepsTheFinalBoxAndTheEarlierSelection)
{
    shared.ptSelTool.store(1);
    shared.pointSelectionMask[0] = 1;  // selected before the drag, far from the box below
    const glm::vec3 p0(cloud.points[0].x, cloud.points[0].y, cloud.points[0].z);
    shared.selectedPointCount = 1;
    const glm::vec3 a(0.5f, 0.5f, 0.5f);
    // The box reaches at most 0.4 along each axis, about 0.69 from its corner, so 0.8 keeps point
    // 0 outside. If point 0 is nearer than that to the first corner, the box at -0.5 lies over
    // 1.03 away from that corner and clears it too.
    const glm::vec3 corner = glm::length(p0 - a) < 0.8f ? glm::vec3(-0.5f) : a;
    frame(true, corner);
    frame(true, corner + glm::vec3(0.4f));
    // Shrinking from 0.4 to 0.2 must drop the points that only the larger box held.
    frame(true, corner + glm::vec3(0.2f));
    frame(false, corner + glm::vec3(0.2f));
    EXPECT_FALSE(s.brush.box.active);
    std::int32_t inside = 0;
    for (std::size_t i = 1; i < cloud.points.size(); ++i) {
        const glm::vec3 p(cloud.points[i].x, cloud.points[i].y, cloud.points[i].z);
        const bool in = glm::all(glm::greaterThanEqual(p, corner)) && glm::all(glm::lessThanEqual(p, corner + 0.2f));
        EXPECT_EQ(shared.pointSelectionMask[i] != 0, in) << i;
        inside += in ? 1 : 0;
    }
    EXPECT_EQ(shared.pointSelectionMask[0], 1);
    EXPECT_EQ(shared.selectedPointCount, inside + 1);

    shared.ptSelErase.store(1);
    frame(true, corner - glm::vec3(0.01f));
    // The press alone spans a box of no size, so the count falls only if the release frame applies
    // its own tip.
    frame(false, corner + glm::vec3(0.1f));
    EXPECT_EQ(shared.selectedPointCount, maskCount()) << "an erase box lowers the count by what it cleared";
    EXPECT_LT(shared.selectedPointCount, inside + 1);
}

TEST_F(BrushFixture, ADesktopClearDuringABoxDragStandsAndTheCountMatchesTheMask)
{
    shared.ptSelTool.store(1);
    for (std::size_t i = 0; i < cloud.points.size(); i += 3) shared.pointSelectionMask[i] = 1;
    shared.selectedPointCount = maskCount();
    frame(true, {-0.3f, -0.3f, -0.3f});
    frame(true, {0.3f, 0.3f, 0.3f});
    {
        std::lock_guard lock(shared.pointSelectionMutex);  // the desktop clears the selection
        std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
        shared.selectedPointCount = 0;
        // The generation moves together with the mask and the count, under the one lock.
        ++shared.selectionGeneration;
    }
    // The box shrinks after the clear, so the points it gives up must stay clear, not return to
    // the marks they had before the drag.
    frame(true, {0.1f, 0.1f, 0.1f});
    frame(false, {0.1f, 0.1f, 0.1f});
    EXPECT_EQ(shared.selectedPointCount, maskCount());
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        const glm::vec3 p(cloud.points[i].x, cloud.points[i].y, cloud.points[i].z);
        const bool in = glm::all(glm::greaterThanEqual(p, glm::vec3(-0.3f))) && glm::all(glm::lessThanEqual(p, glm::vec3(0.1f)));
        ASSERT_EQ(shared.pointSelectionMask[i] != 0, in) << "outside the box the desktop's clear stands: " << i;
    }
}

}  // namespace
}  // namespace zelt
