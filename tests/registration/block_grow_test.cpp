// The growing block of the block search: its starts and their merging, the pose agreement, the reference clouds
// and the start checks, the choice among a scan's starts, the rewrite of the pair verdicts, and the loop check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "block_scene.h"
#include "registration/block_grow.h"
#include "registration/block_loops.h"
#include "registration/block_reference.h"

namespace zelt {
namespace {

using test::yawAndShift;

using Layout = test::BlockLayout;

EdgeSolution solution(std::int32_t hypothesis, const Pose4& pose, double rmse, double colour = -2)
{
    EdgeSolution s;
    s.hypothesis = hypothesis;
    s.pose = pose;
    s.result.rmse = rmse;
    s.result.tagCorrelation = colour;
    return s;
}

PairEdge edge(std::int32_t a, std::int32_t b, std::vector<EdgeSolution> solutions, bool accepted)
{
    PairEdge e;
    e.a = a, e.b = b;
    e.solutions = std::move(solutions);
    e.hypotheses.resize(8);
    if (!e.solutions.empty()) e.pose = e.solutions.front().pose, e.hypothesis = e.solutions.front().hypothesis;
    e.accepted = accepted;
    if (!accepted) e.reason = "twin ambiguity";
    return e;
}

TEST(BlockStarts, ProposalsOfOneScanMergeWithinHalfAMetreAndThreeDegrees)
{
    Layout layout(3);
    BlockRounds rounds;
    rounds.reset(layout.state);
    rounds.placed[0] = rounds.placed[1] = 1;
    rounds.world[1] = yawAndShift(0, 10, 0);
    const auto propose = [&](std::int32_t neighbour, std::int32_t k, const Pose4& pose, bool scanIsB = true) {
        rounds.scan = 2;
        rounds.neighbour = neighbour;
        rounds.scanIsB = scanIsB;
        rounds.stationPoint = rounds.station(2);
        addBlockStart(rounds, k, 1, pose);
    };
    propose(0, 0, yawAndShift(0, 5, 0));
    propose(1, 0, yawAndShift(1, -4.7, 0));  // 0.3 m and 1 degree from the first in the block's frame
    ASSERT_EQ(rounds.starts.size(), 1u);
    EXPECT_EQ(rounds.starts[0].support, 2);
    propose(1, 0, yawAndShift(1, -4.7, 0));  // the same proposal again
    propose(0, 1, yawAndShift(0, 5.1, 0));   // the first neighbour once more, coinciding
    EXPECT_EQ(rounds.starts.size(), 1u);
    EXPECT_EQ(rounds.starts[0].support, 2);
    propose(1, 3, yawAndShift(0, -4.4, 0));  // 0.6 m away: a start of its own
    ASSERT_EQ(rounds.starts.size(), 2u);
    EXPECT_EQ(rounds.starts[1].support, 1);
    EXPECT_EQ(rounds.starts[1].neighbour, 1);
    EXPECT_EQ(rounds.starts[1].hypothesis, 3);
    propose(0, 4, yawAndShift(0, -20, 0), false);  // the scan is the edge's a: the pose is inverted
    ASSERT_EQ(rounds.starts.size(), 3u);
    EXPECT_NEAR(rounds.starts[2].startPose[12], 20, 1e-9);
    EXPECT_EQ(rounds.scanStarts[2], (std::vector<std::size_t>{0, 1, 2}));

    layout.state.scans[2].station[0] = std::numeric_limits<double>::quiet_NaN();
    layout.state.maps[2].centreX = 3, layout.state.maps[2].centreY = 4;
    const auto s = rounds.station(2);
    EXPECT_EQ(s, (std::array<double, 3>{3, 4, 0}));
}

// A start already refused is never checked again, so a coinciding proposal from another neighbour opens a start of
// its own instead of merging into it; one not yet checked, or accepted, still takes it as support.
TEST(BlockStarts, AProposalNextToARefusedStartBecomesAStartOfItsOwn)
{
    const struct {
        bool verified, accepted;
        std::size_t starts;
        std::int32_t firstSupport;
    } cases[] = {{false, false, 1, 3}, {true, true, 1, 3}, {true, false, 2, 1}};
    for (const auto& c : cases) {
        Layout layout(4);
        BlockRounds rounds;
        rounds.reset(layout.state);
        rounds.placed[0] = rounds.placed[1] = rounds.placed[2] = 1;
        const auto propose = [&](std::int32_t neighbour, std::int32_t k, const Pose4& pose) {
            rounds.scan = 3;
            rounds.neighbour = neighbour;
            rounds.stationPoint = rounds.station(3);
            addBlockStart(rounds, k, 1, pose);
        };
        propose(0, 0, yawAndShift(0, 5, 0));
        rounds.starts[0].verified = c.verified;
        rounds.starts[0].accepted = c.accepted;
        propose(1, 2, yawAndShift(1, 5.3, 0));  // 0.3 m and 1 degree from the first
        propose(2, 4, yawAndShift(0, 5.1, 0));  // coinciding with both
        SCOPED_TRACE(c.verified ? (c.accepted ? "accepted" : "refused") : "unchecked");
        ASSERT_EQ(rounds.starts.size(), c.starts);
        EXPECT_EQ(rounds.starts[0].support, c.firstSupport);
        if (c.starts < 2) continue;
        EXPECT_EQ(rounds.starts[1].neighbour, 1);
        EXPECT_EQ(rounds.starts[1].hypothesis, 2);
        EXPECT_EQ(rounds.starts[1].support, 2);  // the third proposal merged into the new start
        EXPECT_FALSE(rounds.starts[1].verified);
        EXPECT_EQ(rounds.scanStarts[3], (std::vector<std::size_t>{0, 1}));
    }
}

TEST(BlockStarts, PoseDifferenceEdgeDirectionAgreementAndScore)
{
    double distance = 0, angle = 0;
    EXPECT_NEAR(poseDifferenceAt(kIdentityPose, yawAndShift(90, 0, 0), {1, 0, 0}, distance, angle), 90, 1e-9);
    EXPECT_NEAR(distance, std::sqrt(2.0), 1e-12);

    const PairEdge e = edge(2, 5, {solution(4, yawAndShift(10, 1, 2), 0.01)}, true);
    EXPECT_EQ(edgePoseToward(e, 0, 5, 2), e.solutions[0].pose);
    const Pose4 back = edgePoseToward(e, 0, 2, 5);
    const Pose4 inv = poseInverse(e.solutions[0].pose);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], inv[i], 1e-12);

