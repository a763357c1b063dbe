#pragma once
// Parallel loops over an index range: contiguous chunks, one short-lived thread per chunk, joined before return.
#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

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

// Runs body(chunkIndex, begin, end) over [0, n). With threads <= 1 the body runs inline as body(0, 0, n);
// otherwise every chunk runs on a thread of its own while the caller waits. Bodies write only inside their
// own range, their own chunk's result slot, or atomic counters.
template <class Body>
void parallelFor(std::uint64_t n, std::uint64_t threads, Body&& body)
{
    if (n == 0) return;
    if (threads <= 1) {
        body(std::uint64_t(0), std::uint64_t(0), n);
        return;
    }
    const std::uint64_t chunk = (n + threads - 1) / threads;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (std::uint64_t i = 0; i < threads; ++i) {
        const std::uint64_t begin = i * chunk;
        const std::uint64_t end = std::min(begin + chunk, n);
        if (begin >= end) break;
        workers.emplace_back([&body, i, begin, end] { body(i, begin, end); });
    }
    for (auto& t : workers) t.join();
}

}  // namespace zelt
