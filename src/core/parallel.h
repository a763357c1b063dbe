#pragma once
// Parallel loops over an index range: contiguous chunks run as tasks on the process's one worker pool (TBB), so a
// loop called many times does not pay for starting and joining threads on every call.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

namespace zelt {

// Hardware thread count, at least 1 (a platform that reports 0 counts as one).
inline std::uint64_t hardwareThreads()
{
    unsigned h = std::thread::hardware_concurrency();
    return h <= 1 ? 1 : h;
}

// Threads for a loop over n items: each gets at least 65,536 items, at most one per hardware thread.
inline std::uint64_t parallelWorkerCount(std::uint64_t n, std::uint64_t hardware = hardwareThreads())
{
    std::uint64_t h = hardware <= 1 ? 1 : hardware;
    return std::max<std::uint64_t>(1, std::min<std::uint64_t>(h, n / 65536));
}

// Runs body(chunkIndex, begin, end) over [0, n) in `threads` contiguous chunks. With threads <= 1 the body runs
// inline as body(0, 0, n); otherwise the chunks run on the worker pool while the caller waits (and helps). Bodies
// write only inside their own range, their own chunk's result slot, or atomic counters, and never wait for another
// chunk: chunks may run one after another.
template <class Body>
void parallelFor(std::uint64_t n, std::uint64_t threads, Body&& body)
{
    if (n == 0) return;
    if (threads <= 1) {
        body(std::uint64_t(0), std::uint64_t(0), n);
        return;
    }
    const std::uint64_t chunk = (n + threads - 1) / threads;
    const std::uint64_t chunks = (n + chunk - 1) / chunk;
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, chunks, 1),
        [&body, chunk, n](const tbb::blocked_range<std::uint64_t>& r) {
            for (std::uint64_t i = r.begin(); i != r.end(); ++i) body(i, i * chunk, std::min((i + 1) * chunk, n));
        },
        tbb::simple_partitioner());
}

// Runs body(i) for every i in [0, n) as tasks of their own, taken by whichever worker is free: for items of
// uneven size. The same rules for bodies as above.
template <class Body>
void parallelForEach(std::uint64_t n, Body&& body)
{
    if (n == 0) return;
    if (n == 1) {
        body(std::uint64_t(0));
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, n, 1),
        [&body](const tbb::blocked_range<std::uint64_t>& r) {
            for (std::uint64_t i = r.begin(); i != r.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
}

}  // namespace zelt
