#include "core/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>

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

void runWithAtMostThreads(std::uint64_t threads, LoopBodyRef<> work)
{
    tbb::task_arena arena(int(std::clamp<std::uint64_t>(threads, 1, std::uint64_t(reportedHardwareThreads()))));
    arena.execute([work] { work(); });
}

}  // namespace zelt