    std::vector<PairEdge> edges{edge(0, 1, {}, false), e};
    const EdgeIndex index = indexEdgesWithSolutions(edges);
    EXPECT_EQ(findEdge(index, edges, 5, 2), &edges[1]);
    EXPECT_EQ(findEdge(index, edges, 2, 5), &edges[1]);
    EXPECT_EQ(findEdge(index, edges, 0, 1), nullptr);  // no solution

    Layout layout(2);
    BlockRounds rounds;
    rounds.reset(layout.state);
    rounds.world[1] = yawAndShift(0, 5, 0);
    PairEdge ab = edge(0, 1, {}, true);
    const struct {
        Pose4 pose;
        bool agrees;
    } cases[] = {{yawAndShift(0, 5.2, 0), true},
                 {yawAndShift(0, 5.4, 0), false},
                 {yawAndShift(1.5, 5, 0), true},
                 {yawAndShift(2.5, 5, 0), false}};
    for (const auto& c : cases) EXPECT_EQ(edgeAgreesWithBlock(rounds, ab, c.pose), c.agrees) << c.pose[12];

    BlockStart s;
    s.memberRmse = 0;
    s.result.matchedFraction = 0.6;
    s.result.structureFraction = 0.4;
    EXPECT_DOUBLE_EQ(blockStartScore(s, 4), 1e6);
    s.memberRmse = 0.01;
    EXPECT_DOUBLE_EQ(blockStartScore(s, 1), 100);
    EXPECT_DOUBLE_EQ(blockStartScore(s, 2), 0.6);
    EXPECT_DOUBLE_EQ(blockStartScore(s, 3), 0.75 * 0.4);  // colour unknown counts as 0.5
    s.memberColour = 0.8;
    EXPECT_DOUBLE_EQ(blockStartScore(s, 3), 0.9 * 0.4);
    EXPECT_DOUBLE_EQ(blockStartScore(s, 7), 0.4);
}

