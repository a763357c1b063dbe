/*
 * Spreads a loop over threads that claim chunks from an atomic counter until it passes n. The
 * calling thread works too, so one worker means no thread is started. The first failure is kept
 * under a mutex and ends the claiming. The worker count and a failing thread start can be set for
 * tests through process-wide atomics.
 */
#include "synth/river/parallel.h"

#include "core/thread_start.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelt::synth::river {
namespace {

std::atomic<int> workersForTesting{0};
std::atomic<int> failingThreadStart{0};

}  // namespace

int riverWorkers()
{
    const int fixed = workersForTesting.load();
    if (fixed > 0) return std::min(fixed, 32);
    return std::clamp(int(platform::cpusThisProcessMayRunOn()), 1, 32);
}

void setRiverWorkersForTesting(int workers) { workersForTesting.store(std::max(workers, 0)); }

void failRiverThreadStartForTesting(int nth) { failingThreadStart.store(std::max(nth, 0)); }

void parallelRows(std::int64_t n, const std::function<void(std::int64_t)>& body, std::int64_t chunk)
{
    if (n <= 0) return;
    chunk = std::max<std::int64_t>(chunk, 1);
    const int workers = riverWorkers();
    // Work that fits one chunk runs here in index order, and an exception leaves directly.
    if (n <= chunk || workers == 1) {
        for (std::int64_t i = 0; i < n; ++i) body(i);
        return;
    }
    std::atomic<std::int64_t> counter{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto stop = [&](std::exception_ptr e) {
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = e;
        }
        counter.store(n);  // the others finish their chunk and find nothing left
    };
    auto worker = [&] {
        try {
            for (;;) {
                // Each claim is unique: with n = 20 and chunk 8 the starts are 0, 8 and 16, and
                // the last chunk ends at 20.
                const std::int64_t start = counter.fetch_add(chunk);
                if (start >= n) return;
                const std::int64_t end = std::min(start + chunk, n);
                for (std::int64_t i = start; i < end; ++i) body(i);
            }
        } catch (...) {
            stop(std::current_exception());
        }
    };
    std::vector<std::thread> threads;
    try {
        // Reserving first means push_back cannot reallocate, and so cannot fail, while it holds a
        // running thread.
        threads.reserve(std::size_t(workers - 1));
        for (int w = 1; w < workers; ++w) {
            if (w == failingThreadStart.load())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            threads.push_back(startThread(worker));
        }
    } catch (...) {
        stop(std::current_exception());
    }
    // After a failed start the counter is already n, so this returns at once.
    worker();
    // The threads use this function's locals by reference, so all must be joined before it returns
    // or throws. After that, failure can be read without the lock.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zelt::synth::river
