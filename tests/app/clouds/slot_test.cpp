/*
 * Checks that a cloud slot splits a pose matrix into position, rotation and scale about its active
 * pivot, and that a refused matrix leaves position and scale untouched.
 */
#include "app/clouds/slot.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(CloudSlotPose, SetPoseMatrixKeepsTheActivePivot)
{
    CloudSlot slot;
    slot.pivots = {{"corner", 2, 0, 0}};
    slot.activePivot = 0;
    const CloudTransform t{{5, 6, 7}, {0, 0, 90}, 2};
    // The matrix is built about the slot's own pivot (2, 0, 0); with the 90 degree turn and scale
    // 2, splitting it about another point would give a different position.
    ASSERT_TRUE(slot.setPoseMatrix(poseFromTransform(t, {2, 0, 0})));
    EXPECT_NEAR(slot.position[0], 5, 1e-9);
    EXPECT_NEAR(slot.position[2], 7, 1e-9);
    EXPECT_NEAR(slot.rotation[2], 90, 1e-9);
    EXPECT_NEAR(slot.scale, 2, 1e-12);
}

TEST(CloudSlotPose, RefusesANonFinitePoseWithASentence)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        std::size_t element;
        double value;
    } cases[] = {{12, nan}, {13, inf}, {0, inf}, {5, -inf}, {15, nan}, {0, 2e9}};
    // 2e9 is finite, so testing for NaN and infinity alone would let the last case through.
    for (const auto& c : cases) {
        CloudSlot slot;
        slot.name = "A";
        slot.position[0] = 1;
        PoseMatrix pose = kIdentityPose;
        pose[c.element] = c.value;
        std::string error;
        EXPECT_FALSE(slot.setPoseMatrix(pose, &error)) << c.element;
        EXPECT_NE(error.find("'A'"), std::string::npos) << error;
        EXPECT_EQ(slot.position[0], 1);
        EXPECT_EQ(slot.scale, 1);
    }
}

}  // namespace
}  // namespace zelt