TEST(BlockGrow, ClustersGetTheirReferenceKeyFromTheNearestPlacedScans)
{
    Layout layout(8);
    SearchParams& p = layout.state.params;
    BlockRounds rounds;
    rounds.reset(layout.state);
    rounds.placed[0] = rounds.placed[4] = rounds.placed[2] = 1;
    rounds.world[4] = yawAndShift(0, 8, -4);   // 1.5 m from the cluster's centre
    rounds.world[2] = yawAndShift(0, 38, 0);   // beyond the first cluster's spread + reach, near the second
    rounds.world[0] = yawAndShift(0, -30, 0);  // far, but it proposed the starts
    rounds.reach[7] = 9;
    rounds.waiting[7] = 1;
    const auto start = [&](double x, double y, double z) {
        BlockStart s;
        s.scan = 7;
        s.neighbour = 0;
        s.startPose = kIdentityPose;
        s.startPose[12] = x, s.startPose[13] = y, s.startPose[14] = z;
        rounds.scanStarts[7].push_back(rounds.starts.size());
        rounds.starts.push_back(s);
    };
    start(4.4, -3.1, 0.4);
    start(9.4, -3.1, 0.4);   // centre (6.9, -3.1, 0.4), spread 2.5
    start(30, -3.1, 0.4);    // more than 10 m from the first: a cluster of its own
    planScanReferences(rounds, 7);
    EXPECT_EQ(rounds.starts[0].referenceKey, "7|3,-2,0,12|0,4,");  // radius 2.5 + min(9 + 1, 40)
    EXPECT_EQ(rounds.starts[1].referenceKey, rounds.starts[0].referenceKey);
    const ReferenceSpec& spec = rounds.specs.at("7|3,-2,0,12|0,4,");
    EXPECT_NEAR(spec.centreX, 6.9, 1e-12);
    EXPECT_NEAR(spec.radius, 12.5, 1e-12);
    EXPECT_EQ(rounds.starts[2].referenceKey, "7|15,-2,0,10|0,2,");
    EXPECT_EQ(blockReferenceKey(7, {6.9, -3.1, 0.4}, 12.5, {0, 4}), "7|3,-2,0,12|0,4,");

    p.maxReferences = 1;  // the proposer comes first (distance -1)
    planScanReferences(rounds, 7);
    EXPECT_EQ(rounds.starts[0].referenceKey, "7|3,-2,0,12|0,");

    // More proposers than a reference holds: the nearest of them are kept, not the lowest indices.
    p.maxReferences = 2;
    rounds.placed[1] = rounds.placed[3] = 1;
    rounds.world[1] = yawAndShift(0, 6, -2);
    rounds.world[3] = yawAndShift(0, 7, -3);
    start(5, -3.1, 0.4);
    rounds.starts.back().neighbour = 1;
    start(8, -3.1, 0.4);
    rounds.starts.back().neighbour = 3;
    planScanReferences(rounds, 7);
    EXPECT_EQ(rounds.specs.at(rounds.starts[0].referenceKey).members, (std::vector<std::int32_t>{1, 3}));
}

TEST(BlockGrow, TheChoiceAmongAScansStartsNeedsADistinctRunnerUpBeaten)
{
    Layout layout(2);
    BlockRounds rounds;
    rounds.reset(layout.state);
    const auto start = [&](double x, double yaw, double rmse, double structure) {
        BlockStart s;
        s.scan = 1;
        s.accepted = s.verified = true;
        s.refinedPose = yawAndShift(yaw, x, 0);
        s.memberRmse = rmse;
        s.result.structureFraction = structure;
        s.strongMembers = 3;
        rounds.scanStarts[1].push_back(rounds.starts.size());
        rounds.starts.push_back(s);
    };
    start(0, 0, 0.005, 0.3);
    start(0.8, 3, 0.006, 0.3);  // the same placement: one representative
    BlockDecision d;
    ASSERT_TRUE(decideBlockScan(rounds, 1, 1, d));
    EXPECT_EQ(d.start, 0u);
    EXPECT_EQ(d.ratio, 1e9);
    EXPECT_TRUE(d.confident);

    start(3, 0, 0.0052, 0.2);  // a distinct rival within 1.1 x the RMSE: structure decides, 0.3 / 0.2
    ASSERT_TRUE(decideBlockScan(rounds, 1, 1, d));
    EXPECT_EQ(d.start, 0u);
    EXPECT_NEAR(d.ratio, 1.5, 1e-12);
    EXPECT_TRUE(d.confident);
    rounds.starts[2].result.structureFraction = 0.32;  // the rival has more structure: it is chosen, narrowly
    ASSERT_TRUE(decideBlockScan(rounds, 1, 1, d));
    EXPECT_EQ(d.start, 2u);
    EXPECT_NEAR(d.ratio, 0.32 / 0.3, 1e-12);
    EXPECT_FALSE(d.confident);
    rounds.starts[2].memberRmse = 0.008;  // far worse RMSE: the ratio is the RMSEs'
    ASSERT_TRUE(decideBlockScan(rounds, 1, 1, d));
    EXPECT_EQ(d.start, 0u);
    EXPECT_NEAR(d.ratio, 1.6, 1e-12);
    EXPECT_TRUE(d.confident);

    rounds.starts[0].strongMembers = 1;  // with two scans placed, two strong members (or support 2) are needed
    ASSERT_TRUE(decideBlockScan(rounds, 1, 2, d));
    EXPECT_FALSE(d.confident);
    rounds.starts[0].support = 2;
    ASSERT_TRUE(decideBlockScan(rounds, 1, 2, d));
    EXPECT_TRUE(d.confident);
    rounds.starts[0].memberColour = 0.2;  // below minStartColour 0.45
    ASSERT_TRUE(decideBlockScan(rounds, 1, 2, d));
    EXPECT_FALSE(d.confident);

    for (BlockStart& s : rounds.starts) s.accepted = false;
    EXPECT_FALSE(decideBlockScan(rounds, 1, 1, d));
}

