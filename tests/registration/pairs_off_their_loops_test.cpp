// The solve again without the pairs the loops tell off: two rows of three stations 4 m apart, every neighbour
// joined by a short pair that fits its truth, and one long pair of little overlap across the block whose fit is
// turned a little. Turned a quarter of a degree it bends the far stations a millimetre or more off their
// truth, every one the same way; left out, they land on their truth (two such pairs among nine too). A pair turned
// within its fit's spread stays, and so does one whose station no two other pairs hold, and one without which the
// wing past it would hang on a single pair that no loop checks.
#include "registration/pairs_off_their_loops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cloud/cloud_bake.h"
#include "plan_pose.h"

namespace zelt {
namespace {

using test::poseAt;

// Turned by `yawDeg` about the point `at` of the frame it applies in.
PoseMatrix turnedAbout(const std::array<double, 3>& at, double yawDeg)
{
    const PoseMatrix turn = poseAt(0, 0, yawDeg);
    const std::array<double, 3> moved = transformPoint(turn, at);
    PoseMatrix m = turn;
    m[12] = at[0] - moved[0];
    m[13] = at[1] - moved[1];
    return m;
}

// The stations of a block, each at its truth, the first the fixed one, and the solve's inputs over them.
struct Block {
    RegSettings settings;
    PoseGraphInputs in;
    std::vector<PoseMatrix> truth;
    Block()
    {
        in.settings = &settings;
        in.accepted = [](const RegPair& p) { return p.status == kPairPose; };
    }
    Block(const Block&) = delete;
    void addStation(const PoseMatrix& pose)
    {
        SolveCloud cloud;
        cloud.id = std::uint64_t(truth.size() + 1);
        cloud.pose = pose;
        cloud.fixed = truth.empty();
        cloud.hasStation = true;
        cloud.station = {0, 0, 1.5};
        in.clouds.push_back(cloud);
        truth.push_back(pose);
    }
};

// A fitted pair of stations a and b with this overlap and fit.
RegPair fittedPair(int a, int b, double fitness, const PoseMatrix& relPose)
{
    RegPair p;
    p.A = std::uint64_t(a + 1);
    p.B = std::uint64_t(b + 1);
    p.status = kPairPose;
    p.result.ok = true;
    p.result.fitness = fitness;
    p.result.rmse_m = 0.007;
    p.result.matched = 5000;
    const double perPoint[6] = {2, 2, 3, 0.33, 0.33, 0.33};
    for (int k = 0; k < 6; ++k) p.result.information[std::size_t(k * 7)] = perPoint[k] * p.result.matched;
    p.relPose = relPose;
    return p;
}

TEST(PairsOffTheLoops, ALongPairTurnedPastItsFitsSpreadIsLeftOutAndTheWingItBentLandsOnItsTruth)
{
    struct Case {
        const char* name;
        double turnDeg;      // of the long pair's fit
        bool wingHeldByTwo;  // the far station keeps only the long pair and one short one
        bool leftOut;
        bool acrossToo = false;  // a second long pair, the other diagonal, turned the same way
        // A range stretch taken out of the long pair turns its fit within its spread: measured on the bent
        // block, such a correction carries the pair along with the wing it bends.
        bool stretchHidesIt = false;
        // The far column, with a seventh station beside it, joined to the rest by one short pair besides the long
        // one.
        bool wingOnOneOtherPair = false;
    };
    const Case cases[] = {
        {"turned a quarter of a degree", 0.25, false, true},
        {"turned within its fit's spread", 0.01, false, false},
        {"the only other hold of its station but one", 0.25, true, false},
        {"two long pairs turned, among nine", 0.25, false, true, true},
        {"turned a quarter of a degree, a stretch taken out of it", 0.25, false, true, false, true},
        {"the wing's only other join but one", 0.25, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        Block block;
        const PoseGraphInputs& in = block.in;
        const std::vector<PoseMatrix>& truth = block.truth;
        const int stations = c.wingOnOneOtherPair ? 7 : 6;
        for (int i = 0; i < stations; ++i)
            block.addStation(i < 6 ? poseAt(4.0 * (i % 3), 4.0 * (i / 3), 10.0 * i) : poseAt(12, 2, 60));
        std::vector<RegPair> pairs;
        const auto join = [&](int a, int b, double fitness, const PoseMatrix& relPose) {
            pairs.push_back(fittedPair(a, b, fitness, relPose));
        };
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b) {
                const bool neighbours = std::abs(a % 3 - b % 3) + std::abs(a / 3 - b / 3) == 1;
                const bool heldByTwo = c.wingHeldByTwo && b == 5 && a != 4;
                const bool wingCut = c.wingOnOneOtherPair && a == 4 && b == 5;
                if (neighbours && !heldByTwo && !wingCut) join(a, b, 0.45, multiplyPoses(inversePose(truth[a]), truth[b]));
            }
        if (c.wingOnOneOtherPair)
            for (const int a : {2, 5}) join(a, 6, 0.45, multiplyPoses(inversePose(truth[a]), truth[6]));
        // Fixed station 0 to the far corner, its fit turned about the far station's scanner.
        join(0, 5, 0.09, multiplyPoses(multiplyPoses(inversePose(truth[0]), truth[5]), turnedAbout({0, 0, 1.5}, c.turnDeg)));
        if (c.acrossToo)
            join(2, 3, 0.09, multiplyPoses(multiplyPoses(inversePose(truth[2]), truth[3]), turnedAbout({0, 0, 1.5}, c.turnDeg)));
        const std::size_t longPairs = c.acrossToo ? 2 : 1;
        if (c.stretchHidesIt) {
            RegPair& p = pairs.back();
            p.stretchTaken = true;
            p.stretchFitted = p.relPose;
            p.relPose = p.stretchCorrected =
                multiplyPoses(multiplyPoses(inversePose(truth[0]), truth[5]), turnedAbout({0, 0, 1.5}, 0.01));
        }

        PoseGraphOutcome bent;
        std::vector<RegPair> asSolved = pairs;
        for (RegPair& p : asSolved) p.relPose = pairFittedRelPose(p);
        solveRegistrationGraph(in, asSolved, bent);
        ASSERT_TRUE(bent.ok) << bent.note;
        PoseGraphOutcome out;
        std::vector<std::size_t> leftOut;
        solveWithoutPairsOffTheLoops(solveRegistrationGraph, in, pairs, out, &leftOut);
        ASSERT_TRUE(out.ok) << c.name << ": " << out.note;
        EXPECT_EQ(leftOut.size(), c.leftOut ? longPairs : 0u) << c.name;
        for (std::size_t k = pairs.size() - longPairs; k < pairs.size(); ++k) EXPECT_EQ(pairs[k].used, !c.leftOut) << c.name;
        const std::array<double, 3> station{0, 0, 1.5};
        const auto offAt = [&](const PoseGraphOutcome& o, int i) {
            return pointDistance(transformPoint(o.poses[std::size_t(i)], station), transformPoint(truth[std::size_t(i)], station));
        };
        if (c.leftOut) {
            EXPECT_GT(offAt(bent, 5), 0.001) << c.name << ": the long pair bends the wing";
            for (int i = 1; i < stations; ++i) EXPECT_LT(offAt(out, i), 1e-4) << c.name << ", station " << i;
        } else {
            for (int i = 1; i < stations; ++i) EXPECT_NEAR(offAt(out, i), offAt(bent, i), 1e-9) << c.name << ", station " << i;
        }
    }
}

// A ladder of stations 4 m apart, two rows, every neighbour joined by a short pair that fits its truth, and two
// long pairs across a block of two by three, each fitted a quarter of a degree turned. Far apart, both go after one
// solve; beside each other, the farther goes first and the other is judged again on the solve without it. Two such
// ladders, one above the other, joined by one short pair besides two long ones: one of them goes, as without both
// the ladders would hang on that pair alone.
TEST(PairsOffTheLoops, BentPairsFarApartGoAfterOneSolveAndThoseBesideEachOtherOneAtATime)
{
    struct Case {
        const char* name;
        int columns;
        int firstFrom, secondFrom;  // the columns the long pairs start at; each ends a row up, two columns on
        std::size_t leftOut, solves;
        bool twoLadders = false;  // the long pairs join the two, the only other join a short pair at column 7
    };
    const Case cases[] = {
        {"at the ladder's two ends", 14, 0, 11, 2, 2},
        {"beside each other", 5, 0, 2, 2, 3},
        {"the ladders' only joins but one", 14, 1, 10, 1, 2, true},
    };
    for (const Case& c : cases) {
        Block block;
        const PoseGraphInputs& in = block.in;
        const std::vector<PoseMatrix>& truth = block.truth;
        const int rows = c.twoLadders ? 4 : 2, longFrom = c.twoLadders ? c.columns : 0;
        for (int i = 0; i < rows * c.columns; ++i)
            block.addStation(poseAt(4.0 * (i % c.columns), 4.0 * (i / c.columns), 10.0 * i));
        std::vector<RegPair> pairs;
        const auto join = [&](int a, int b, double fitness, double turnDeg) {
            const PoseMatrix fitted = multiplyPoses(inversePose(truth[std::size_t(a)]), truth[std::size_t(b)]);
            pairs.push_back(fittedPair(a, b, fitness, multiplyPoses(fitted, turnedAbout({0, 0, 1.5}, turnDeg))));
        };
        for (int i = 0; i < rows * c.columns; ++i) {
            if (i % c.columns + 1 < c.columns) join(i, i + 1, 0.45, 0);
            const int row = i / c.columns;
            if (row + 1 < rows && (row != 1 || i % c.columns == 7)) join(i, i + c.columns, 0.45, 0);
        }
        const std::size_t shortPairs = pairs.size();
        for (const int from : {c.firstFrom, c.secondFrom})
            join(longFrom + from, longFrom + c.columns + from + 2, 0.09, 0.25);

        std::size_t solves = 0;
        const PoseGraphSolveCall counted = [&solves](const PoseGraphInputs& i, std::vector<RegPair>& p, PoseGraphOutcome& o) {
            ++solves;
            solveRegistrationGraph(i, p, o);
        };
        PoseGraphOutcome out;
        std::vector<std::size_t> leftOut;
        solveWithoutPairsOffTheLoops(counted, in, pairs, out, &leftOut);
        ASSERT_TRUE(out.ok) << c.name << ": " << out.note;
        EXPECT_EQ(solves, c.solves) << c.name;
        ASSERT_EQ(leftOut.size(), c.leftOut) << c.name;
        for (const std::size_t k : leftOut) EXPECT_GE(k, shortPairs) << c.name;
        if (c.leftOut < 2) continue;
        for (std::size_t i = 1; i < truth.size(); ++i)
            EXPECT_LT(pointDistance(transformPoint(out.poses[i], {0, 0, 1.5}), transformPoint(truth[i], {0, 0, 1.5})), 1e-4)
                << c.name << ", station " << i;
    }
}

}  // namespace
}  // namespace zelt
