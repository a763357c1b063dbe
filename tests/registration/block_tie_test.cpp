// One scan checked against scans placed together, as the growing block checks a start: the reference is merged
// from the placed scans nearest it, so the structure it matches adds up over them where each alone holds too little.
#include "registration/block_tie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "registration/icp_step.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

// The room scanned from three stations along it, each scan keeping the third of the room around its station,
// all placed where they belong; the room scanned once more from a fourth station, standing 0.12 m and 1.5
// degrees off.
struct ThirdsOfARoom {
    std::vector<std::vector<float>> clouds;
    std::vector<SearchScan> scans;
    const Pose4 off = test::yawAndShift(1.5, 0.12, -0.05);

    ThirdsOfARoom()
    {
        const double cuts[] = {-5, -5.0 / 3, 5.0 / 3, 5};
        for (int k = 0; k < 3; ++k) {
            std::vector<float> third;
            const std::vector<float> room = test::room(std::uint32_t(k + 2));
            for (std::size_t i = 0; i + 2 < room.size(); i += 3)
                if (room[i] >= cuts[k] && room[i] < cuts[k + 1]) third.insert(third.end(), {room[i], room[i + 1], room[i + 2]});
            clouds.push_back(std::move(third));
        }
        clouds.push_back(test::moved(test::room(1), off));
        for (std::size_t k = 0; k < clouds.size(); ++k) {
            SearchScan s;
            s.points = &clouds[k];
            s.station = k < 3 ? std::array<double, 3>{(cuts[k] + cuts[k + 1]) / 2, 0, 1.5}
                              : std::array<double, 3>{off[0] * -1 + off[4] * 2 + off[12], off[1] * -1 + off[5] * 2 + off[13], 1.5};
            scans.push_back(s);
        }
    }
};

TEST(BlockTie, TheStructureMatchedAddsUpOverThePlacedScansNearest)
{
    const ThirdsOfARoom site;
    SearchParams params;
    params.freeSpaceTest = false;  // the thirds see no whole room: the free space is not what this measures
    // Each third alone as the placed scans: the most structure one of them holds.
    std::int32_t mostOfOne = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> placed(4, 0);
        placed[k] = 1;
        const BlockStart alone = checkAgainstPlacedScans(site.scans, params, placed, 3);
        ASSERT_TRUE(alone.verified) << k;
        EXPECT_EQ(alone.memberCount, 1u) << k;
        mostOfOne = std::max(mostOfOne, alone.result.structureMatched);
    }
    // A gate no one of them passes, the three together pass.
    params.minStructurePoints = mostOfOne + 1;
    const BlockStart all = checkAgainstPlacedScans(site.scans, params, {1, 1, 1, 0}, 3);
    ASSERT_TRUE(all.accepted) << all.reason;
    EXPECT_EQ(all.memberCount, 3u);
    EXPECT_GE(all.result.structureMatched, params.minStructurePoints);
    // The fit carries the scan back where it belongs.
    const Pose4 back = poseMultiply(all.refinedPose, site.off);
    EXPECT_LT(poseAngle(back) * 180 / test::kPi, 0.05);
    EXPECT_NEAR(back[12], 0, 0.01);
    EXPECT_NEAR(back[13], 0, 0.01);
}

TEST(BlockTie, NoPlacedScanWithinReachLeavesItUnchecked)
{
    ThirdsOfARoom site;
    for (std::size_t k = 0; k < 3; ++k) site.scans[k].station[0] += 60;
    const BlockStart far = checkAgainstPlacedScans(site.scans, SearchParams{}, {1, 1, 1, 0}, 3);
    EXPECT_FALSE(far.verified);
    EXPECT_FALSE(far.accepted);
}

}  // namespace
}  // namespace zelt
