/*
 * Checks the path from raw keypoints to matched index pairs: a tree is built over a cloud, normals
 * are estimated and turned towards a viewpoint, descriptors are computed from both, and two
 * descriptor sets are matched. The tree has to be built from the same cloud before the normals and
 * descriptors that use it. One test runs the whole path on a synthetic scene and a moved copy; the
 * others use tiny inputs whose nearest neighbours can be worked out by hand, to pin ties, empty
 * input, cancelling and the one-way fallback.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cloud/features/kd_tree.h"
#include "registration/fpfh.h"

namespace zelt {
namespace {

// Keypoints on a few shapes (a floor, a box, a sphere, a cylinder), jittered so neighbourhoods differ.
std::vector<float> scene()
{
    // Coordinates are packed as x, y, z per keypoint, 1700 keypoints in all. The fixed seed
    // repeats the same scene on each run.
    std::vector<float> xyz;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> u(0, 1);
    auto add = [&](double x, double y, double z) { xyz.insert(xyz.end(), {float(x), float(y), float(z)}); };
    for (int i = 0; i < 600; ++i) add(8 * u(random), 8 * u(random), 0);
    for (int i = 0; i < 300; ++i) {
        // Taking the arc cosine of a uniform value in -1..1 spreads the points evenly over the
        // sphere; a uniform polar angle would crowd them at the poles.
        const double a = 2 * M_PI * u(random), b = std::acos(2 * u(random) - 1);
        add(2 + std::sin(b) * std::cos(a), 2 + std::sin(b) * std::sin(a), 1.2 + std::cos(b));
    }
    for (int i = 0; i < 300; ++i) {
        const double a = 2 * M_PI * u(random);
        add(6 + 0.5 * std::cos(a), 2 + 0.5 * std::sin(a), 2 * u(random));
    }
    for (int i = 0; i < 300; ++i) add(4 + 2 * u(random), 5 + 2 * u(random), 1.5);  // box top
    for (int i = 0; i < 200; ++i) add(4, 5 + 2 * u(random), 1.5 * u(random));      // box side
    return xyz;
}

// Rebuilds the caller's tree over this cloud and leaves it filled. The viewpoint is fixed above
// the middle of the 8 x 8 floor, so this suits only a cloud in the scene's original position.
std::vector<float> descriptorsOf(const std::vector<float>& xyz, KdTree& tree)
{
    tree.build(xyz.data(), int(xyz.size() / 3));
    std::vector<float> normals, descriptors;
    estimateKeypointNormals(xyz, tree, 16, {4, 4, 10}, normals);
    computeFpfh(xyz, normals, tree, 40, descriptors);
    return descriptors;
}

TEST(Fpfh, TurnedCopyMatchesItsOwnKeypoints)
{
    const std::vector<float> reference = scene();
    const Eigen::Matrix3f turn = Eigen::AngleAxisf(1.1f, Eigen::Vector3f(0.2f, 0.1f, 1).normalized()).toRotationMatrix();
    std::vector<float> source(reference.size());
    for (std::size_t i = 0; i < reference.size() / 3; ++i)
    {
        // The map is a view into the vector, so the assignment writes the moved point in place;
        // the vector must already have its full size.
        Eigen::Map<Eigen::Vector3f> moved(&source[3 * i]);
        moved = turn * Eigen::Map<const Eigen::Vector3f>(&reference[3 * i]) + Eigen::Vector3f(3, -1, 0.5f);
    }
    KdTree refTree, srcTree;
    const std::vector<float> refDescriptors = descriptorsOf(reference, refTree);
    // The viewpoint moves with the cloud, so normals turn with it.
    srcTree.build(source.data(), int(source.size() / 3));
    std::vector<float> normals, srcDescriptors;
    // The same turn and shift as for the points. With the old viewpoint some normals could flip to
    // the other side, and their descriptors would no longer match.
    const Eigen::Vector3f view = turn * Eigen::Vector3f(4, 4, 10) + Eigen::Vector3f(3, -1, 0.5f);
    estimateKeypointNormals(source, srcTree, 16, {view.x(), view.y(), view.z()}, normals);
    computeFpfh(source, normals, srcTree, 40, srcDescriptors);
    // A descriptor holds three histograms of 11 bins, each scaled to a sum of 100 on its own. The
    // tolerance leaves room for float rounding.
    for (std::size_t i = 0; i < refDescriptors.size() / kFpfhBins; ++i)
        for (int g = 0; g < 3; ++g) {
            double sum = 0;
            for (int b = 0; b < 11; ++b) sum += refDescriptors[i * kFpfhBins + g * 11 + b];
            ASSERT_NEAR(sum, 100, 1e-3);
        }
    std::vector<std::string> log;
    const std::size_t n = reference.size() / 3;
    const Correspondences pairs =
        matchKeypoints(srcDescriptors, n, refDescriptors, n, [&](const std::string& line) { log.push_back(line); });
    // A match counts when it lands within 0.4 m of the true correspondent (the keypoint itself).
    int correct = 0;
    for (std::size_t c = 0; c < pairs.source.size(); ++c) {
        // Source keypoint i was made from reference keypoint i, so the source index also finds the
        // true partner in the reference.
        const float* truth = &reference[3 * std::size_t(pairs.source[c])];
        const float* found = &reference[3 * std::size_t(pairs.reference[c])];
        correct += (Eigen::Map<const Eigen::Vector3f>(truth) - Eigen::Map<const Eigen::Vector3f>(found)).norm() < 0.4f;
    }
    // With 1700 keypoints, more than 850 must find a partner and over 80 % of those must be right.
    // Near misses count because neighbouring keypoints on one surface look much alike.
    EXPECT_GT(pairs.source.size(), 0.5 * n);
    EXPECT_GT(correct, 0.8 * pairs.source.size());
    EXPECT_EQ(log, (std::vector<std::string>{"[coarse] " + std::to_string(pairs.source.size()) + " feature correspondences"}));
}

// Coincident points have no direction between them, so there is no angle to put in a bin. The
// descriptor has to stay all zeros, and the exact comparison would also catch a NaN from scaling
// an empty histogram.
TEST(Fpfh, LonelyKeypointKeepsAnEmptyDescriptor)
{
    const std::vector<float> two{0, 0, 0, 0, 0, 0};  // duplicates closer than 1e-9
    KdTree tree;
    tree.build(two.data(), 2);
    std::vector<float> descriptors;
    computeFpfh(two, {0, 0, 1, 0, 0, 1}, tree, 40, descriptors);
    EXPECT_EQ(descriptors, std::vector<float>(2 * kFpfhBins, 0.0f));
}

TEST(MatchDescriptors, TiesGoLowAndEmptyOrCancelledGiveMinusOne)
{
    std::vector<float> query(kFpfhBins, 1.0f), other(3 * kFpfhBins, 0.0f);
    // Per bin the query's 1 is 1 away from the 2s of candidates 1 and 2, but 2 away from the -1 of
    // candidate 0. The lower index of the tied pair must win.
    for (int b = 0; b < kFpfhBins; ++b) other[kFpfhBins + b] = other[2 * kFpfhBins + b] = 2.0f;  // 1 and 2 tie
    for (int b = 0; b < kFpfhBins; ++b) other[b] = -1.0f;
    std::vector<std::int32_t> out;
    matchDescriptors(query, 1, other, 3, out);
    EXPECT_EQ(out, (std::vector<std::int32_t>{1}));
    // Without candidates the output still has one entry per query, so callers can index it by
    // query.
    matchDescriptors(query, 1, other, 0, out);
    EXPECT_EQ(out, (std::vector<std::int32_t>{-1}));
    const std::atomic<std::uint8_t> cancel{1};
    matchDescriptors(query, 1, other, 3, out, &cancel);
    EXPECT_EQ(out, (std::vector<std::int32_t>{-1}));
}

TEST(MatchKeypoints, FewMutualPairsFallBackToOneWay)
{
    // Source descriptors 0..2 all nearest reference 0; only source 0 is mutual.
    std::vector<float> source(3 * kFpfhBins), reference(2 * kFpfhBins);
    // Sources 0, 1 and 2 are 0.5, 0.5 and 1.5 per bin from reference 0. Looking back, reference 0
    // ties between sources 0 and 1 and takes the lower; reference 1 is nearest to source 2, which
    // prefers reference 0.
    for (int b = 0; b < kFpfhBins; ++b) {
        source[b] = 0, source[kFpfhBins + b] = 1, source[2 * kFpfhBins + b] = 2;
        reference[b] = 0.5f, reference[kFpfhBins + b] = 50;
    }
    std::vector<std::string> log;
    const Correspondences pairs = matchKeypoints(source, 3, reference, 2, [&](const std::string& line) { log.push_back(line); });
    // The fallback keeps each source's nearest reference, so one reference may appear several
    // times; code using the pairs cannot assume they are one-to-one.
    EXPECT_EQ(pairs.source, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(pairs.reference, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"[coarse] few mutual matches - using 3 one-way correspondences",
                                             "[coarse] 3 feature correspondences"}));
}

}  // namespace
}  // namespace zelt
