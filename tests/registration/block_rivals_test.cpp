// One block round's placements checked against one another: two scans of one round must not land on one station.
#include <gtest/gtest.h>

#include "registration/block_rivals.h"
#include "block_scene.h"

namespace zelt {
namespace {

using test::yawAndShift;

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
        for (const BlockDecision& d : keepClearPlacements(rounds, decisions, report)) scans.push_back(d.scan);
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

// Scan 0 placed, scan 1 a second scan of the same room with accepted starts at the given poses, checked against a
// reference of scan 0 alone.
std::vector<std::string> reasonsAfterRivals(const std::vector<Pose4>& starts, bool gate)
{
    const Pose4 truth = yawAndShift(10, 0.5, 0.5);
    test::Scene scene;
    test::roomPair(scene, truth);
    scene.state.params.freeSpaceTest = gate;
    scene.prepare();
    BlockRounds rounds;
    rounds.reset(scene.state);
    rounds.placed[0] = 1;
    rounds.waiting[1] = 1;
    rounds.specs["ref"] = ReferenceSpec{0, 0, 0, 10, {0}};
    BlockSearchReport report;
    for (const Pose4& pose : starts) {
        BlockStart s;
        s.scan = 1;
        s.verified = s.accepted = true;
        s.refinedPose = poseMultiply(pose, truth);
        s.referenceUsed = "ref";
        s.reportRow = std::int64_t(report.startRows.size());
        report.startRows.emplace_back();
        rounds.scanStarts[1].push_back(rounds.starts.size());
        rounds.starts.push_back(s);
    }
    refuseFreeSpaceRivals(rounds, 1, report);
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < rounds.starts.size(); ++i) {
        EXPECT_EQ(rounds.starts[i].accepted, rounds.starts[i].reason.empty());
        EXPECT_EQ(report.startRows[i].reason, rounds.starts[i].reason);
        reasons.push_back(rounds.starts[i].reason);
    }
    return reasons;
}

// The true pose breaks none of scan 0's free space; a start one metre off puts a wall where scan 0 saw through
// the room and loses to it. A start alone, or two that break alike, or the gate off: nothing is refused.
TEST(BlockRivals, AnAcceptedStartBreakingSeveralTimesARivalsFreeSpaceIsRefused)
{
    const Pose4 near = yawAndShift(0, 0.02, 0), off = yawAndShift(0, 1.0, 0);
    EXPECT_EQ(reasonsAfterRivals({off, kIdentityPose}, true), (std::vector<std::string>{"free space", ""}));
    EXPECT_EQ(reasonsAfterRivals({off}, true), (std::vector<std::string>{""}));
    EXPECT_EQ(reasonsAfterRivals({kIdentityPose, near}, true), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(reasonsAfterRivals({off, kIdentityPose}, false), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace zelt
