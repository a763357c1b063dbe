// Rival placements of the growing block compared by what they break of the placed scanners' free space: the
// rule by table, the choice among one scan's starts, and the placements a round holds back; and two placements of
// one round on one station.
#include <gtest/gtest.h>

#include <limits>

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

// n scans as far as the choice among starts looks at them; starts are added by hand.
struct Rivals : test::BlockLayout {
    BlockRounds rounds;

    explicit Rivals(std::size_t n) : BlockLayout(n) { rounds.reset(state); }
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

// A round's placement against what the block's placements broke so far: held back only above both the pair
// gate's lower limit (5 %, gate M) and three times the block's worst; a dirtier block lets a dirtier fit join,
// and a block of the anchor alone holds nothing back.
TEST(BlockRivals, APlacementBreakingFarMoreThanTheBlockAndThePairGateAllowWaits)
{
    const struct {
        double blockWorst, share;
        bool held;
    } cases[] = {
        {0.004, 0.12, true},    // a room laid a room away from a clean block
        {0.004, 0.045, false},  // under the gate's lower limit: a dirty true fit still joins
        {0.004, 0.055, true},   // just over it
        {0.03, 0.08, false},    // the block holds fits nearly as dirty
        {0.03, 0.095, true},    // more than three times them
        {-1, 0.12, false},      // nothing placed from a measured start yet: nothing to compare with
        {0.004, -1, false},     // not measured
    };
    for (const auto& c : cases) {
        Rivals s(3);
        s.rounds.placed[0] = s.rounds.placed[1] = 1;
        s.rounds.placingStart[1] = std::int64_t(s.start(1, 0, 0.006, c.blockWorst, c.blockWorst / 2));
        BlockDecision d;
        d.scan = 2;
        d.start = s.start(2, 5, 0.006, c.share / 3, c.share);
        std::vector<BlockDecision> placements{d};
        holdBackPlacementsBreakingTheBlock(s.rounds, placements);
        EXPECT_EQ(placements.empty(), c.held) << c.blockWorst << " then " << c.share;

        s.state.params.freeSpaceTest = false;
        placements = {d};
        holdBackPlacementsBreakingTheBlock(s.rounds, placements);
        EXPECT_EQ(placements.size(), 1u) << "the free-space test off";
    }
}

// Scan 0 placed at the origin; scans 1 to 3 waiting, each with one accepted start whose station lands at the
// given x, with the given score.
struct Round {
    BlockSearchState state;
    BlockRounds rounds;
    BlockSearchReport report;
    std::vector<BlockDecision> decisions;

    explicit Round(const std::vector<std::pair<double, double>>& landings)
    {
        state.scans.resize(landings.size() + 1);
        state.resizeSlots();
        for (SearchScan& s : state.scans) s.station = {0, 0, 0};
        rounds.reset(state);
        rounds.placed[0] = 1;
        for (std::size_t i = 0; i < landings.size(); ++i) {
            const std::int32_t scan = std::int32_t(i + 1);
            rounds.waiting[std::size_t(scan)] = 1;
            BlockStart start;
            start.scan = scan;
            start.verified = start.accepted = true;
            start.refinedPose = yawAndShift(0, landings[i].first, 0);
            start.reportRow = std::int64_t(report.startRows.size());
            StartRow row;
            row.scan = scan;
            row.accepted = true;
            report.startRows.push_back(row);
            rounds.starts.push_back(start);
            BlockDecision d;
            d.scan = scan;
            d.start = i;
            d.score = landings[i].second;
            d.confident = true;
            decisions.push_back(d);
        }
    }
    std::vector<std::int32_t> keptScans()
    {
        std::vector<std::int32_t> scans;
        std::vector<BlockDecision> kept = decisions;
        keepClearPlacements(rounds, kept, report);
        for (const BlockDecision& d : kept) scans.push_back(d.scan);
        return scans;
    }
};

TEST(BlockRivals, OfTwoPlacementsOfOneRoundOnOneStationTheBetterScoreIsKept)
{
    // Scans 1 and 2 land 0.3 m apart, scan 2 with the better score; scan 3 stands clear of both.
    Round r({{5.0, 100}, {5.3, 120}, {9.0, 80}});
    EXPECT_EQ(r.keptScans(), (std::vector<std::int32_t>{2, 3}));
    EXPECT_FALSE(r.rounds.starts[0].accepted);
    EXPECT_EQ(r.rounds.starts[0].reason, "landed on another station");
    EXPECT_FALSE(r.report.startRows[0].accepted);
    EXPECT_EQ(r.report.startRows[0].reason, "landed on another station");
    EXPECT_TRUE(r.rounds.starts[1].accepted);
    EXPECT_TRUE(r.report.startRows[2].accepted);
}

TEST(BlockRivals, APlacementOnAStationPlacedInAnEarlierRoundIsRefused)
{
    Round r({{0.2, 500}, {3.0, 100}});
    EXPECT_EQ(r.keptScans(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(r.rounds.starts[0].reason, "landed on another station");
}

TEST(BlockRivals, EqualScoresKeepTheEarlierDecisionAndWithoutClearanceOrStationsAllAreKept)
{
    Round equal({{5.0, 100}, {5.1, 100}});
    EXPECT_EQ(equal.keptScans(), (std::vector<std::int32_t>{1}));

    Round off({{5.0, 100}, {5.1, 120}, {0.0, 50}});
    off.state.params.stationClearance = 0;
    EXPECT_EQ(off.keptScans(), (std::vector<std::int32_t>{1, 2, 3}));

    Round unknown({{5.0, 100}, {5.1, 120}});
    unknown.state.scans[1].station[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(unknown.keptScans(), (std::vector<std::int32_t>{1, 2}));
}

}  // namespace
}  // namespace zelt
