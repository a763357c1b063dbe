#include "registration/reg_threads.h"

#include "core/thread_start.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelt {

namespace {

std::atomic<int> pinnedThreads{-1};
std::atomic<int> failingStart{-1};

std::vector<std::pair<std::size_t, std::size_t>> chunksOfCeil(std::size_t n, std::size_t chunks)
{
    const std::size_t chunk = (n + chunks - 1) / chunks;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i * chunk < n; ++i) ranges.emplace_back(i * chunk, std::min(n, (i + 1) * chunk));
    return ranges;
}

}  // namespace

void runOnThreads(std::size_t count, const std::function<void(unsigned)>& body)
{
    std::vector<std::thread> threads;
    threads.reserve(count);
    // An exception inside a worker (out of memory, or a nested loop that could not start its threads) is carried
    // to the caller after the join: thrown on the worker thread itself it would end the program.
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto guarded = [&](unsigned t) {
        try {
            body(t);
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    try {
        for (std::size_t t = 0; t < count; ++t) {
            if (int(t) == failingStart.load())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            threads.push_back(startThread([&guarded, t] { guarded(unsigned(t)); }));
        }
    } catch (...) {
        for (auto& thread : threads) thread.join();
        throw;
    }
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

unsigned regHardwareThreads()
{
    const int pinned = pinnedThreads.load();
    return pinned >= 0 ? unsigned(pinned) : platform::cpusThisProcessMayRunOn();
}

void failThreadStartAt(int index) { failingStart.store(index < 0 ? -1 : index); }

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
    const auto work = [&] {
        for (std::size_t start = next.fetch_add(k); start < n; start = next.fetch_add(k))
            body(start, std::min(start + k, n));
    };
    if (threads <= 1) {
        work();
        return;
    }
    runOnThreads(threads, [&](unsigned) { work(); });
}

void parallelForChunks(std::size_t n, std::size_t k, const std::function<void(std::size_t, std::size_t)>& body)
{
    k = std::max<std::size_t>(k, 1);
    const std::size_t hardware = std::max(1u, regHardwareThreads());
    parallelForSharedCounter(n, k, std::min(std::max<std::size_t>(1, n / k), std::max<std::size_t>(1, hardware - 1)),
                             body);
}

}  // namespace zelt
