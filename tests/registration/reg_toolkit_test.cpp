/*
 * Checks how the registration's loops cut work into chunks, and its pose and eigenvector
 * arithmetic. The loop tests pin a thread count, collect the ranges a loop hands out and compare
 * them with a table worked out beforehand, so a split that followed the thread count would show.
 * The pin and the injected chunk failure outlive the call that sets them, so a test that sets one
 * puts it back to -1. The arithmetic tests draw poses and matrices from fixed seeds and check
 * identities or compare with Eigen, beside small cases worked by hand.
 */
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>
#include <new>
#include <random>
#include <tuple>
#include <vector>

#include "registration/reg_threads.h"
#include "registration/rigid_pose.h"

namespace zelt {
namespace {

using Range = std::tuple<std::size_t, std::size_t, unsigned>;

// Removes the pin when the scope ends, also after a failed ASSERT returns early. The destructor
// clears the pin instead of restoring an earlier count, so an inner instance would end an outer
// one's pin too. A count of 0 is itself a pin, standing for an unknown thread count; only -1
// removes it.
struct PinnedThreads {
    explicit PinnedThreads(int count) { pinHardwareThreads(count); }
    ~PinnedThreads() { pinHardwareThreads(-1); }
};

// Records each call of the loop's body as (first, end, index). The body may run on several threads
// at once, hence the lock, and in any order, hence the sort by index before comparing.
template <typename Loop>
std::vector<Range> rangesOf(Loop loop, std::size_t n)
{
    std::mutex mutex;
    std::vector<Range> ranges;
    loop(n, [&](std::size_t first, std::size_t end, unsigned thread) {
        std::lock_guard lock(mutex);
        ranges.emplace_back(first, end, thread);
    });
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return std::get<2>(a) < std::get<2>(b); });
    return ranges;
}

// Each chunk ends where the next begins, because both edges come from the same rounded-down
// product, so no element is lost or repeated. For 100000 in 15 chunks the first edges are 0, 6666,
// 13333 and 20000. The third value is the chunk's index, not the number of a thread.
std::vector<Range> equalChunks(std::size_t n, std::size_t chunks)
{
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < chunks; ++i) ranges.emplace_back(n * i / chunks, n * (i + 1) / chunks, unsigned(i));
    return ranges;
}

// The chunks follow the work alone: every thread count, an unknown one (0) among them, splits a loop alike.
TEST(RegParallelFor, ChunkTableIsTheSameAtEveryThreadCount)
{
    struct Case {
        std::size_t n;
        std::vector<Range> ranges;
    };
    // The table's edges: an empty loop still calls its body once, with an empty range; 4095 stays
    // whole while 4096 splits into two chunks of 2048; 20480 gives ten of 2048; 100000 stops at
    // kRegLoopChunks instead of going on to 48.
    const Case cases[] = {
        {0, {{0, 0, 0}}},
        {4095, {{0, 4095, 0}}},
        {4096, {{0, 2048, 0}, {2048, 4096, 1}}},
        {20480, equalChunks(20480, 10)},
        {100000, equalChunks(100000, kRegLoopChunks)},
    };
    for (const int threads : {0, 1, 3, 8, 15, 64}) {
        const PinnedThreads pinned(threads);
        for (const Case& c : cases) EXPECT_EQ(rangesOf(regParallelFor, c.n), c.ranges) << c.n << " at " << threads;
    }
}

TEST(RegParallelFor, UnknownThreadCountRunsOnFourAndLargeOnThirtyTwo)
{
    {
        const PinnedThreads pinned(0);
        EXPECT_EQ(regThreadSlots(), 4u);
    }
    const PinnedThreads pinned(64);
    EXPECT_EQ(regThreadSlots(), 32u);
}

// A chunk that fails (out of memory) stops its taker: the other takers take every other chunk before the error
// reaches the caller; one taker alone stops at the failed chunk.
TEST(RegParallelFor, AFailedChunkStopsItsTakerAndIsRethrownOnceTheOthersAreDone)
{
    // The failing chunk never reaches the counter. With 8 takers the other 14 of the 15 chunks
    // still run; a single taker has done chunks 0, 1 and 2 when it meets chunk 3.
    for (const auto& [threads, ran] : {std::pair{8, int(kRegLoopChunks) - 1}, std::pair{1, 3}}) {
        const PinnedThreads pinned(threads);
        failLoopPieceAt(3);
        std::atomic<int> chunks{0};
        EXPECT_THROW(regParallelFor(100000, [&](std::size_t, std::size_t, unsigned) { ++chunks; }), std::bad_alloc);
        // Disarmed before the count is checked, so that later loops do not meet the same failure.
        failLoopPieceAt(-1);
        EXPECT_EQ(chunks.load(), ran) << threads << " takers";
    }
}

TEST(EngineParallelFor, ChunksOfCeilNOverTheChunkCountAtEveryThreadCount)
{
    std::vector<Range> of10000;
    // Here the chunk size is rounded up: 10000 / 15 gives 667. Fourteen chunks are full and the
    // last one, from 9338 to 10000, holds the remaining 662, unlike the evenly spread edges of
    // regParallelFor.
    for (unsigned i = 0; i * 667 < 10000; ++i) of10000.emplace_back(i * 667, std::min(10000u, (i + 1) * 667), i);
    ASSERT_EQ(of10000.size(), std::size_t(kRegLoopChunks));
    for (const int threads : {1, 3, 15}) {
        const PinnedThreads pinned(threads);
        EXPECT_EQ(rangesOf(engineParallelFor, 4095), (std::vector<Range>{{0, 4095, 0}})) << threads;
        EXPECT_EQ(rangesOf(engineParallelFor, 10000), of10000) << threads;
    }
}

