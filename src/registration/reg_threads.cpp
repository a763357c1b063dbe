#include "registration/reg_threads.h"

#include "core/parallel.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace zelt {

namespace {

std::atomic<int> pinnedThreads{-1};
std::atomic<int> failingPiece{-1};

std::vector<std::pair<std::size_t, std::size_t>> chunksOfCeil(std::size_t n, std::size_t chunks)
{
    const std::size_t chunk = (n + chunks - 1) / chunks;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i * chunk < n; ++i) ranges.emplace_back(i * chunk, std::min(n, (i + 1) * chunk));
    return ranges;
}

}  // namespace

unsigned regHardwareThreads()
{
    const int pinned = pinnedThreads.load();
    return pinned >= 0 ? unsigned(pinned) : platform::cpusThisProcessMayRunOn();
}

void failLoopPieceAt(int index) { failingPiece.store(index < 0 ? -1 : index); }

void pinHardwareThreads(int count) { pinnedThreads.store(count < 0 ? -1 : count); }

unsigned regThreadSlots()
{
    const unsigned c = regHardwareThreads();
    return c == 0 ? 4u : std::min(c, 32u);
}

void runChunksOnThreads(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t threads,
                        const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    parallelForSharedCounter(ranges.size(), 1, std::min(threads, ranges.size()), [&](std::size_t from, std::size_t to) {
        for (std::size_t c = from; c < to; ++c) body(ranges[c].first, ranges[c].second, unsigned(c));
    });
}

void regParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    const std::size_t chunks = std::min<std::size_t>(n / 2048, kRegLoopChunks);
    if (chunks < 2) {
        body(0, n, 0);
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < chunks; ++i) ranges.emplace_back(n * i / chunks, n * (i + 1) / chunks);
    runChunksOnThreads(ranges, regThreadSlots(), body);
}

void engineParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    if (n < 4096) {
        body(0, n, 0);
        return;
    }
    runChunksOnThreads(chunksOfCeil(n, kRegLoopChunks), regThreadSlots(), body);
}

void engineParallelForOn(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body,
                       int chunks)
{
    if (n < 2048 || chunks < 2) {
        body(0, n, 0);
        return;
    }
    runChunksOnThreads(chunksOfCeil(n, std::size_t(chunks)), regThreadSlots(), body);
}

void parallelForSharedCounter(std::size_t n, std::size_t k, std::size_t threads,
                              const std::function<void(std::size_t, std::size_t)>& body)
{
    k = std::max<std::size_t>(k, 1);
    std::atomic<std::size_t> next{0};
    // A taker's exception (out of memory, or a test's failing piece) stops that taker only: the others take the
    // rest, and the first exception reaches the caller once every taker is done.
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto take = [&] {
        try {
            for (std::size_t start = next.fetch_add(k); start < n; start = next.fetch_add(k)) {
                if (failingPiece.load(std::memory_order_relaxed) == int(start / k)) throw std::bad_alloc();
                body(start, std::min(start + k, n));
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    if (threads <= 1) {
        take();
    } else {
        // The takers run as tasks of the process's pool, not on threads started for the call: a fit runs
        // thousands of these loops, several fits at once. A taker that starts after the others have taken
        // every piece finds none left. Apart: the caller waits on this loop's takers only, as on threads of
        // its own.
        parallelForEachApart(threads, [&](std::uint64_t) { take(); });
    }
    if (failure) std::rethrow_exception(failure);
}

void parallelForChunks(std::size_t n, std::size_t k, const std::function<void(std::size_t, std::size_t)>& body)
{
    k = std::max<std::size_t>(k, 1);
    const std::size_t hardware = std::max(1u, regHardwareThreads());
    parallelForSharedCounter(n, k, std::min(std::max<std::size_t>(1, n / k), std::max<std::size_t>(1, hardware - 1)),
                             body);
}

}  // namespace zelt