// Nothing waits (every scan counts as placed, at the identity): the rounds end at once and the rewrite judges
// each edge against the block.
TEST(BlockGrow, TheRewriteAdoptsAgreeingSolutionsAndWithdrawsDisagreeingVerdicts)
{
    for (const bool rewrite : {true, false}) {
        Layout layout(3);
        layout.state.params.scansToPlace = {99};  // lists nothing: every scan is placed
        layout.state.params.rewriteDisagreeing = rewrite;
        layout.state.edges = {edge(0, 1, {solution(0, kIdentityPose, 0.01)}, true),
                              edge(0, 2, {solution(2, yawAndShift(0, 1, 0), 0.01)}, true),
                              edge(1, 2, {solution(1, yawAndShift(0, 1, 0), 0.008), solution(5, yawAndShift(0.5, 0.1, 0), 0.01)}, false)};
        layout.state.edges[2].hypotheses[5].mapScore = 0.42;
        BlockSearchReport report;
        growBlock(layout.state, report);
        const std::vector<PairEdge>& e = layout.state.edges;
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(report.rounds, 0u);
        EXPECT_EQ(report.anchor, -1);
        EXPECT_TRUE(e[0].accepted && e[0].agreesWithBlock);
        EXPECT_EQ(e[1].accepted, !rewrite);
        EXPECT_EQ(e[1].reason, rewrite ? "disagrees with the block" : "");
        EXPECT_FALSE(e[1].agreesWithBlock);
        EXPECT_TRUE(e[2].accepted && e[2].agreesWithBlock);
        EXPECT_EQ(e[2].reason, "");
        EXPECT_EQ(e[2].hypothesis, 5);
        EXPECT_EQ(e[2].mapScore, 0.42);
        EXPECT_EQ(e[2].pose, yawAndShift(0.5, 0.1, 0));
        EXPECT_EQ(report.acceptedEdges, rewrite ? 2u : 3u);
    }
}

TEST(BlockGrow, TheAnchorIsTheScanWithMostAcceptedEdgesAndACancelEndsTheRounds)
{
    Layout layout(3);
    const std::atomic<std::uint8_t> cancel{1};
    layout.state.cancel = &cancel;
    layout.state.edges = {edge(0, 1, {solution(0, kIdentityPose, 0.01)}, true),
                          edge(1, 2, {solution(0, kIdentityPose, 0.01)}, true)};
    BlockSearchReport report;
    growBlock(layout.state, report);
    EXPECT_EQ(report.anchor, 1);
    EXPECT_EQ(report.rounds, 0u);
    EXPECT_EQ(report.placed, 0u);
    EXPECT_EQ(report.unplaced, 2u);
    EXPECT_TRUE(report.startRows.empty());
    EXPECT_EQ(report.acceptedEdges, 2u);  // nothing between placed scans to rewrite
    EXPECT_FALSE(layout.state.edges[0].agreesWithBlock);

    layout.state.params.anchorScan = 2;  // a usable anchor given
    growBlock(layout.state, report = BlockSearchReport{});
    EXPECT_EQ(report.anchor, 2);
    layout.state.samples[0].clear();  // without a prepared sample a scan takes no part
    layout.state.params.anchorScan = 0;
    growBlock(layout.state, report = BlockSearchReport{});
    EXPECT_EQ(report.anchor, 1);
    EXPECT_EQ(report.unplaced, 1u);
}

