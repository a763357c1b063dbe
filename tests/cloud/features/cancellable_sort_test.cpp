#include "cloud/features/cancellable_sort.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zelt {
namespace {

std::vector<int> randomValues(std::size_t n)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> u(0, 1000);  // many equal values
    std::vector<int> v(n);
    for (int& x : v) x = u(rng);
    return v;
}

TEST(CancellableSort, WithTheFlagDownTheyArrangeExactlyAsTheStdAlgorithms)
{
    const std::vector<int> input = randomValues(300000);
    CancelProgress control;
    for (const CancelProgress* c : {&control, static_cast<CancelProgress*>(nullptr)}) {
        std::vector<int> ours = input, theirs = input;
        EXPECT_TRUE(sortUnlessCancelled(ours.begin(), ours.end(), c, std::greater<>()));
        std::sort(theirs.begin(), theirs.end(), std::greater<>());
        EXPECT_EQ(ours, theirs);
        ours = input, theirs = input;
        EXPECT_TRUE(nthElementUnlessCancelled(ours.begin(), ours.begin() + 1234, ours.end(), c));
        std::nth_element(theirs.begin(), theirs.begin() + 1234, theirs.end());
        EXPECT_EQ(ours, theirs) << "the same arrangement, not only the same nth element";
    }
}

TEST(CancellableSort, AFlagRaisedMidwayEndsTheAlgorithmWithinItsPollInterval)
{
    for (bool nth : {false, true}) {
        std::vector<int> v = randomValues(1000000);
        CancelProgress control;
        long calls = 0, callsAtRaise = -1;
        // The comparison itself raises the flag after 100000 calls, as a user's cancel would arrive midway.
        auto less = [&](int a, int b) {
            if (++calls == 100000) control.cancel = true, callsAtRaise = calls;
            return a < b;
        };
        const bool done = nth ? nthElementUnlessCancelled(v.begin(), v.begin() + 500000, v.end(), &control, less)
                              : sortUnlessCancelled(v.begin(), v.end(), &control, less);
        EXPECT_FALSE(done) << (nth ? "nth_element" : "sort");
        ASSERT_GT(callsAtRaise, 0);
        EXPECT_LE(calls - callsAtRaise, 65536) << (nth ? "nth_element" : "sort");
    }
}

}  // namespace
}  // namespace zelt
