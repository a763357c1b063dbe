/*
 * Checks that the parallel loops cover a range exactly once, in predictable chunks, and pass a
 * body's exception back to the caller. A chunked body receives the chunk's index and its half-open
 * range, and records what it saw in atomics, in a mutex-guarded list or in a list kept for its
 * chunk. chunksOf turns one parallelFor call into a list sorted by index, which serves both for
 * checks against fixed numbers and as the reference for parallelForFromCaller. The last test also
 * fills the TBB pool with waiting tasks, to show that the loop does not depend on a free worker.
 */
#include "core/parallel.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Chunk {
    std::uint64_t index, begin, end;
    bool operator<(const Chunk& o) const { return index < o.index; }
};

// Chunks may finish in any order and on several threads, so the list is filled under a lock and
// sorted by index afterwards.
std::vector<Chunk> chunksOf(std::uint64_t n, std::uint64_t threads)
{
    std::mutex m;
    std::vector<Chunk> out;
    zelt::parallelFor(n, threads, [&](std::uint64_t i, std::uint64_t b, std::uint64_t e) {
        std::lock_guard lock(m);
        out.push_back({i, b, e});
    });
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ParallelFor, WorkerCountAndChunking)
{
    // The count steps up at 131072 = 2 * 65536; one item fewer still gives one worker. A limit of
    // 0 also gives one worker, and a huge n is held to the limit of 8.
    EXPECT_EQ(zelt::parallelWorkerCount(131071, 8), 1u);
    EXPECT_EQ(zelt::parallelWorkerCount(131072, 8), 2u);
    EXPECT_EQ(zelt::parallelWorkerCount(1u << 30, 0), 1u);
    EXPECT_EQ(zelt::parallelWorkerCount(1u << 30, 8), 8u);

    EXPECT_TRUE(chunksOf(0, 4).empty());
    auto one = chunksOf(131071, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].end, 131071u);

    // The chunk size is rounded up: 10 over 4 gives 3, and the last chunk takes the single item
    // left.
    auto ten = chunksOf(10, 4);
    ASSERT_EQ(ten.size(), 4u);
    std::uint64_t expect[4][2] = {{0, 3}, {3, 6}, {6, 9}, {9, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ten[i].begin, expect[i][0]);
        EXPECT_EQ(ten[i].end, expect[i][1]);
    }
    EXPECT_EQ(chunksOf(5, 4).size(), 3u);  // chunk 2: [0,2) [2,4) [4,5)
}

TEST(ParallelFor, CollectedIndicesKeepSerialOrder)
{
    const std::uint64_t n = 300000;
    for (std::uint64_t threads : {1u, 2u, 3u, 7u}) {
        // One list for each possible chunk index, so bodies append without a lock. This relies on
        // every index being below `threads`; joining the lists by index then gives the order of a
        // serial loop.
        std::vector<std::vector<std::uint64_t>> lists(threads);
        zelt::parallelFor(n, threads, [&](std::uint64_t c, std::uint64_t b, std::uint64_t e) {
            for (std::uint64_t i = b; i < e; ++i)
                if (i % 7 == 0) lists[c].push_back(i);
        });
        std::vector<std::uint64_t> joined;
        for (auto& l : lists) joined.insert(joined.end(), l.begin(), l.end());
        // The multiples of 7 below n, with 0 counted: (300000 + 6) / 7 = 42858.
        ASSERT_EQ(joined.size(), (n + 6) / 7);
        EXPECT_TRUE(std::is_sorted(joined.begin(), joined.end()));
    }
}

