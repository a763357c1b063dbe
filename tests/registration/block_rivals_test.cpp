// Rival placements of the growing block compared by what they break of the placed scanners' free space: the
// rule by table, the choice among one scan's starts, and the placements a round holds back.
#include <gtest/gtest.h>

#include "block_scene.h"
#include "registration/block_rivals.h"

namespace zelt {
namespace {

using test::yawAndShift;

TEST(BlockRivals, AShareSeveralTimesARivalsOutsideTheNoiseIsOutclassed)
{
    const struct {
        double share, rival;
        bool outclassed;
    } cases[] = {
        {0.03, 0.001, true},     // a swapped room against a clean fit
        {0.012, 0.001, false},   // within three times the noise floor
        {0.016, 0.001, true},    // just past it
        {0.10, 0.03, true},      // both dirty, one clearly more
        {0.08, 0.03, false},     // both dirty, alike
        {0.004, 0.0001, false},  // both noise
        {-1, 0.001, false},      // not measured
        {0.3, -1, false},        // no measured rival
        {0.001, 0.03, false},    // the cleaner one is never outclassed
    };
    for (const auto& c : cases)
        EXPECT_EQ(freeSpaceOutclassed(c.share, c.rival), c.outclassed) << c.share << " against " << c.rival;
}

// n scans with walls and a small sample, as far as the choice among starts looks at them; starts are added by hand.
struct Rivals {
    BlockSearchState state;
    BlockRounds rounds;
    std::vector<float> points = test::sampleBoxes({{{-1, -1, 0}, {1, 1, 2}}}, 0.2, 1);

    explicit Rivals(std::size_t n)
    {
        state.scans.resize(n);
        state.resizeSlots();
        for (std::size_t i = 0; i < n; ++i) {
            state.scans[i].points = &points;
            state.scans[i].station = {0, 0, 0};
            state.maps[i].hasWalls = true;
            state.samples[i] = points;
        }
        rounds.reset(state);
    }
    std::size_t start(std::int32_t scan, double x, double rmse, double freeSpaceA, double freeSpaceB)
    {
        BlockStart s;
        s.scan = scan;
        s.accepted = s.verified = true;
        s.refinedPose = yawAndShift(0, x, 0);
        s.memberRmse = rmse;
        s.result.structureFraction = 0.3;
        s.strongMembers = 3;
        s.freeSpaceA = freeSpaceA;
        s.freeSpaceB = freeSpaceB;
        rounds.scanStarts[std::size_t(scan)].push_back(rounds.starts.size());
        rounds.starts.push_back(s);
        return rounds.starts.size() - 1;
    }
};

// Two distinct placements of one scan: the one with the better fit puts 8 % of its points where a placed scanner
// saw through, the other breaks 0.2 %. The cleaner one is chosen, alone (ratio 1e9); with the free-space test off
// the fit decides as before.
TEST(BlockRivals, AScansStartThatBreaksSeveralTimesARivalsFreeSpaceLoses)
{
    Rivals s(2);
    s.start(1, 0, 0.005, 0.08, 0.01);
    const std::size_t clean = s.start(1, 5, 0.007, 0.001, 0.002);
    BlockDecision d;
    ASSERT_TRUE(decideBlockScan(s.rounds, 1, 1, d));
    EXPECT_EQ(d.start, clean);
    EXPECT_EQ(d.ratio, 1e9);
    EXPECT_TRUE(d.confident);

    s.state.params.freeSpaceTest = false;
    ASSERT_TRUE(decideBlockScan(s.rounds, 1, 1, d));
    EXPECT_EQ(d.start, 0u);
    EXPECT_NEAR(d.ratio, 0.007 / 0.005, 1e-12);
}

// A round's confident placements: the scan whose start breaks 12 % waits while another is placed at 0.3 %; one
// at 1.2 % (within three times the noise floor of the cleanest) and one not measured are placed with it.
TEST(BlockRivals, ARoundHoldsBackPlacementsOutclassedByAnother)
{
    Rivals s(5);
    std::vector<BlockDecision> placements;
    const auto place = [&](std::int32_t scan, double a, double b) {
        BlockDecision d;
        d.scan = scan;
        d.start = s.start(scan, 0, 0.006, a, b);
        d.confident = true;
        placements.push_back(d);
    };
    place(1, 0.12, 0.03);
    place(2, 0.003, 0.001);
    place(3, 0.004, 0.012);
    place(4, -1, -1);
    holdBackOutclassedPlacements(s.rounds, placements);
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0].scan, 2);
    EXPECT_EQ(placements[1].scan, 3);
    EXPECT_EQ(placements[2].scan, 4);

    std::vector<BlockDecision> alone{placements[0]};
    s.rounds.starts[alone[0].start].freeSpaceA = 0.2;  // the only placement of a round is never held back
    holdBackOutclassedPlacements(s.rounds, alone);
    EXPECT_EQ(alone.size(), 1u);
}

}  // namespace
}  // namespace zelt