// A room placed, the same room rescanned and moved: its start is registered against a reference of the placed
// room and then checked against that member alone.
TEST(BlockReference, StartsAreCheckedAgainstTheReferenceThenEachMember)
{
    const Pose4 truth = yawAndShift(12, 0.8, -0.4);
    test::Scene scene;
    test::roomPair(scene, truth);
    scene.prepare();
    BlockSearchState& state = scene.state;
    const auto check = [&](const std::function<void(SearchParams&)>& change, const Pose4& from) {
        BlockSearchState copy;
        copy.scans = state.scans;
        copy.maps = state.maps;
        copy.params = state.params;
        change(copy.params);
        copy.samples = state.samples;
        copy.sampleTags = state.sampleTags;
        copy.clouds = state.clouds;
        BlockRounds rounds;
        rounds.reset(copy);
        rounds.placed[0] = 1;
        rounds.waiting[1] = 1;
        rounds.specs["k"] = ReferenceSpec{0, 0, 1.5, 20, {0}};
        rounds.references["k"];
        buildBlockReference(rounds, "k");
        EXPECT_TRUE(rounds.references["k"].cloud.prepared);
        EXPECT_EQ(rounds.references["k"].memberCount, 1);
        BlockStart s;
        s.scan = 1;
        s.neighbour = 0;
        s.startPose = from;
        s.referenceKey = "k";
        verifyBlockStart(rounds, s);
        return s;
    };
    const Pose4 near = poseMultiply(yawAndShift(1, 0.1, 0), truth);
    const BlockStart ok = check([](SearchParams&) {}, near);
    EXPECT_TRUE(ok.verified);
    EXPECT_TRUE(ok.accepted) << ok.reason;
    EXPECT_EQ(ok.referenceUsed, "k");
    EXPECT_EQ(ok.memberCount, 1u);
    EXPECT_LT(poseAngle(poseMultiply(poseInverse(truth), ok.refinedPose)) * 180 / test::kPi, 0.05);
    EXPECT_NEAR(ok.refinedPose[12], truth[12], 0.005);
    EXPECT_NEAR(ok.refinedPose[13], truth[13], 0.005);
    EXPECT_LT(ok.memberRmse, 0.01);
    EXPECT_GT(ok.matched, 1000);
    EXPECT_EQ(ok.strongMembers, 1);
    EXPECT_EQ(ok.memberColour, -2);
    EXPECT_NEAR(ok.stationDistance, std::hypot(0.8, 0.4), 0.01);  // to the placed room's station

    const struct {
        std::function<void(SearchParams&)> change;
        const char* reason;
    } refusals[] = {
        {[](SearchParams& p) { p.startMinOverlap = 0.99; }, "overlap"},
        {[](SearchParams& p) { p.startMinStructureOverlap = 0.99; }, "structure overlap"},
        {[](SearchParams& p) { p.minStructurePoints = 1 << 30; }, "structure points"},
        {[](SearchParams& p) { p.startMaxRmse = 1e-4; }, "rmse"},
        {[](SearchParams& p) { p.maxIcpDrift = 0.01; }, "the ICP left the hypothesis"},
        {[](SearchParams& p) { p.stationClearance = 5; }, "landed on another station"},
    };
    for (const auto& r : refusals) {
        const BlockStart s = check(r.change, near);
        EXPECT_FALSE(s.accepted) << r.reason;
        EXPECT_EQ(s.reason, r.reason);
    }
    state.scans[1].station[0] = std::numeric_limits<double>::quiet_NaN();  // no station: never on another one
    const BlockStart free = check([](SearchParams& p) { p.stationClearance = 5; }, near);
    EXPECT_TRUE(free.accepted) << free.reason;
    EXPECT_EQ(free.stationDistance, 1e9);
}

// Scan 1 holds a block where scan 0's scanner saw through the room, so the true pose breaks scan 0's free space.
// A start made from a refused hypothesis, whatever refused it, passes the free-space gate against the placed scans
// before the block takes it: its pose never passed that gate as a pair (else a room swapped for a like one, or a
// room laid outside the house by a station outside, came back as a start with nothing to tell it apart). An
// accepted solution passed it as a pair, and with the gate off nothing is refused: placed.
TEST(BlockGrow, AStartFromAPoseTheFreeSpaceRefusedMustPassTheFreeSpace)
{
    const Pose4 truth = yawAndShift(10, 0.5, 0.5);
    const std::vector<float> block = test::sampleBoxes({{{-1.5, -1.5, 0.5}, {1.5, 1.5, 2.5}}}, 0.03, 9);
    const struct {
        const char* pairReason;  // empty: an accepted solution
        double overlap;          // 0: the start is the hypothesis's map pose
        bool gate;
        std::int32_t kind;
        bool placed;
    } cases[] = {
        {"free space", 0.5, true, 2, false},
        {"rmse", 0.5, true, 2, false},
        {"no pose", 0, true, 3, false},
        {"", 0.5, true, 1, true},
        {"free space", 0.5, false, 2, true},
        {"rmse", 0.5, false, 2, true},
    };
    for (const auto& c : cases) {
        test::Scene scene;
        test::roomPair(scene, truth, test::moved(block, poseInverse(truth)));
        scene.state.params.freeSpaceTest = c.gate;
        scene.prepare();
        PairEdge e;
        e.a = 0, e.b = 1;
        e.hypotheses.resize(1);
        PairHypothesis& h = e.hypotheses[0];
        h.verified = true;
        h.overlap = c.overlap;
        h.refinedPose = h.mapPose = truth;
        h.accepted = !*c.pairReason;
        h.reason = c.pairReason;
        if (h.accepted) {
            e.solutions = {solution(0, truth, 0.005)};
            e.accepted = true;
            e.pose = truth;
        }
        scene.state.edges = {e};
        scene.state.params.anchorScan = 0;
        BlockSearchReport report;
        growBlock(scene.state, report);
        SCOPED_TRACE(std::string(c.pairReason) + (c.gate ? ", gate on" : ", gate off"));
        ASSERT_EQ(report.startRows.size(), 1u);
        const StartRow& row = report.startRows[0];
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.placed, c.placed) << row.reason;
        EXPECT_EQ(row.reason, c.placed ? "" : "free space");
        EXPECT_EQ(report.placed, c.placed ? 1u : 0u);
        EXPECT_EQ(scene.state.freeSpaceRejections.load(), c.placed ? 0 : 1);
    }
}