// The order in which the quaternion's four arguments are drawn is left to the compiler, so one
// seed can give different poses on different compilers. Tests may rely on a valid pose, not on a
// particular one.
RigidPose randomPose(std::mt19937& random)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::Quaterniond q(u(random), u(random), u(random), u(random));
    // toRotationMatrix gives a rotation only for a unit quaternion.
    q.normalize();
    const Eigen::Matrix3d r = q.toRotationMatrix();
    RigidPose pose;
    // The rotation is stored row by row: element 5 is row 1, column 2.
    for (int i = 0; i < 9; ++i) pose.r[i] = r(i / 3, i % 3);
    pose.t = {10 * u(random), 10 * u(random), 10 * u(random)};
    return pose;
}

TEST(RigidPoseArithmetic, ComposeWithInverseIsIdentity)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 50; ++trial) {
        const RigidPose pose = randomPose(random);
        for (const RigidPose& product : {composePoses(pose, invertPose(pose)), composePoses(invertPose(pose), pose)}) {
            const RigidPose identity;
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(product.r[i], identity.r[i], 1e-12);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(product.t[i], 0, 1e-12);
        }
    }
}

TEST(RigidPoseArithmetic, ComposeAppliesRightFirstAndTransformMovesPoints)
{
    std::mt19937 random(8);
    const RigidPose a = randomPose(random), b = randomPose(random);
    const std::vector<float> points{1, 2, 3, -4, 0.5f, 2};
    std::vector<float> viaB, viaBA, viaComposed;
    transformXyz(points, b, viaB);
    transformXyz(viaB, a, viaBA);
    transformXyz(points, composePoses(a, b), viaComposed);
    // The tolerance is far wider than for the double arithmetic above because points are floats,
    // and the two-step path rounds to float once more in between.
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(viaBA[i], viaComposed[i], 1e-4);
}

TEST(RigidPoseArithmetic, PosesCloseUsesTheRotationAngleAndTranslationDistance)
{
    RigidPose turned;
    const double angle = 4 * M_PI / 180;
    turned.r = {std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1};
    const RigidPose identity;
    EXPECT_TRUE(posesClose(identity, identity, 1e-9, 1e-9));
    // The huge translation limit leaves the decision to the angle alone: 4 degrees fails a limit
    // of 3 and, on the next line, passes one of 5. Angles are passed in radians.
    EXPECT_FALSE(posesClose(identity, turned, 3 * M_PI / 180, 1e9));
    EXPECT_TRUE(posesClose(identity, turned, 5 * M_PI / 180, 1e-9));
    RigidPose shifted;
    shifted.t = {0.3, 0.4, 0};
    EXPECT_FALSE(posesClose(identity, shifted, 1, 0.5));  // distance 0.5 is not strictly below
    EXPECT_TRUE(posesClose(identity, shifted, 1, 0.51));
}

TEST(RigidPoseArithmetic, StrideSampleTakesEveryKthPoint)
{
    const std::vector<float> points{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    std::vector<float> out;
    strideSample(points, 2, out);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 2, 2, 2, 4, 4, 4}));
    // A stride of 0 takes every point, as 1 would. The output still holds three points from the
    // call before, so this also shows that it is replaced, not appended to.
    strideSample(points, 0, out);
    EXPECT_EQ(out, points);
}

TEST(JacobiEigenSym, MatchesEigenOnRandomSymmetricMatrices)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const int n : {3, 4}) {
        for (int trial = 0; trial < 20; ++trial) {
            Eigen::MatrixXd m(n, n);
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j) m(i, j) = m(j, i) = u(random);
            std::vector<double> a(n * n), vectors(n * n), values(n);
            for (int i = 0; i < n * n; ++i) a[i] = m(i / n, i % n);
            jacobiEigenSym(a.data(), vectors.data(), values.data(), n);
            // The solver's values come in no promised order while Eigen's are ascending, so a
            // sorted copy is compared. The original order must stay, since values[i] belongs to
            // vector i below.
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(m);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(sorted[i], solver.eigenvalues()(i), 1e-9);
            for (int i = 0; i < n; ++i) {
                Eigen::VectorXd v(n);
                // Eigenvector i is column i of the row-major array. Testing m * v against
                // values[i] * v works whichever sign the solver gave the vector.
                for (int row = 0; row < n; ++row) v(row) = vectors[row * n + i];
                EXPECT_NEAR((m * v - values[i] * v).norm(), 0, 1e-9);
            }
        }
    }
}

// With nothing off the diagonal to remove, the values keep their places, 3, -1, 2, unsorted, and
// the vectors are exactly the identity, so plain equality is enough.
TEST(JacobiEigenSym, DiagonalMatrixIsLeftAsItIs)
{
    double a[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2}, vectors[9], values[3];
    jacobiEigenSym(a, vectors, values, 3);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{3, -1, 2}));
    EXPECT_EQ(std::vector<double>(vectors, vectors + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace zelt
