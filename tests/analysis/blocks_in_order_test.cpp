// Blocks read in order on one thread at a time, worked on at once, and taken in in order whatever order their
// work ends in; a cancel or a failed read before a block, a take that stops, and a throw in the work each end the
// run with every block before it taken in and none after; what a step throws comes out of the run once its
// threads have stopped.
#include "analysis/blocks_in_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelt::hgrid {
namespace {

struct TestCut {
    std::int64_t block = -1;
};

TEST(BlocksInOrder, BlocksAreTakenInTheirOrderAndARunEndsWithTheBlocksBeforeItsEndTakenIn)
{
    constexpr std::int64_t kNone = -1;
    struct Case {
        const char* name;
        std::int64_t count;
        unsigned threads;
        std::int64_t cancelAt, readFailsAt, takeStopsAt, throwsAt, takeThrowsAt;
        BlocksEnd end;
        std::int64_t taken;  // blocks taken in
        bool thrown;
    } cases[] = {
        {"all blocks, the first one's work ending last", 24, 4, kNone, kNone, kNone, kNone, kNone, BlocksEnd::done, 24, false},
        {"one thread on the caller", 7, 1, kNone, kNone, kNone, kNone, kNone, BlocksEnd::done, 7, false},
        {"more threads than blocks", 3, 8, kNone, kNone, kNone, kNone, kNone, BlocksEnd::done, 3, false},
        {"no blocks", 0, 4, kNone, kNone, kNone, kNone, kNone, BlocksEnd::done, 0, false},
        {"cancelled before block 9", 24, 4, 9, kNone, kNone, kNone, kNone, BlocksEnd::cancelled, 9, false},
        {"cancelled before block 2, one thread", 6, 1, 2, kNone, kNone, kNone, kNone, BlocksEnd::cancelled, 2, false},
        {"a read failing at block 5", 24, 4, kNone, 5, kNone, kNone, kNone, BlocksEnd::readFailed, 5, false},
        {"a read failing at the first block", 24, 4, kNone, 0, kNone, kNone, kNone, BlocksEnd::readFailed, 0, false},
        {"the take of block 11 stops the run", 24, 4, kNone, kNone, 11, kNone, kNone, BlocksEnd::stopped, 12, false},
        {"the work of block 6 throws", 24, 4, kNone, kNone, kNone, 6, kNone, BlocksEnd::stopped, 6, true},
        {"a cancel after a throw ends at the throw", 24, 4, 10, kNone, kNone, 6, kNone, BlocksEnd::stopped, 6, true},
        {"the take of block 4 throws", 24, 4, kNone, kNone, kNone, kNone, 4, BlocksEnd::stopped, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::int64_t> prepared, taken, worked;
        std::atomic<int> preparing{0};
        std::atomic<std::int64_t> takenCount{0};
        bool overlapped = false, tooFarAhead = false;
        const std::int64_t ahead = 2 * std::int64_t(c.threads) + 2;
        auto prepare = [&](std::int64_t k, TestCut& cut) {
            overlapped = overlapped || preparing.fetch_add(1) != 0;
            tooFarAhead = tooFarAhead || k >= takenCount.load() + ahead;
            prepared.push_back(k);
            cut.block = k;
            BlocksEnd why = BlocksEnd::done;
            if (k == c.cancelAt) why = BlocksEnd::cancelled;
            if (k == c.readFailsAt) why = BlocksEnd::readFailed;
            preparing.fetch_sub(1);
            return why;
        };
        auto work = [&](TestCut& cut) {
            if (cut.block == c.throwsAt) throw std::runtime_error("no room");
            std::unique_lock lock(mutex);
            // With threads to spare, block 0's work ends only after block 1's: its take must still come first.
            if (cut.block == 0 && c.threads > 1 && c.count > 1 && c.readFailsAt != 1 && c.cancelAt != 1)
                changed.wait(lock, [&] { return std::find(worked.begin(), worked.end(), 1) != worked.end(); });
            worked.push_back(cut.block);
            changed.notify_all();
        };
        auto take = [&](TestCut& cut) {
            if (cut.block == c.takeThrowsAt) throw std::runtime_error("no room");
            taken.push_back(cut.block);
            takenCount = std::int64_t(taken.size());
            return cut.block != c.takeStopsAt;
        };
        bool thrown = false;
        BlocksEnd end = BlocksEnd::done;
        try {
            end = runBlocksInOrder<TestCut>(c.count, c.threads, prepare, work, take);
        } catch (const std::runtime_error& e) {
            thrown = std::string(e.what()) == "no room";
        }
        EXPECT_EQ(thrown, c.thrown);
        if (!c.thrown) EXPECT_EQ(int(end), int(c.end));
        ASSERT_EQ(std::int64_t(taken.size()), c.taken);
        for (std::int64_t k = 0; k < c.taken; ++k) EXPECT_EQ(taken[std::size_t(k)], k);
        for (std::size_t k = 0; k < prepared.size(); ++k) EXPECT_EQ(prepared[k], std::int64_t(k)) << "read in block order";
        const std::int64_t endAt = c.cancelAt != kNone ? c.cancelAt : c.readFailsAt != kNone ? c.readFailsAt : kNone;
        if (endAt != kNone && !c.thrown) EXPECT_EQ(prepared.back(), endAt) << "nothing read past the end";
        EXPECT_FALSE(overlapped) << "two blocks read at once";
        EXPECT_FALSE(tooFarAhead) << "a block read further ahead than the bound";
    }
}

// Of the blocks a thread may read next, the heaviest is read first (the first of equal weights), never further
// ahead than the bound; they are still taken in in their order, and a read that fails ends the run before its
// block, with the blocks before it read and taken in and none after it read from then on.
TEST(BlocksInOrder, TheHeaviestBlocksAheadAreReadFirst)
{
    constexpr std::int64_t kNone = -1;
    struct Case {
        const char* name;
        std::vector<double> weights;
        unsigned threads;
        std::int64_t readFailsAt;
        std::vector<std::int64_t> firstReads;
        BlocksEnd end;
        std::int64_t taken;
    } cases[] = {
        {"every block within reach", {1, 5, 2, 5, 0, 3}, 2, kNone, {1, 3, 5, 2, 0, 4}, BlocksEnd::done, 6},
        {"a read failing at the second block read", {1, 5, 2, 5, 0, 3}, 2, 3, {1, 3, 2, 0}, BlocksEnd::readFailed, 3},
        {"weights rising: the last within reach first", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 2, kNone, {5},
         BlocksEnd::done, 16},
        {"one thread reads in order", {1, 5, 2, 5, 0, 3}, 1, kNone, {0, 1, 2, 3, 4, 5}, BlocksEnd::done, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto count = std::int64_t(c.weights.size());
        const std::int64_t ahead = 2 * std::int64_t(c.threads) + 2;
        std::vector<std::int64_t> prepared, taken;
        std::atomic<int> preparing{0};
        std::atomic<std::int64_t> takenCount{0};
        bool overlapped = false, tooFarAhead = false;
        auto prepare = [&](std::int64_t k, TestCut& cut) {
            overlapped = overlapped || preparing.fetch_add(1) != 0;
            tooFarAhead = tooFarAhead || k >= takenCount.load() + ahead;
            prepared.push_back(k);
            cut.block = k;
            preparing.fetch_sub(1);
            return k == c.readFailsAt ? BlocksEnd::readFailed : BlocksEnd::done;
        };
        auto take = [&](TestCut& cut) {
            taken.push_back(cut.block);
            takenCount = std::int64_t(taken.size());
            return true;
        };
        const BlocksEnd end = runBlocksInOrder<TestCut>(
            count, c.threads, prepare, [](TestCut&) {}, take, [&](std::int64_t k) { return c.weights[std::size_t(k)]; });
        EXPECT_EQ(int(end), int(c.end));
        ASSERT_GE(prepared.size(), c.firstReads.size());
        EXPECT_EQ(std::vector<std::int64_t>(prepared.begin(), prepared.begin() + std::ptrdiff_t(c.firstReads.size())),
                  c.firstReads);
        ASSERT_EQ(std::int64_t(taken.size()), c.taken);
        for (std::int64_t k = 0; k < c.taken; ++k) EXPECT_EQ(taken[std::size_t(k)], k);
        if (c.readFailsAt == kNone) EXPECT_EQ(std::int64_t(prepared.size()), count) << "every block read once";
        EXPECT_FALSE(overlapped) << "two blocks read at once";
        EXPECT_FALSE(tooFarAhead) << "a block read further ahead than the bound";
    }
}

}  // namespace
}  // namespace zelt::hgrid