// Two rooms side by side with a doorway between them, scanned from room A (scan 0), from the doorway (scan 1: both
// rooms, but not the two walls it stands in) and from room B (scan 2: room B and, through the door, a patch of room
// A's far wall). Without `roomASeesTheSharedWall` scan 0 does not see the wall room A shares with room B.
void scanTwoRoomsAndADoorway(test::Scene& scene, bool roomASeesTheSharedWall)
{
    std::vector<test::Box> roomA{{{-5, -3, 0}, {5, 4, 3}}, {{2, 2.5, 0}, {4.5, 4, 2}, 0x3F & ~0x20},
                                 {{-3, -1, 0}, {-2.6, -0.6, 3}, 0x0F}};
    const std::vector<test::Box> roomB{{{5.3, -3, 0}, {13, 4, 3}}, {{10, -3, 0}, {12, -1.5, 1}, 0x3F & ~0x10}};
    std::vector<test::Box> doorway = roomA;
    doorway[0].faces &= ~0x02;
    doorway.insert(doorway.end(), roomB.begin(), roomB.end());
    doorway[3].faces &= ~0x01;
    if (!roomASeesTheSharedWall) roomA[0].faces &= ~0x02;
    std::vector<test::Box> roomBScan = roomB;
    roomBScan.push_back({{-5, -1, 0.3}, {-5, 2, 2.5}, 0x01});
    scene.add(test::sampleBoxes(roomA, 0.06, 1), {0, 0, 1.5});
    scene.add(test::sampleBoxes(doorway, 0.06, 2), {5.15, 0.5, 1.5});
    scene.add(test::sampleBoxes(roomBScan, 0.06, 3), {9, 0.5, 1.5});
    scene.prepare();
}

// The two rooms and their doorway, scan 0 seeing all of room A. Round 1 places the doorway and refuses room B's
// start from scan 0, whose patch cannot hold room B in place; in round 2 the doorway proposes room B where scan 0
// did. That proposal is checked on its own, against both placed scans, and places room B.
TEST(BlockGrow, AProposalCoincidingWithARefusedStartIsStillCheckedAndPlacesTheScan)
{
    test::Scene scene;
    scanTwoRoomsAndADoorway(scene, true);
    BlockSearchState& state = scene.state;
    ASSERT_TRUE(state.maps[0].hasWalls && state.maps[1].hasWalls && state.maps[2].hasWalls);
    // Every scan in one frame: scan 0 proposes room B 0.2 m and 1 degree off, the doorway at the truth.
    state.edges = {edge(0, 1, {solution(0, kIdentityPose, 0.005)}, true),
                   edge(0, 2, {solution(0, yawAndShift(1, 0.2, 0), 0.005)}, true),
                   edge(1, 2, {solution(0, kIdentityPose, 0.005)}, true)};
    state.params.anchorScan = 0;
    BlockSearchReport report;
    growBlock(state, report);
    ASSERT_EQ(report.startRows.size(), 3u);
    const StartRow& refused = report.startRows[1];
    EXPECT_EQ(refused.scan, 2);
    EXPECT_EQ(refused.neighbour, 0);
    EXPECT_EQ(refused.round, 1);
    EXPECT_FALSE(refused.accepted);
    EXPECT_NE(refused.reason, "");
    const StartRow& tried = report.startRows[2];
    EXPECT_EQ(tried.scan, 2);
    EXPECT_EQ(tried.neighbour, 1);
    EXPECT_EQ(tried.round, 2);
    EXPECT_TRUE(tried.placed) << tried.reason;
    EXPECT_EQ(report.placementOrder, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(report.unplaced, 0u);
    EXPECT_LT(std::hypot(tried.refinedPose[12], tried.refinedPose[13]), 0.01);
    EXPECT_LT(poseAngle(tried.refinedPose) * 180 / test::kPi, 0.1);
}

// Room A (scan 0, which does not see the wall it shares with room B) and a doorway scan (1) are placed; room B
// (scan 2) waits. The doorway proposes room B's true pose; room A proposes three poses turned 45 degrees inside
// itself, which pull the one cluster of room B's starts towards room A, so with one reference member room A
// is kept and the doorway is left out. Against room A alone the true start finds only a patch of room A's far
// wall and is refused; it is checked once more against a reference holding the doorway and places room B.
TEST(BlockGrow, AStartRefusedAgainstAReferenceWithoutItsProposerIsCheckedAgainWithIt)
{
    test::Scene scene;
    scanTwoRoomsAndADoorway(scene, false);
    BlockSearchState& state = scene.state;
    ASSERT_TRUE(state.maps[0].hasWalls && state.maps[1].hasWalls && state.maps[2].hasWalls);
    // Room B's station (9, 0.5) turned 45 degrees and moved to x = 0 at three heights of y.
    const auto turnedTo = [](double y) {
        const double c = std::cos(test::kPi / 4), s = std::sin(test::kPi / 4);
        return yawAndShift(45, 0 - (c * 9 - s * 0.5), y - (s * 9 + c * 0.5));
    };
    state.edges = {edge(0, 1, {solution(0, kIdentityPose, 0.005)}, true),
                   edge(1, 2, {solution(0, kIdentityPose, 0.005)}, true),
                   edge(0, 2, {solution(0, turnedTo(0.5), 0.005), solution(1, turnedTo(3.5), 0.005),
                               solution(2, turnedTo(-2.5), 0.005)}, false)};
    state.params.scansToPlace = {2};
    state.params.maxReferences = 1;
    state.params.minStrongMembers = 1;  // one member is all a reference holds here
    BlockSearchReport report;
    growBlock(state, report);
    ASSERT_EQ(report.startRows.size(), 5u);
    const StartRow& refused = report.startRows[0];
    EXPECT_EQ(refused.neighbour, 1);
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.reason == "overlap" || refused.reason == "structure overlap" ||
                refused.reason == "structure points")
        << refused.reason;
    for (std::size_t k = 1; k < 4; ++k) EXPECT_FALSE(report.startRows[k].accepted) << k;
    const StartRow& again = report.startRows[4];
    EXPECT_EQ(again.neighbour, 1);
    EXPECT_EQ(again.round, 1);
    EXPECT_TRUE(again.placed) << again.reason;
    EXPECT_EQ(report.placementOrder, (std::vector<std::int32_t>{2}));
    EXPECT_LT(std::hypot(again.refinedPose[12], again.refinedPose[13]), 0.01);
    EXPECT_LT(poseAngle(again.refinedPose) * 180 / test::kPi, 0.1);
    EXPECT_EQ(report.startsVerified, 5u);
}

