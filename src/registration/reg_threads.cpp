#include "registration/reg_threads.h"

#include "core/thread_start.h"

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

void runRanges(const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
               const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    runOnThreads(ranges.size(), [&](unsigned t) { body(ranges[t].first, ranges[t].second, t); });
}

void runChunks(std::size_t n, std::size_t t, const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    const std::size_t chunk = (n + t - 1) / t;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i * chunk < n; ++i) ranges.emplace_back(i * chunk, std::min(n, (i + 1) * chunk));
    runRanges(ranges, body);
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
    return pinned >= 0 ? unsigned(pinned) : std::thread::hardware_concurrency();
}

void failThreadStartAt(int index) { failingStart.store(index < 0 ? -1 : index); }

void pinHardwareThreads(int count) { pinnedThreads.store(count < 0 ? -1 : count); }

unsigned regThreadSlots()
{
    const unsigned c = regHardwareThreads();
    return c == 0 ? 4u : std::min(c, 32u);
}

void regParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    std::size_t t = n / 2048;
    if (t < 2) t = 1;
    t = std::min<std::size_t>(t, regThreadSlots());
    if (t <= 1) {
        body(0, n, 0);
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < t; ++i) ranges.emplace_back(n * i / t, n * (i + 1) / t);
    runRanges(ranges, body);
}

void engineParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body)
{
    const std::size_t t = std::clamp(regHardwareThreads(), 1u, 16u);
    if (n < 4096 || t == 1) {
        body(0, n, 0);
        return;
    }
    runChunks(n, t, body);
}

void engineParallelForOn(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body,
                       int threads)
{
    if (n < 2048 || threads < 2) {
        body(0, n, 0);
        return;
    }
    runChunks(n, std::size_t(threads), body);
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
