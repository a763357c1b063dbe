/*
 * Checks how sorted point indices become runs of points to copy, how new runs join pending ones,
 * and how runs are cut into batches of Vulkan copy regions. A run is a first point and a count,
 * and small gaps are copied along to keep the number of runs low. When the runs would pass their
 * limit the functions return false instead of giving a partial answer to use.
 */
#include "render/copy_runs.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zelt {
namespace {

TEST(CopyRuns, IndicesBecomeRunsThatSwallowGapsUpTo256Points)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> indices;
        bool ok;
        std::vector<CopyRun> runs;
    };
    const std::vector<Case> cases = {
        {"five points spread over 300,000", {0, 60000, 120000, 180000, 299999}, true,
         {{0, 1}, {60000, 1}, {120000, 1}, {180000, 1}, {299999, 1}}},
        {"a gap of exactly 256 is copied", {10, 267}, true, {{10, 258}}},
        {"a gap of 257 starts a run", {10, 268}, true, {{10, 1}, {268, 1}}},
        {"repeated indices", {5, 5, 6}, true, {{5, 2}}},
        {"descending", {9, 3}, false, {}},
        {"empty", {}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<CopyRun> runs;
        // The gap counts the points strictly between two indices: 10 and 267 have 256 between them
        // and give one run of 267 - 10 + 1 = 258 points, while 268 leaves 257 and starts a second
        // run.
        EXPECT_EQ(runsFromSortedIndices(c.indices, kRunGap, kMaxRuns, runs), c.ok) << c.name;
        // The output is compared on success only; what a refused call leaves in it is not part of
        // the contract tested here.
        if (c.ok) {
            EXPECT_EQ(runs, c.runs) << c.name;
        }
    }
    std::vector<std::uint32_t> close(100);
    for (std::uint32_t i = 0; i < 100; ++i) close[i] = 1000 + 200 * i;
    std::vector<CopyRun> runs;
    ASSERT_TRUE(runsFromSortedIndices(close, kRunGap, kMaxRuns, runs));
    EXPECT_EQ(runs, (std::vector<CopyRun>{{1000, 99 * 200 + 1}})) << "100 points at most 256 apart are one run";
}

TEST(CopyRuns, MoreThan65536RunsFailSoTheWholeCloudIsSent)
{
    for (const std::size_t n : {std::size_t(65536), std::size_t(65537)}) {
        std::vector<std::uint32_t> indices(n);
        // Steps of 1000 exceed the gap, so each index needs its own run and the number of runs
        // equals n.
        for (std::size_t i = 0; i < n; ++i) indices[i] = std::uint32_t(i * 1000);
        std::vector<CopyRun> runs;
        EXPECT_EQ(runsFromSortedIndices(indices, kRunGap, kMaxRuns, runs), n <= kMaxRuns) << n;
    }
}

TEST(CopyRuns, MergingExtendsTheLastRunOrAppends)
{
    std::vector<CopyRun> runs{{0, 10}};
    // 90 points lie between the end of {0, 10} and 100, so the first run grows to 110. The run at
    // 5000 then stretches to 5011 through the overlapping {5001, 10}, and {5003, 1} lies inside it
    // and must not shorten it.
    ASSERT_TRUE(mergeRuns(runs, {{100, 10}, {5000, 2}, {5001, 10}, {5003, 1}}, kRunGap, kMaxRuns));
    EXPECT_EQ(runs, (std::vector<CopyRun>{{0, 110}, {5000, 11}}));
    std::vector<CopyRun> full{{0, 1}};
    EXPECT_FALSE(mergeRuns(full, {{1000, 1}}, kRunGap, 1));
}

TEST(CopyRuns, BatchesHoldAtMostTheirBytesAndRegionsAndCoverEveryPointOnce)
{
    std::vector<CopyRun> runs;
    for (std::uint32_t i = 0; i < 5000; ++i) runs.push_back({i * 1000, 1 + i % 7});
    // At 4096 points a batch, this run alone has to be split over at least 25 batches, while the
    // short runs before it have many regions share one.
    runs.push_back({6000000, 100000});
    const auto batches = splitRunsIntoBatches(runs, 16, 16 * 4096, kMaxCopyRegions);
    std::uint64_t points = 0;
    std::uint64_t expectDst = 0;
    std::size_t run = 0, taken = 0;
    for (const CopyBatch& b : batches) {
        EXPECT_LE(b.regions.size(), kMaxCopyRegions);
        EXPECT_LE(b.bytes, 16u * 4096);
        std::uint64_t src = 0;
        for (const VkBufferCopy& r : b.regions) {
            EXPECT_EQ(r.srcOffset, src) << "regions fill the staging area from its start, back to back";
            expectDst = 16ull * (runs[run].first + taken);
            EXPECT_EQ(r.dstOffset, expectDst);
            src += r.size;
            taken += r.size / 16;
            // Equality is needed here: a region reaching past the end of its run would skip this
            // step, and the run count after the loop would fall short.
            if (taken == runs[run].count) {
                ++run;
                taken = 0;
            }
        }
        EXPECT_EQ(src, b.bytes);
        points += b.bytes / 16;
    }
    EXPECT_EQ(run, runs.size());
    EXPECT_EQ(points, runsPointCount(runs));
}

}  // namespace
}  // namespace zelt
