// The block search's scan preparation, wall overlap, hypothesis gates, pair edges and the twin test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "registration/block_verify.h"
#include "block_scene.h"

namespace zelt {
namespace {

using test::moved;
using test::roomPair;
using test::Scene;
using test::yawAndShift;

TEST(BlockPrepare, ScansWithoutWallsAreLeftAloneAndWallPointsAreThinned)
{
    Scene scene;
    scene.add(test::room(1), {0, 0, 1.5});
    scene.add(test::sampleBoxes({{{-5, -5, 0}, {5, 5, 3}, 0x10}}, 0.1, 3), {0, 0, 1.5});  // floor only
    scene.state.params.overlapPoints = 1000;
    scene.prepare();
    EXPECT_TRUE(scene.state.clouds[0].prepared);
    EXPECT_FALSE(scene.state.clouds[1].prepared);
    EXPECT_TRUE(scene.state.clouds[1].sets.empty());
    EXPECT_EQ(scene.state.spheres[1].azimuthBins, 0);
    EXPECT_TRUE(scene.state.spheres[0].reliable);
    EXPECT_TRUE(scene.state.sampleTags[0].empty());
    const WallPoints& w = scene.state.wallPoints[0];
    const std::size_t count = w.points.size() / 3, k = std::max<std::size_t>(count / 1000, 1);
    EXPECT_GT(count, 2000u);
    EXPECT_EQ(w.sample.size() / 3, (count + k - 1) / k);
    EXPECT_NEAR(wallOverlap(scene.state, 0, 0, test::kIdentity), 1.0, 1e-9);
    EXPECT_EQ(wallOverlap(scene.state, 1, 0, test::kIdentity), 0.0);  // scan 1 has no wall points
    EXPECT_LT(wallOverlap(scene.state, 0, 0, yawAndShift(0, 20, 0)), 0.01);
}

TEST(BlockVerify, EachGateRefusesItsCaseInOrder)
{
    const Pose4 truth = yawAndShift(20, 0.8, -0.4);
    const Pose4 start = poseMultiply(yawAndShift(1.5, 0.2, 0.1), truth);  // a map candidate's rough pose
    struct Case {
        const char* reason;
        std::function<void(SearchParams&)> change;
    } cases[] = {
        {"", [](SearchParams&) {}},
        {"overlap", [](SearchParams& p) { p.minOverlap = 0.99, p.minStructureOverlap = 0.99; }},
        {"structure overlap", [](SearchParams& p) { p.minStructureOverlap = 0.99, p.maxRmse = 1e-6; }},
        {"structure points", [](SearchParams& p) { p.minStructurePoints = 100000000, p.maxRmse = 1e-6; }},
        {"rmse", [](SearchParams& p) { p.maxRmse = 1e-6, p.maxIcpDrift = 0; }},
        {"near pair", [](SearchParams& p) { p.stationOrder = {0, 2}, p.nearMinOverlap = 0.99, p.maxIcpDrift = 0; }},
        {"", [](SearchParams& p) { p.stationOrder = {0, 3}, p.nearMinOverlap = 0.99; }},  // far: not gated
        {"far pair", [](SearchParams& p) { p.stationOrder = {0, 3}, p.gateFarPairs = true, p.farMinOverlap = 0.99; }},
        {"the ICP left the hypothesis", [](SearchParams& p) { p.maxIcpDrift = 0.01, p.stationClearance = 100; }},
        {"landed on another station", [](SearchParams& p) { p.stationClearance = 100, p.gateMUpper = 0; }},
        {"", [](SearchParams& p) { p.stationClearance = 0; }},
    };
    for (const Case& c : cases) {
        Scene scene;
        roomPair(scene, truth);
        c.change(scene.state.params);
        scene.prepare();
        RegResult result;
        Pose4 pose;
        double stationDistance = 0;
        std::string reason = "unset";
        FreeSpaceFigures fs;
        const bool ok = blockVerify(scene.state, 0, 1, start, result, pose, stationDistance, reason, fs);
        EXPECT_EQ(reason, c.reason) << result.log;
        EXPECT_EQ(ok, std::string(c.reason).empty());
        if (std::string(c.reason).empty()) {
            const Pose4 d = poseMultiply(pose, poseInverse(truth));
            EXPECT_LT(std::hypot(d[12], d[13]), 0.01);
            EXPECT_GE(fs.a, 0.0);
            EXPECT_GE(fs.b, 0.0);
            EXPECT_GE(fs.looseMax, 0.0);
            EXPECT_LT(fs.max, 0.05);
            EXPECT_NEAR(stationDistance, std::hypot(truth[12], truth[13]), 0.02);  // to scan 0's station
        }
    }
    EXPECT_EQ(BlockSearchState{}.icpRuns.load(), 0);
}

TEST(BlockVerify, ColourAndFreeSpaceGates)
{
    const Pose4 truth = yawAndShift(10, 0.5, 0.5);
    {
        Scene scene;
        roomPair(scene, truth);
        scene.state.params.minColour = 0.5;  // random tags agree about 0
        scene.prepare(true);
        RegResult result;
        Pose4 pose;
        double sd;
        std::string reason;
        FreeSpaceFigures fs;
        EXPECT_FALSE(blockVerify(scene.state, 0, 1, truth, result, pose, sd, reason, fs));
        EXPECT_EQ(reason, "colour");
        EXPECT_GT(result.tagPairs, 100);
    }
    // Scan 1 holds a block standing where scan 0's scanner saw through the room: it violates scan 0's free space.
    const std::vector<float> block = test::sampleBoxes({{{-1.5, -1.5, 0.5}, {1.5, 1.5, 2.5}}}, 0.03, 9);
    Scene scene;
    roomPair(scene, truth, moved(block, poseInverse(truth)));
    scene.prepare();
    RegResult result;
    Pose4 pose;
    double sd;
    std::string reason;
    FreeSpaceFigures fs;
    EXPECT_FALSE(blockVerify(scene.state, 0, 1, truth, result, pose, sd, reason, fs));
    EXPECT_EQ(reason, "free space") << fs.a << " " << fs.b << "\n" << result.log;
    EXPECT_GT(fs.a, 0.3);
    EXPECT_EQ(scene.state.freeSpaceRejections.load(), 1);
    scene.state.params.freeSpaceTest = false;
    EXPECT_TRUE(blockVerify(scene.state, 0, 1, truth, result, pose, sd, reason, fs)) << reason;
}

MapCandidate candidate(const Pose4& pose, double angle, int dx, double score)
{
    MapCandidate c;
    c.pose = pose;
    c.angle = angle;
    c.dx = dx;
    c.score = score;
    return c;
}

// A square hall, the same under a quarter turn: a rival turned 90 degrees fits as well as the truth.
TEST(BlockHypotheses, TwinsSameSolutionsAndTheVerificationLimit)
{
    const auto hall = [](std::uint32_t seed) {
        return test::sampleBoxes({{{-4, -4, 0}, {4, 4, 3}}}, 0.06, seed);
    };
    Scene scene;
    scene.add(hall(1), {0, 0, 1.5});
    // Scan 1's scanner at the turn's centre: only the yaw tells the quarter-turned rival from the truth.
    scene.add(hall(2), {0, 0, 1.5});
    scene.state.params.stationClearance = 0;  // both scanners stand at the same spot
    const Pose4 quarter = yawAndShift(90, 0, 0);
    MapPair pair;
    pair.a = 0, pair.b = 1;
    pair.candidates = {candidate(test::kIdentity, 0, 0, 1.0), candidate(quarter, 90, 0, 0.95),
                       candidate(yawAndShift(1, 0.05, 0), 1, 8, 0.99)};
    MapPair empty;
    empty.a = 0, empty.b = 1;
    MapPair failing = pair;
    for (int k = 0; k < 5; ++k) failing.candidates.push_back(candidate(test::kIdentity, 0, 20 + 5 * k, 0.5));
    scene.state.pairs = {pair, empty, failing, failing};
    scene.prepare();
    scene.state.listed[3] = 1;
    BlockSearchState& s = scene.state;
    s.verifyThreads = 2;
    runPairHypotheses(s, {0, 1}, 0.6f, 0.9f);
    ASSERT_EQ(s.edges.size(), 2u);
    EXPECT_FALSE(s.edges[0].accepted);
    EXPECT_EQ(s.edges[0].reason, "twin ambiguity");
    EXPECT_GE(s.edges[0].solutions.size(), 2u);  // both kept
    EXPECT_EQ(s.acceptedPairs.load(), 0);
    EXPECT_EQ(s.edges[1].reason, "no hypothesis");
    EXPECT_EQ(s.edges[1].hypothesis, 0);
    EXPECT_TRUE(s.edges[1].solutions.empty());
    EXPECT_EQ(s.taken[0], 1);
    EXPECT_EQ(s.taken[2], 0);

    // Without the quarter-turned rival, the 1-degree rival converges onto the same pose and does not block.
    s.edges.clear();
    s.pairs[0].candidates.erase(s.pairs[0].candidates.begin() + 1);
    runPairHypotheses(s, {0}, 0.6f, 0.9f);
    EXPECT_TRUE(s.edges[0].accepted) << s.edges[0].reason;
    EXPECT_EQ(s.acceptedPairs.load(), 1);

    // Every hypothesis failing: the first one's reason; the seventh is verified only for a listed pair.
    s.edges.clear();
    s.params.minOverlap = 0.999;
    runPairHypotheses(s, {2, 3}, 0.9f, 1.0f);
    EXPECT_EQ(s.edges[0].reason, "overlap");
    EXPECT_FALSE(s.edges[0].hypotheses[6].verified);
    EXPECT_TRUE(s.edges[0].hypotheses[5].verified);
    EXPECT_TRUE(s.edges[1].hypotheses[7].verified);
    EXPECT_GE(s.finishedPairs.load(), 4);
}

// The edge takes the closest fit unless it breaks more free space than true fits do while a rival breaks clearly less; a
// refused check never counts, and shares under the true fits' limit leave the closest fit alone.
TEST(EdgeVerdict, TheClosestFitUnlessItBreaksTheFreeSpaceARivalKeeps)
{
    const auto check = [](bool accepted, double rmse, double share) {
        HypothesisCheck c;
        c.accepted = accepted;
        c.result.rmse = rmse;
        c.freeSpaceMax = share;
        return c;
    };
    struct Case {
        const char* what;
        std::vector<HypothesisCheck> checks;
        int verdict;
    };
    const std::vector<Case> cases = {
        {"none accepted", {check(false, 0.01, 0)}, -1},
        {"both clean: the closest", {check(true, 0.02, 0.001), check(true, 0.01, 0.02)}, 1},
        {"the closest breaks, a rival fits", {check(true, 0.02, 0.002), check(true, 0.01, 0.12), check(true, 0.015, 0.05)}, 0},
        {"a refused rival does not count", {check(false, 0.02, 0.0), check(true, 0.01, 0.12)}, 1},
        {"every rival breaks more", {check(true, 0.02, 0.2), check(true, 0.01, 0.12)}, 1},
        {"a rival breaks less, not clearly", {check(true, 0.02, 0.05), check(true, 0.01, 0.12)}, 1},
        {"not measured", {check(true, 0.02, -1), check(true, 0.01, -1)}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(edgeVerdict(c.checks), c.verdict) << c.what;
}

TEST(BlockHypotheses, YawIsReadFromTheFirstColumn)
{
    EXPECT_NEAR(poseYawDeg(yawAndShift(90, 0, 0)), 90, 1e-9);
    EXPECT_NEAR(poseYawDeg(yawAndShift(-135, 3, 1)), -135, 1e-9);
}

}  // namespace
}  // namespace zelt