TEST(ParallelForEach, EveryIndexRunsOnceAndABodysExceptionReachesTheCaller)
{
    for (std::uint64_t n : {0u, 1u, 2u, 1000u}) {
        std::vector<std::atomic<int>> visits(n);
        zelt::parallelForEach(n, [&](std::uint64_t i) { ++visits[i]; });
        for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(visits[i].load(), 1) << "n " << n << ", index " << i;
    }
    for (std::uint64_t threads : {1u, 4u})
        EXPECT_THROW(zelt::parallelFor(1000, threads,
                                       [](std::uint64_t chunk, std::uint64_t, std::uint64_t) {
                                           if (chunk == 0) throw std::runtime_error("refused");
                                       }),
                     std::runtime_error);
    EXPECT_THROW(zelt::parallelForEach(10, [](std::uint64_t i) { if (i == 7) throw std::runtime_error("refused"); }),
                 std::runtime_error);
}

// The loop for a caller that must not be held: every run once, in the chunks parallelFor makes, and a body's
// exception reaches the caller; with every worker of the pool held by other work the caller does all the runs
// itself and returns while that work still holds them.
TEST(ParallelForFromCaller, EveryRunOnceAndOnABusyPoolTheCallerDoesThemAll)
{
    // `runs` is an upper bound: {5, 4} makes 3 runs, while {100000, 60} makes 60, of 1667 items
    // with a shorter last one.
    const struct Case {
        std::uint64_t n, runs;
    } cases[] = {{0, 4}, {1, 4}, {10, 4}, {5, 4}, {1000, 1}, {100000, 60}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> visits(c.n);
        std::mutex m;
        std::vector<Chunk> chunks;
        zelt::parallelForFromCaller(c.n, c.runs, [&](std::uint64_t r, std::uint64_t b, std::uint64_t e) {
            for (std::uint64_t i = b; i < e; ++i) ++visits[i];
            std::lock_guard lock(m);
            chunks.push_back({r, b, e});
        });
        std::sort(chunks.begin(), chunks.end());
        std::vector<Chunk> expected;
        if (c.n > 0) expected = chunksOf(c.n, c.runs);
        ASSERT_EQ(chunks.size(), expected.size()) << c.n << " in " << c.runs;
        for (std::size_t k = 0; k < chunks.size(); ++k)
            EXPECT_TRUE(chunks[k].index == expected[k].index && chunks[k].begin == expected[k].begin &&
                        chunks[k].end == expected[k].end) << c.n << " in " << c.runs << ", run " << k;
        for (std::uint64_t i = 0; i < c.n; ++i) EXPECT_EQ(visits[i].load(), 1) << c.n << ", index " << i;
    }
    // Eight runs of 125 items; the one that throws covers 625 to 749.
    EXPECT_THROW(zelt::parallelForFromCaller(1000, 8,
                                             [](std::uint64_t run, std::uint64_t, std::uint64_t) {
                                                 if (run == 5) throw std::runtime_error("refused");
                                             }),
                 std::runtime_error);

    // Every worker held (and one more task waiting behind them) until the loop has returned; what the tasks share
    // outlives the test, as the last one may start after it.
    struct Hold {
        std::atomic<bool> released{false};
        std::atomic<int> holding{0};
    };
    const auto hold = std::make_shared<Hold>();
    const int workers = int(zelt::hardwareThreads());
    for (int k = 0; k < workers; ++k)
        tbb::this_task_arena::enqueue([hold] {
            ++hold->holding;
            // The wait ends after 20000 sleeps of at least 1 ms, so the workers come free even if
            // `released` is never set, for instance when the loop throws.
            for (int wait = 0; !hold->released.load() && wait < 20000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --hold->holding;
        });
    while (hold->holding.load() < workers - 1) std::this_thread::yield();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0}, runs{0};
    zelt::parallelForFromCaller(64, 16, [&](std::uint64_t, std::uint64_t, std::uint64_t) {
        ++runs;
        if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    // Has to be read before the release below: it shows that the loop returned while the tasks
    // were still told to wait.
    EXPECT_FALSE(hold->released.load());
    EXPECT_EQ(runs.load(), 16);
    EXPECT_EQ(elsewhere.load(), 0);
    hold->released = true;
}

}  // namespace
