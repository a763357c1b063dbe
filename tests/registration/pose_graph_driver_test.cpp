// The solve of a registration job: edges from the accepted pairs with their weights, the floors raised by the
// pairs' RMSE, the options handed to the pose graph, the note, the per-cloud states, and the control points that
// carry and hold the block (or are too far away to be used).
#include "registration/pose_graph_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cloud/cloud_bake.h"
#include "plan_pose.h"

namespace zelt {
namespace {

using test::poseAt;

RegPair acceptedPair(std::uint64_t a, std::uint64_t b, const PoseMatrix& truthA, const PoseMatrix& truthB, double rmse)
{
    RegPair p;
    p.A = a;
    p.B = b;
    p.status = kPairPose;
    p.result.ok = true;
    p.result.rmse_m = rmse;
    p.result.fitness = 0.5;
    p.relPose = multiplyPoses(inversePose(truthA), truthB);
    return p;
}

double poseGap(const PoseMatrix& a, const PoseMatrix& b)
{
    return std::hypot(a[12] - b[12], a[13] - b[13], a[14] - b[14]);
}

// Four clouds on a ring, each placed 0.3 m and 2 degrees off its truth; cloud 1 is fixed at its truth.
struct RingJob : ::testing::Test {
    RegSettings settings;
    PoseGraphInputs in;
    std::vector<RegPair> pairs;
    std::vector<PoseMatrix> truth{poseAt(0, 0, 0), poseAt(6, 0, 10), poseAt(6, 5, 20), poseAt(0, 5, -15)};
    void SetUp() override
    {
        in.settings = &settings;
        in.accepted = [](const RegPair& p) { return p.status == kPairPose && p.useOverride != 0; };
        for (std::size_t i = 0; i < 4; ++i) {
            SolveCloud c;
            c.id = i + 1;
            c.pose = i == 0 ? truth[0] : multiplyPoses(poseAt(0.3, -0.2, 2), truth[i]);
            c.fixed = i == 0;
            in.clouds.push_back(c);
        }
        for (std::size_t i = 0; i < 4; ++i) pairs.push_back(acceptedPair(i + 1, (i + 1) % 4 + 1, truth[i], truth[(i + 1) % 4], 0.01));
    }
};

TEST_F(RingJob, TheSolvePlacesEveryCloudAndWritesItsNote)
{
    in.passCounter = 2;
    PoseGraphOutcome out;
    solveRegistrationGraph(in, pairs, out);
    ASSERT_TRUE(out.ok) << out.note;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(poseGap(out.poses[i], truth[i]), 1e-6) << i;
    EXPECT_FALSE(out.moves[0]) << "the fixed cloud stays";
    EXPECT_EQ(out.moved, 3);
    EXPECT_EQ(out.states[0] & 15, 1);
    EXPECT_EQ(out.states[1] & 15, 2);
    EXPECT_EQ(out.note.rfind("Pose graph (pass 2): 3 clouds moved (1 fixed, 0 not connected), 4 edges, ", 0), 0u) << out.note;
    EXPECT_NE(out.note.find("; 0 edges rejected in "), std::string::npos) << out.note;
    EXPECT_EQ(out.note.find("floors raised"), std::string::npos) << "RMSE 0.01: 4 x 0.01 stays under 0.05";
    for (const RegPair& p : pairs) {
        EXPECT_TRUE(p.used);
        EXPECT_LT(p.residual_m, 1e-6);
    }
}

TEST_F(RingJob, WithoutAFixedCloudTheFirstStaysAndWithoutEdgesNothingMoves)
{
    in.clouds[0].fixed = false;
    in.clouds[0].pose = multiplyPoses(poseAt(1, 1, 5), truth[0]);
    PoseGraphOutcome out;
    solveRegistrationGraph(in, pairs, out);
    ASSERT_TRUE(out.ok);
    EXPECT_FALSE(out.moves[0]);
    EXPECT_EQ(out.poses[0], in.clouds[0].pose);
    for (RegPair& p : pairs) p.status = kPairFailed;
    solveRegistrationGraph(in, pairs, out);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.note, "Pose graph: no usable edge between the clouds.");
    EXPECT_TRUE(out.poses.empty());
}

TEST_F(RingJob, FloorsRiseWithTheMedianPairRmse)
{
    pairs[0].result.rmse_m = 0.01;
    pairs[1].result.rmse_m = 0.02;
    pairs[2].result.rmse_m = 0.05;
    pairs[3].result.rmse_m = 0.02;
    PoseGraphOutcome out;
    solveRegistrationGraph(in, pairs, out);
    ASSERT_TRUE(out.ok);
    EXPECT_NEAR(out.floor, 0.08, 1e-12);
    EXPECT_NE(out.note.find(" (Huber / rejection floors raised to 0.080 m: 4 x the median pair RMSE)"), std::string::npos)
        << out.note;
    EXPECT_NE(out.note.find(" m / "), std::string::npos) << out.note;
    // In a project in feet the note's lengths say so.
    in.lengths = {LengthUnit::foot};
    solveRegistrationGraph(in, pairs, out);
    EXPECT_NE(out.note.find(" (Huber / rejection floors raised to 0.080 ft: 4 x the median pair RMSE)"), std::string::npos)
        << out.note;
    EXPECT_NE(out.note.find("; edge residuals RMS "), std::string::npos) << out.note;
    EXPECT_EQ(out.note.find(" m / "), std::string::npos) << out.note;
    EXPECT_NE(out.note.find(" ft / "), std::string::npos) << out.note;
}

TEST(PoseGraphDriver, EdgeWeightsFollowFitnessRmseAndColour)
{
    PairResult r;
    r.fitness = 0.5;
    r.rmse_m = 0.01;
    EXPECT_NEAR(pairEdgeWeight(r), 2500, 1e-9);
    r.tagCorrelation = 0.1;
    EXPECT_NEAR(pairEdgeWeight(r), 500, 1e-9) << "the colour factor is clamped up to 0.2";
    r.tagCorrelation = 0.7;
    EXPECT_NEAR(pairEdgeWeight(r), 1750, 1e-9);
    r.tagCorrelation = -2;
    r.fitness = 0;
    EXPECT_NEAR(pairEdgeWeight(r), 0.001 / 0.0002, 1e-9);
}

TEST_F(RingJob, ARejectedPairIsMarkedForTheNextPass)
{
    // The two diagonals too, and one ring edge 1 m off: the loops show which.
    pairs.push_back(acceptedPair(1, 3, truth[0], truth[2], 0.01));
    pairs.push_back(acceptedPair(2, 4, truth[1], truth[3], 0.01));
    pairs[2].relPose[12] += 1.0;
    PoseGraphOutcome out;
    solveRegistrationGraph(in, pairs, out);
    ASSERT_TRUE(out.ok) << out.note;
    EXPECT_TRUE(pairs[2].graph_dropped) << out.note;
    EXPECT_FALSE(pairs[2].used);
    EXPECT_EQ(pairs[2].useOverride, 0);
    EXPECT_EQ(pairs[0].useOverride, -1);
}

TEST_F(RingJob, SurveyedControlPointsCarryAndHoldTheBlock)
{
    // The whole job sits 2 m off in x in the survey frame: three surveyed points picked in clouds 2, 3 and 4.
    const PoseMatrix survey = poseAt(2, 0, 0);
    const std::array<std::array<double, 3>, 3> local{{{1, 1, 0}, {2, -1, 1}, {-1, 2, 0.5}}};
    for (int k = 0; k < 3; ++k) {
        SolveControlPoint cp;
        const int cloud = k + 1;
        cp.target = transformPoint(multiplyPoses(survey, truth[std::size_t(cloud)]), local[std::size_t(k)]);
        cp.picks.push_back({cloud, local[std::size_t(k)]});
        in.controlPoints.push_back(cp);
    }
    PoseGraphOutcome out;
    solveRegistrationGraph(in, pairs, out);
    ASSERT_TRUE(out.ok) << out.note;
    EXPECT_TRUE(out.controlHeld) << out.note;
    EXPECT_NE(out.note.find("  Control points: 3 picks of 3 surveyed points held the solve; their RMS "), std::string::npos)
        << out.note;
    EXPECT_TRUE(out.moves[0]) << "with held control points the fixed cloud moves too";
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(poseGap(out.poses[i], multiplyPoses(survey, truth[i])), 0.01) << i;
    const std::size_t rms = out.note.find("  Control points: ");
    EXPECT_NE(out.note.find(" mm (horizontal ", rms), std::string::npos) << out.note;
    EXPECT_NE(out.note.find(" mm.", rms), std::string::npos) << out.note;
    // In a project in feet its residuals are in inches, the same figures a twelfth of a thousand times as large.
    const PoseGraphOutcome metric = out;
    in.lengths = {LengthUnit::usSurveyFoot};
    solveRegistrationGraph(in, pairs, out);
    const std::string inches = out.note.substr(out.note.find("  Control points: "));
    EXPECT_EQ(inches.find(" mm"), std::string::npos) << inches;
    EXPECT_NE(inches.find(" in (horizontal "), std::string::npos) << inches;
    EXPECT_NE(inches.find(" in."), std::string::npos) << inches;
    {
        const std::string m = metric.note.substr(rms);
        const double mmFigure = std::stod(m.substr(m.find("their RMS ") + 10));
        const double inFigure = std::stod(inches.substr(inches.find("their RMS ") + 10));
        EXPECT_NEAR(inFigure, mmFigure * 12 / 1000, 0.06) << m << "\n" << inches;
    }
    in.lengths = {};

    // The same points 2 km away: another frame, not used.
    for (SolveControlPoint& cp : in.controlPoints) cp.target[0] += 2000;
    solveRegistrationGraph(in, pairs, out);
    ASSERT_TRUE(out.ok);
    EXPECT_FALSE(out.controlHeld);
    EXPECT_NE(out.note.find("  Control points: not used -- they are more than a kilometre from the clouds"),
              std::string::npos)
        << out.note;
    // The same 1000 of the file's units in feet.
    in.lengths = {LengthUnit::foot};
    solveRegistrationGraph(in, pairs, out);
    EXPECT_NE(out.note.find("  Control points: not used -- they are more than 1000 ft from the clouds (another frame; "
                            "give the clouds a Global shift first)."),
              std::string::npos)
        << out.note;
    in.lengths = {};
    // One point only: left out without a word.
    in.controlPoints.resize(1);
    solveRegistrationGraph(in, pairs, out);
    EXPECT_EQ(out.note.find("Control points"), std::string::npos) << out.note;
}

}  // namespace
}  // namespace zelt
