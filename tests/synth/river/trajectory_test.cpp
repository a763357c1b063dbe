// The aircraft's pose along a strip and the trajectory rows written from it.
#include "synth/river/flight_plan.h"
#include "synth/river/height_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::synth::river {
namespace {

// Plans strips over a flat ground, takes poses from stripPose at several times, and passes them to
// appendTrajectoryRow to check the text. Strips in the four compass directions cover the headings
// where the angle wraps round.
TEST(RiverTrajectory, PoseFollowsTheGroundAndHeadingsStayInTheirRange)
{
    Params p;
    std::vector<Strip> strips;
    planStrips(p, 1500, 800, strips);
    HeightGrid ground;
    ground.init(1500, 800, 10);
    std::fill(ground.values.begin(), ground.values.end(), 300.0f);
    // Strip 1 flies east, strip 2 west, strip 9 north, strip 10 south.
    const double expected[4] = {90, 270, 0, 180};
    const std::size_t which[4] = {0, 1, 8, 9};
    for (int k = 0; k < 4; ++k) {
        const Strip& s = strips[which[k]];
        for (double t : {0.0, 13.7, 40.0}) {
            const Pose pose = stripPose(s, t, p, ground);
            // The ground is 300 m everywhere, so the pose must lie about 100 m above it.
            EXPECT_NEAR(pose.position.z, 400, 0.27);
            // atan2 counts anticlockwise from east, a heading clockwise from north. Flying west
            // gives 90 - 180 = -90, and remainder makes that equal to 270.
            const double heading = 90 - std::atan2(pose.forward.y, pose.forward.x) * 180 / M_PI;
            EXPECT_NEAR(std::remainder(heading - expected[k], 360), 0, 2) << which[k];
            std::string row;
            appendTrajectoryRow(row, s, t, pose, p);
            // The heading follows the third comma from the end, before strip and mission; stod
            // stops at the next comma.
            const double written = std::stod(row.substr(row.rfind(',', row.rfind(',', row.rfind(',') - 1) - 1) + 1));
            EXPECT_GT(written, -90) << row;
            EXPECT_LE(written, 270) << row;
            EXPECT_NEAR(pose.right.x * pose.forward.x + pose.right.y * pose.forward.y, 0, 1e-12);
            EXPECT_NEAR(std::hypot(std::hypot(pose.down.x, pose.down.y), pose.down.z), 1, 1e-12);
            EXPECT_LT(pose.down.z, -0.999);
        }
    }
    std::string row;
    appendTrajectoryRow(row, strips[0], 0, stripPose(strips[0], 0, p, ground), p);
    EXPECT_EQ(row.rfind("219600.00,4610", 0), 0u) << row;
    EXPECT_EQ(row.substr(row.size() - 6), ",1,1\r\n");
    int commas = 0;
    for (char c : row) commas += c == ',';
    EXPECT_EQ(commas, 8);
}

}  // namespace
}  // namespace zelt::synth::river