TEST(BlockReference, OnlyMemberPointsWithinTheRadiusPlusOneAreMerged)
{
    test::Scene scene;
    scene.add(test::room(1), {0, 0, 1.5});
    scene.add(test::room(2), {0, 0, 1.5});
    scene.prepare();
    BlockRounds rounds;
    rounds.reset(scene.state);
    rounds.placed[0] = rounds.placed[1] = 1;
    rounds.world[1] = yawAndShift(0, 30, 0);  // far from the centre: adds nothing
    rounds.specs["k"] = ReferenceSpec{1, 0.5, 1, 2, {0, 1}};
    rounds.references["k"];
    buildBlockReference(rounds, "k");
    std::size_t inside = 0;
    const std::vector<float>& sample = scene.state.samples[0];
    for (std::size_t i = 0; i < sample.size() / 3; ++i) {
        const double dx = sample[3 * i] - 1, dy = sample[3 * i + 1] - 0.5, dz = sample[3 * i + 2] - 1;
        inside += dx * dx + dy * dy + dz * dz <= 9;
    }
    ASSERT_GT(inside, 100u);
    EXPECT_LT(inside, sample.size() / 3);
    EXPECT_EQ(rounds.references["k"].cloud.pointCount, inside);
    EXPECT_EQ(rounds.references["k"].memberCount, 2);
}

// A room refined against a scan from outside the house: the outside scanner sees the front wall's outer face,
// 0.2 m beyond the room's inner one, the ground, and the far walls through a window. The reference's normals face that
// scanner, so the room's walls do not match the outer faces they face away from, and the start stays where the
// window's view holds it instead of sliding through the wall.
TEST(BlockReference, ARoomCheckedAgainstAScanFromOutsideStaysInsideItsWalls)
{
    test::Scene scene;
    scene.add(test::sampleBoxes({{{-5.2, -3.2, 0}, {5.2, 4.2, 3}, 0x04},  // the front wall's outer face
                                 {{-2, 4, 0.5}, {2, 4, 2.5}, 0x04},       // through the window: the far wall
                                 {{-5, 1, 0.5}, {-5, 4, 2.5}, 0x01},      // and the side walls' far ends
                                 {{5, 1, 0.5}, {5, 4, 2.5}, 0x02},
                                 {{-8, -12, 0}, {8, -3.2, 0}, 0x10}},     // the ground in front of the house
                                0.06, 1),
              {0, -12, 1.5});
    scene.add(test::sampleBoxes({{{-5, -3, 0}, {5, 4, 3}}}, 0.06, 2), {0, 0, 1.5});  // the room from inside
    scene.state.params.startMinOverlap = scene.state.params.startMinStructureOverlap = 0.01;
    scene.prepare();
    const auto refine = [&](bool outsideStationKnown) {
        BlockRounds rounds;
        rounds.reset(scene.state);
        if (!outsideStationKnown) rounds.search->scans[0].station[0] = std::numeric_limits<double>::quiet_NaN();
        rounds.placed[0] = 1;
        rounds.waiting[1] = 1;
        rounds.specs["k"] = ReferenceSpec{0, -4, 1.5, 20, {0}};
        rounds.references["k"];
        buildBlockReference(rounds, "k");
        BlockStart s;
        s.scan = 1;
        s.neighbour = 0;
        s.startPose = yawAndShift(0.3, 0.04, 0.03);
        s.referenceKey = "k";
        verifyBlockStart(rounds, s);
        rounds.search->scans[0].station[0] = 0;
        return std::pair{rounds.references["k"].cloud.oriented, s};
    };
    const auto [oriented, s] = refine(true);
    EXPECT_TRUE(oriented);
    ASSERT_TRUE(s.result.ok) << s.result.error;
    EXPECT_LT(std::hypot(s.refinedPose[12], s.refinedPose[13]), 0.02);
    EXPECT_LT(poseAngle(s.refinedPose) * 180 / test::kPi, 0.2);
    // A member without a station leaves the reference unoriented, as it was.
    EXPECT_FALSE(refine(false).first);
}

