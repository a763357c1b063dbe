#include "core/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace zelt {

unsigned reportedHardwareThreads() { return unsigned(tbb::this_task_arena::max_concurrency()); }

void runChunksOnPool(std::uint64_t n, std::uint64_t threads,
                     LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t> body)
{
    const std::uint64_t chunk = (n + threads - 1) / threads;
    const std::uint64_t chunks = (n + chunk - 1) / chunk;
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, chunks, 1),
        [body, chunk, n](const tbb::blocked_range<std::uint64_t>& r) {
            for (std::uint64_t i = r.begin(); i != r.end(); ++i) body(i, i * chunk, std::min((i + 1) * chunk, n));
        },
        tbb::simple_partitioner());
}

void runItemsOnPool(std::uint64_t n, LoopBodyRef<std::uint64_t> body)
{
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, n, 1),
        [body](const tbb::blocked_range<std::uint64_t>& r) {
            for (std::uint64_t i = r.begin(); i != r.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
}

void runItemsApartOnPool(std::uint64_t n, LoopBodyRef<std::uint64_t> body)
{
    tbb::this_task_arena::isolate([n, body] { runItemsOnPool(n, body); });
}

void runFromCaller(std::uint64_t n, std::uint64_t runs, LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t> body)
{
    // Shared with the helpers: one that starts after the caller has returned finds no run left and touches
    // nothing else.
    struct Runs {
        LoopBodyRef<std::uint64_t, std::uint64_t, std::uint64_t> body;
        std::uint64_t n, count, size;
        std::atomic<std::uint64_t> next{0}, done{0};
        std::mutex errorMutex;
        std::exception_ptr error;
        void take()
        {
            for (std::uint64_t r = next.fetch_add(1); r < count; r = next.fetch_add(1)) {
                try {
                    body(r, r * size, std::min((r + 1) * size, n));
                } catch (...) {
                    std::lock_guard lock(errorMutex);
                    if (!error) error = std::current_exception();
                }
                if (done.fetch_add(1) + 1 == count) done.notify_all();
            }
        }
    };
    const std::uint64_t size = (n + runs - 1) / runs;
    auto shared = std::make_shared<Runs>(body, n, (n + size - 1) / size, size);
    const std::uint64_t helpers = std::min<std::uint64_t>(shared->count - 1, std::max(reportedHardwareThreads(), 1u) - 1);
    for (std::uint64_t i = 0; i < helpers; ++i) tbb::this_task_arena::enqueue([shared] { shared->take(); });
    shared->take();
    for (std::uint64_t seen = shared->done.load(); seen < shared->count; seen = shared->done.load()) shared->done.wait(seen);
    if (shared->error) std::rethrow_exception(shared->error);
}

void runWithAtMostThreads(std::uint64_t threads, LoopBodyRef<> work)
{
    tbb::task_arena arena(int(std::clamp<std::uint64_t>(threads, 1, std::uint64_t(reportedHardwareThreads()))));
    arena.execute([work] { work(); });
}

}  // namespace zelt
