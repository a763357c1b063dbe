// The generator's parallel loop: every index once, small passes on the calling thread, and a failing body
// stopping the loop with its exception on the caller instead of ending the program.
#include "synth/river/height_grid.h"
#include "synth/river/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelt::synth::river {
namespace {

// Sets the worker count for one test. The destructor sets it to 0 again even when an ASSERT leaves
// the test early, so the count does not leak into the next test.
struct Workers {
    explicit Workers(int n) { setRiverWorkersForTesting(n); }
    ~Workers() { setRiverWorkersForTesting(0); }
};

TEST(RiverParallel, RunsEveryIndexOnceAndSmallPassesInline)
{
    Workers four(4);
    std::vector<std::atomic<int>> seen(1001);
    // 1001 is no multiple of the chunk of 16: 62 full chunks make 992 and the last one holds 9
    // indices, so a lost or doubled tail would show. The counters are atomic because several
    // threads run the body.
    parallelRows(1001, [&](std::int64_t i) { ++seen[std::size_t(i)]; }, 16);
    for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
    int calls = 0;
    parallelRows(0, [&](std::int64_t) { ++calls; }, 4);
    EXPECT_EQ(calls, 0);
    const auto caller = std::this_thread::get_id();
    bool inline16 = true;
    // The plain bool needs no atomic as long as the body stays on the calling thread, which is
    // what is being checked.
    parallelRows(16, [&](std::int64_t) { inline16 = inline16 && std::this_thread::get_id() == caller; }, 16);
    EXPECT_TRUE(inline16) << "n no larger than one chunk stays on the calling thread";
}

TEST(RiverParallel, AFailingBodyStopsTheLoopAndReachesTheCaller)
{
    Workers eight(8);
    std::atomic<int> ran{0};
    EXPECT_THROW(parallelRows(
                     100000,
                     [&](std::int64_t i) {
                         ++ran;
                         if (i == 37) throw std::runtime_error("no memory for the row");
                     },
                     1),
                 std::runtime_error);
    // The exact count depends on timing: other workers may finish rows they have already taken
    // after index 37 throws.
    EXPECT_LT(ran.load(), 100000) << "the others stop taking work";
}

TEST(RiverParallel, BoxSmoothKeepsAConstantAndAveragesTheBorder)
{
    HeightGrid g;
    g.init(20, 10, 2);
    ASSERT_EQ(g.nx, 11);
    ASSERT_EQ(g.ny, 6);
    std::fill(g.values.begin(), g.values.end(), 7.5f);
    g.boxSmooth(6, 3);
    for (float v : g.values) EXPECT_FLOAT_EQ(v, 7.5f);
    HeightGrid step;
    // With a single row, smoothing across the rows averages the row with itself, so the values
    // below show the smoothing along x alone.
    step.init(4, 0, 2);  // 3 x 1 nodes
    step.values = {0, 0, 3};
    step.boxSmooth(1, 1);
    EXPECT_FLOAT_EQ(step.values[0], 0);  // (0 + 0 + 0) / 3, the border repeated
    EXPECT_FLOAT_EQ(step.values[1], 1);
    EXPECT_FLOAT_EQ(step.values[2], 2);  // (0 + 3 + 3) / 3
    HeightGrid s;
    s.init(1500, 800, 2);
    EXPECT_EQ(s.nx, 751);
    EXPECT_EQ(s.ny, 401);
    s.at(750, 0) = 10;
    s.at(749, 0) = 20;
    // Beyond the far border the position is held just short of the last node, at 749.999, so that
    // a right-hand neighbour still exists: 9.99 + 0.02 = 10.01.
    EXPECT_NEAR(s.sample(3000, 0), 0.999 * 10 + 0.001 * 20, 1e-9);
    s.at(0, 0) = 4;
    // At the near border the clamp lands exactly on node 0, hence the exact comparison.
    EXPECT_EQ(s.sample(-5, -5), 4);
}

}  // namespace
}  // namespace zelt::synth::river
