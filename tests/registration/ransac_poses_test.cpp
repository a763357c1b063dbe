/*
 * Checks the search for the rigid pose that lays source keypoints on reference keypoints, from the
 * three-pair-minimum fit up to the ranked candidate list. Most inputs are synthetic with a known
 * pose: yawPose makes the truth, keypointPair moves the keypoints by its inverse and spoils a
 * third of the correspondences, and inputFor wires the result into a RansacInput. That input holds
 * plain pointers, so the keypoints, index lists and tree have to outlive the call to
 * ransacCandidates. The corridor scene adds range spheres and point samples to show how free space
 * overrules the votes, and the last test covers how insertCandidate replaces entries.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "registration/alignment_scores.h"
#include "registration/cloud_stats.h"
#include "registration/ransac_poses.h"
#include "registration/reg_threads.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

// A turn about z followed by a shift, with r stored row by row: at 90 degrees r is {0, -1, 0, 1,
// 0, 0, 0, 0, 1}, so +x goes to +y. Angles above 180 need no wrapping, since only their sine and
// cosine are used.
RigidPose yawPose(double degrees, double tx, double ty, double tz)
{
    const double a = degrees * M_PI / 180;
    RigidPose pose;
    pose.r = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    pose.t = {tx, ty, tz};
    return pose;
}

TEST(RigidFromPairs, EqualsUmeyamaWithoutScale)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-5, 5);
    for (int trial = 0; trial < 20; ++trial) {
        // The sizes run from 3 pairs, the least that fixes a rotation, to 98.
        const int n = 3 + trial * 5;
        std::vector<float> source(3 * n), target(3 * n);
        for (float& v : source) v = u(random);
        Eigen::Quaterniond q(u(random), u(random), u(random), u(random));
        q.normalize();
        Eigen::Matrix3Xd s(3, n), t(3, n);
        for (int i = 0; i < n; ++i) {
            const Eigen::Vector3d p(source[3 * i], source[3 * i + 1], source[3 * i + 2]);
            // The noise reaches 5 cm per axis (0.01 x 5), so no pose fits exactly and both solvers
            // have to find the same least-squares optimum, not merely the same exact solution.
            const Eigen::Vector3d moved = q * p + Eigen::Vector3d(1, -2, 3) + 0.01 * Eigen::Vector3d(u(random), u(random), u(random));
            for (int a = 0; a < 3; ++a) target[3 * i + a] = float(moved[a]);
        }
        // Eigen gets the coordinates read back from the float arrays, not the double values they
        // came from; otherwise the float rounding would enter one solver only and could exceed the
        // 1e-9 tolerance.
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a) s(a, i) = source[3 * i + a], t(a, i) = target[3 * i + a];
        const Eigen::Matrix4d expected = Eigen::umeyama(s, t, false);
        RigidPose pose;
        ASSERT_TRUE(rigidFromPairs(source.data(), target.data(), n, pose));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(pose.r[i], expected(i / 3, i % 3), 1e-9);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.t[i], expected(i, 3), 1e-9);
    }
    RigidPose pose;
    // Two pairs leave the turn about their joining line open, so they are refused. The null
    // pointers also show that the count is checked before a point is read.
    EXPECT_FALSE(rigidFromPairs(nullptr, nullptr, 2, pose));
}

// Two keypoint sets as flat xyz triples, plus correspondences as parallel lists: entry k pairs
// source point sourceIndices[k] with reference point referenceIndices[k].
struct KeypointPair {
    std::vector<float> reference, source;
    std::vector<std::int32_t> sourceIndices, referenceIndices;
};

// Reference keypoints in a 20 x 20 x 3 m room; the source holds them moved by inverse(truth); a third of the
// correspondences are wrong.
KeypointPair keypointPair(const RigidPose& truth)
{
    KeypointPair pair;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(0, 20);
    const RigidPose back = invertPose(truth);
    for (int i = 0; i < 600; ++i) {
        const double p[3] = {u(random), u(random), u(random) * 0.15};
        for (int a = 0; a < 3; ++a) pair.reference.push_back(float(p[a]));
        for (int a = 0; a < 3; ++a)
            pair.source.push_back(float(back.r[a * 3] * p[0] + back.r[a * 3 + 1] * p[1] + back.r[a * 3 + 2] * p[2] + back.t[a]));
        pair.sourceIndices.push_back(i);
        // Entry 3 points at reference 22 instead of 3. The formula never hits the right partner by
        // chance: that would need 6i + 1 to be a multiple of 600, which no multiple of 6 plus one
        // is. So exactly 200 of the 600 correspondences are wrong.
        pair.referenceIndices.push_back(i % 3 == 0 ? (i * 7 + 1) % 600 : i);
    }
    return pair;
}

RansacInput inputFor(const KeypointPair& pair, const KdTree& tree)
{
    RansacInput in;
    in.referenceKeypoints = &pair.reference;
    in.sourceKeypoints = &pair.source;
    in.referenceTree = &tree;
    in.sourceIndices = &pair.sourceIndices;
    in.referenceIndices = &pair.referenceIndices;
    in.threshold = 0.1;
    in.iterations = 20000;
    return in;
}

TEST(RansacCandidates, YawOnlyAndFullModesFindAnArbitraryYaw)
{
    pinHardwareThreads(4);
    for (const double yaw : {37.0, 181.0, 300.0}) {
        const RigidPose truth = yawPose(yaw, 3, -4, 0.5);
        const KeypointPair pair = keypointPair(truth);
        KdTree tree;
        tree.build(pair.reference.data(), 600);
        for (const bool yawOnly : {true, false}) {
            RansacInput in = inputFor(pair, tree);
            in.yawOnly = yawOnly;
            // Fresh outputs for each mode, so the checks below cannot pass on what the other mode
            // found.
            std::vector<PoseCandidate> candidates;
            RansacStats stats;
            ASSERT_TRUE(ransacCandidates(in, candidates, stats)) << yaw << " " << yawOnly;
            EXPECT_TRUE(posesClose(candidates.front().pose, truth, 0.1 * M_PI / 180, 0.02)) << yaw << " " << yawOnly;
            // All 600 count although only 400 correspondences are right: under the true pose every
            // source keypoint lands on its own reference keypoint, so the inliers are counted over
            // keypoints and not over the given correspondences.
            EXPECT_EQ(candidates.front().inliers, 600);
            EXPECT_GT(stats.hypotheses, 0);
            EXPECT_EQ(stats.bestInliers, 600);
        }
    }
    pinHardwareThreads(-1);
}

TEST(RansacCandidates, TooFewPairsOrCancelGiveNothing)
{
    const KeypointPair pair = keypointPair(yawPose(10, 0, 0, 0));
    KdTree tree;
    tree.build(pair.reference.data(), 600);
    RansacInput in = inputFor(pair, tree);
    const std::vector<std::int32_t> two{0, 1};
    in.sourceIndices = in.referenceIndices = &two;
    std::vector<PoseCandidate> candidates;
    RansacStats stats;
    // A marker value: a call refused for too few pairs has to leave the caller's statistics as
    // they were.
    stats.hypotheses = 42;
    EXPECT_FALSE(ransacCandidates(in, candidates, stats));
    EXPECT_EQ(stats.hypotheses, 42);
    in = inputFor(pair, tree);
    // The flag is already up when the search starts, with the full 600 correspondences in place
    // again, so cancelling is the one reason left to return nothing.
    const std::atomic<std::uint8_t> cancel{1};
    in.cancel = &cancel;
    EXPECT_FALSE(ransacCandidates(in, candidates, stats));
    EXPECT_TRUE(candidates.empty());
}

// A corridor 20 m long whose +y wall opens for 16 m onto a hall, scanned from x = 0 (the reference) and from
// x = 10 (the source). Turned half a turn about the corridor's middle, the source fits the corridor as well as
// the truth, and here most correspondences vote for that turn; but it lays each scan's solid -y wall across the
// other scanner's view into the hall, so the free-space test refuses it already on its first 120 points.
TEST(RansacCandidates, TheFreeSpaceRefusesACorridorsHalfTurn)
{
    pinHardwareThreads(4);
    const std::vector<test::Box> walls = {
        {{-2, -1, -1.3}, {18, 1, 1.3}, 0x37},   // the ends, the -y wall, floor and ceiling
        {{-2, 1, -1.3}, {0, 1.2, 1.3}, 0x04},   // the +y wall left of the hall
        {{16, 1, -1.3}, {18, 1.2, 1.3}, 0x04},  // and right of it
        {{0, 1, -1.3}, {16, 4, 1.3}, 0x3B},     // the hall's walls, floor and ceiling
    };
    const std::vector<float> reference = test::sampleBoxes(walls, 0.04, 4);
    std::vector<float> source(reference);
    for (std::size_t i = 0; i < source.size(); i += 3) source[i] -= 10;
    const RigidPose truth = yawPose(0, 10, 0, 0);
    // A source point has x' = x - 10, and the half turn sends it to 6 - x' = 16 - x. The
    // corridor's end at -2 therefore lands on 18 and the other way round, while y changes sign and
    // swaps the hall's side with the solid wall.
    const RigidPose halfTurn = yawPose(180, 6, 0, 0);

    // Keypoints: 300 reference points spread over the scene; 180 source keypoints where the half turn maps them, 120 where the
    // truth does.
    KeypointPair pair;
    const RigidPose backWrong = invertPose(halfTurn), backTrue = invertPose(truth);
    // The division rounds down, so the walk could yield more than 300 points; the test on k in the
    // loop cuts it at 300.
    const std::size_t stride = reference.size() / 3 / 300;
    for (std::size_t i = 0, k = 0; 3 * i < reference.size() && k < 300; i += stride, ++k) {
        const double p[3] = {reference[3 * i], reference[3 * i + 1], reference[3 * i + 2]};
        // Moving a point by the inverse of a pose makes that pose bring it back onto its reference
        // point. The split thus gives the half turn 180 correct correspondences and the truth 120.
        const RigidPose& back = k < 180 ? backWrong : backTrue;
        for (int a = 0; a < 3; ++a) pair.reference.push_back(float(p[a]));
        for (int a = 0; a < 3; ++a)
            pair.source.push_back(float(back.r[a * 3] * p[0] + back.r[a * 3 + 1] * p[1] + back.r[a * 3 + 2] * p[2] + back.t[a]));
        pair.sourceIndices.push_back(std::int32_t(k));
        pair.referenceIndices.push_back(std::int32_t(k));
    }
    const int count = int(pair.reference.size() / 3);
    KdTree tree;
    tree.build(pair.reference.data(), count);
    RangeSphere referenceSphere, sourceSphere;
    buildRangeSphere(referenceSphere, reference, 0.8);
    buildRangeSphere(sourceSphere, source, 0.8);
    ASSERT_TRUE(referenceSphere.centred && sourceSphere.centred);
    std::vector<float> referenceSample, sourceSample;
    // The index i counts points while size() counts floats, so size / 9000 is a third of a
    // thousandth of the points: 90000 points give a step of 30 and 3000 samples. The lower bound
    // of 1 keeps the loop moving on small clouds.
    for (std::size_t i = 0; 3 * i < reference.size(); i += std::max<std::size_t>(1, reference.size() / 9000)) {
        referenceSample.insert(referenceSample.end(), reference.begin() + std::ptrdiff_t(3 * i), reference.begin() + std::ptrdiff_t(3 * i + 3));
        sourceSample.insert(sourceSample.end(), source.begin() + std::ptrdiff_t(3 * i), source.begin() + std::ptrdiff_t(3 * i + 3));
    }
    // The half turn breaks far more than the pre-test's 1.6 x the limit, the truth nothing.
    EXPECT_GT(rangeSphereViolation(referenceSphere, sourceSample, halfTurn, 0.1, 120), 1.6 * 0.05);
    EXPECT_LT(rangeSphereViolation(referenceSphere, sourceSample, truth, 0.1, 600), 0.01);

    RansacInput in = inputFor(pair, tree);
    std::vector<PoseCandidate> candidates;
    RansacStats stats;
    // Without the scanners' spheres the half turn wins on its votes.
    ASSERT_TRUE(ransacCandidates(in, candidates, stats));
    EXPECT_TRUE(posesClose(candidates.front().pose, halfTurn, 0.1 * M_PI / 180, 0.02));
    EXPECT_EQ(stats.rejectedFreeSpace, 0);

    in.referenceSphere = &referenceSphere;
    in.sourceSphere = &sourceSphere;
    in.referenceSample = &referenceSample;
    in.sourceSample = &sourceSample;
    candidates.clear();
    ASSERT_TRUE(ransacCandidates(in, candidates, stats));
    EXPECT_TRUE(posesClose(candidates.front().pose, truth, 0.1 * M_PI / 180, 0.02));
    EXPECT_GE(candidates.front().inliers, 120);
    EXPECT_GT(stats.rejectedFreeSpace, 0);
    // It is not enough that the truth comes first: no candidate further down may be the half turn
    // or lie within 2 degrees and 0.5 m of it.
    for (const PoseCandidate& c : candidates)
        EXPECT_FALSE(posesClose(c.pose, halfTurn, 2 * M_PI / 180, 0.5)) << "the half turn is refused";
    pinHardwareThreads(-1);
}

TEST(InsertCandidate, ClosePosesKeepTheBetterOne)
{
    // The values after the pose are inliers, rmse and free-space violation, as the case names
    // below show.
    const PoseCandidate base{yawPose(0, 0, 0, 0), 100, 0.05, 0.02, 0};
    const RigidPose near = yawPose(1, 0.01, 0, 0);
    struct Case {
        const char* what;
        PoseCandidate q;
        bool replaces;
    };
    // Violation outranks inliers when it differs clearly: 0.03 against 0.02 loses even with 500
    // inliers, and 0.01 wins with 10. A gap of 0.002 is expected not to decide, so inliers come
    // next and rmse breaks a tie. With equal violation, 99 inliers lose to 100 despite the lower
    // rmse.
    const Case cases[] = {
        {"lower violation", {near, 10, 0.09, 0.01, 0}, true},
        {"higher violation", {near, 500, 0.01, 0.03, 0}, false},
        {"more inliers", {near, 101, 0.09, 0.018, 0}, true},
        {"equal inliers, lower rmse", {near, 100, 0.04, 0.022, 0}, true},
        {"fewer inliers", {near, 99, 0.01, 0.02, 0}, false},
    };
    for (const Case& c : cases) {
        std::vector<PoseCandidate> list{base};
        insertCandidate(list, c.q, 0.06);
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].inliers, c.replaces ? c.q.inliers : base.inliers) << c.what;
    }
    std::vector<PoseCandidate> full;
    // Sixteen poses 10 degrees apart are too different to merge and fill the list with 50 to 65
    // inliers. The seventeenth, with 49, is weaker than each of them and is dropped.
    for (int i = 0; i < 16; ++i) insertCandidate(full, {yawPose(10.0 * i, 0, 0, 0), 50 + i, 0.05, 0, 0}, 0.06);
    insertCandidate(full, {yawPose(200, 0, 0, 0), 49, 0.05, 0, 0}, 0.06);
    EXPECT_EQ(full.size(), 16u);
    EXPECT_EQ(full[0].inliers, 50);
    // With 70 inliers the newcomer takes the slot of the weakest entry, the 50 at index 0. The
    // list is not kept sorted by inliers, so its front is not the best one here.
    insertCandidate(full, {yawPose(200, 0, 0, 0), 70, 0.05, 0, 0}, 0.06);
    EXPECT_EQ(full[0].inliers, 70);
}

}  // namespace
}  // namespace zelt