// Four scans: a loop 0-1-2 that closes with one solution of each edge, a wrong second solution on (0, 2) with a
// lower RMSE, and scan 3 tied in by edges that close no loop.
TEST(BlockLoops, SolutionsThatCloseALoopAreChosenAndUnloopedEdgesNeedColour)
{
    Layout layout(4);
    layout.state.params.loopCheck = true;
    const Pose4 p01 = yawAndShift(10, 3, 0), p12 = yawAndShift(-25, 2, 1);
    const Pose4 p02 = poseMultiply(p01, p12);
    layout.state.edges = {
        edge(0, 1, {solution(0, p01, 0.01)}, true),
        edge(1, 2, {solution(1, p12, 0.01)}, true),
        edge(0, 2, {solution(0, yawAndShift(180, 1, 1), 0.005), solution(3, poseMultiply(p02, yawAndShift(0.5, 0.05, 0)), 0.01)}, true),
        edge(2, 3, {solution(0, yawAndShift(0, 4, 0), 0.01, 0.1)}, true),
        edge(0, 3, {solution(0, yawAndShift(90, 9, 0), 0.01)}, true),
    };
    BlockSearchReport report;
    loopCheck(layout.state, report);
    const std::vector<PairEdge>& e = layout.state.edges;
    EXPECT_EQ(report.loops, 2u);  // 0-1-2 and 0-2-3
    EXPECT_EQ(e[2].hypothesis, 3);
    EXPECT_EQ(e[2].support, 1);
    EXPECT_TRUE(e[2].confirmed && e[2].accepted);
    EXPECT_TRUE(e[0].confirmed && e[1].confirmed);
    EXPECT_EQ(e[2].solutions[0].support, 0);
    EXPECT_FALSE(e[3].accepted);  // colour 0.1 below 0.3
    EXPECT_EQ(e[3].reason, "unconfirmed");
    EXPECT_TRUE(e[4].accepted);  // colour unknown
    EXPECT_FALSE(e[4].confirmed);
    EXPECT_EQ(report.loopConfirmed, 3);
    EXPECT_EQ(report.unconfirmed, 1);
    EXPECT_EQ(report.acceptedUnlooped, 1);
    EXPECT_EQ(layout.state.acceptedPairs.load(), 4);
}

TEST(BlockLoops, TheSiteCheckNeedsFiveAcceptedEdgesAndWithdrawsTheWorstFits)
{
    for (const std::size_t count : {4u, 5u}) {
        Layout layout(6);
        layout.state.params.siteRmseFactor = 2;
        const double rmses[] = {0.03, 0.011, 0.01, 0.019, 0.012};
        for (std::size_t i = 0; i < count; ++i) {
            layout.state.edges.push_back(edge(0, std::int32_t(i + 1), {solution(0, kIdentityPose, rmses[i])}, true));
            layout.state.edges.back().result.rmse = rmses[i];
        }
        layout.state.acceptedPairs.store(int(count));
        siteCheck(layout.state);
        const PairEdge& worst = layout.state.edges[0];
        EXPECT_EQ(worst.accepted, count < 5) << count;  // with five the site RMSE is the smallest, 0.01
        EXPECT_EQ(worst.reason, count < 5 ? "" : "rmse above the site's");
        EXPECT_TRUE(layout.state.edges[3].accepted);  // 0.019 is within 2 x 0.01
        EXPECT_EQ(layout.state.acceptedPairs.load(), 4);  // four kept, or five less the withdrawn one
    }
}

}  // namespace
}  // namespace zelt
