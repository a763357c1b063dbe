#pragma once
// A run of blocks read in their order, worked on at once on a few threads, and taken in in their order again.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>

#include "core/joined_threads.h"

namespace zelt::hgrid {

// How a run of blocks ended before its last block was taken in.
enum class BlocksEnd { done, stopped, cancelled, readFailed };

// Blocks 0 .. count - 1 run through three steps: prepare(k, cut), on one thread at a time, reads the block into a
// new Cut and may end the run before block k; work(cut) does the block's work on one of `threads` threads;
// take(cut), on the calling thread and in block order, takes it in and may stop the run, so everything that is
// summed or listed is made in the order one block after another would make it. At most two blocks a thread and
// two more are read ahead of the last one taken in, which bounds the memory held while one slow block keeps the
// rest from being taken in. Of the blocks within that reach, the one of the largest weight(k) (a double) is read
// next, the first of equal weights: the largest blocks start first, and no thread is left with a large one when
// the rest are done; equal weights read the blocks in their order. A read that ends the run ends it before its
// block, whichever blocks after it were read already. What a step throws ends the run before its block and is
// thrown again once every thread has stopped. With one thread the steps run on the caller in block order.
template <class Cut, class Prepare, class Work, class Take, class Weight>
BlocksEnd runBlocksInOrder(std::int64_t count, unsigned threads, Prepare&& prepare, Work&& work, Take&& take,
                           Weight&& weight)
{
    if (threads <= 1) {
        // One thread: every step on the caller, one block after another.
        for (std::int64_t k = 0; k < count; ++k) {
            Cut cut;
            if (const BlocksEnd why = prepare(k, cut); why != BlocksEnd::done) return why;
            work(cut);
            if (!take(cut)) return BlocksEnd::stopped;
        }
        return BlocksEnd::done;
    }
    std::mutex mutex;
    std::condition_variable changed;
    // Blocks from `next` on are not read yet but for those in `started`, all below taken + ahead.
    std::int64_t next = 0, taken = 0, endAt = count;
    std::set<std::int64_t> started;
    BlocksEnd end = BlocksEnd::done;
    std::exception_ptr thrown;
    std::map<std::int64_t, Cut> ready;
    const std::int64_t ahead = 2 * std::int64_t(threads) + 2;
    auto endBefore = [&](std::int64_t k, BlocksEnd why) {
        if (k < endAt) endAt = k, end = why;
        changed.notify_all();
    };
    auto worker = [&] {
        for (;;) {
            Cut cut;
            std::int64_t k = 0;
            try {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return next >= endAt || next < taken + ahead; });
                    if (next >= endAt) return;
                    k = next;
                    for (std::int64_t j = next + 1, last = std::min(endAt, taken + ahead); j < last; ++j)
                        if (!started.count(j) && weight(j) > weight(k)) k = j;
                    started.insert(k);
                    while (started.count(next)) started.erase(next++);
                    const BlocksEnd why = prepare(k, cut);
                    if (why != BlocksEnd::done) {
                        endBefore(k, why);
                        return;
                    }
                }
                work(cut);
                std::lock_guard lock(mutex);
                ready.emplace(k, std::move(cut));
                changed.notify_all();
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!thrown) thrown = std::current_exception();
                endBefore(k, BlocksEnd::stopped);
                return;
            }
        }
    };
    BlocksEnd result = BlocksEnd::done;
    {
        JoinedThreads pool;
        try {
            for (unsigned t = 0; t < threads; ++t) pool.start(worker);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!thrown) thrown = std::current_exception();
            endBefore(0, BlocksEnd::stopped);
        }
        // What a take throws stops the threads before it is thrown again.
        try {
            for (;;) {
                Cut cut;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return taken >= endAt || ready.count(taken) != 0; });
                    if (taken >= endAt) {
                        result = end;
                        break;
                    }
                    auto it = ready.find(taken);
                    cut = std::move(it->second);
                    ready.erase(it);
                }
                const bool goOn = take(cut);
                std::lock_guard lock(mutex);
                ++taken;
                if (!goOn) {
                    endBefore(taken, BlocksEnd::stopped);
                    result = BlocksEnd::stopped;
                    break;
                }
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!thrown) thrown = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            endBefore(-1, end);
        }
        pool.join();
    }
    if (thrown) std::rethrow_exception(thrown);
    return result;
}

// The same with the blocks read in their order.
template <class Cut, class Prepare, class Work, class Take>
BlocksEnd runBlocksInOrder(std::int64_t count, unsigned threads, Prepare&& prepare, Work&& work, Take&& take)
{
    return runBlocksInOrder<Cut>(count, threads, prepare, work, take, [](std::int64_t) { return 0.0; });
}

}  // namespace zelt::hgrid
