#pragma once
// The geometric-features engine's own parallel loop: an index range handed out in chunks from an atomic counter
// to a few threads started for the call, with progress stored into the caller's record as chunks finish and a
// cancel flag every chunk looks at first. Bodies write disjoint elements (or atomics) only.
#include <atomic>
#include <cstdint>
#include <functional>

namespace zelt {

// The cancel flag and progress an engine operation shares with its caller (usually the UI thread). A null
// pointer to it means no cancelling and no progress.
struct CancelProgress {
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
};

inline bool cancelRequested(const CancelProgress* control) { return control && control->cancel.load(); }
// For long loops: looks at the flag only at the items i whose bits under mask are all 0 (every 2^20th by default).
inline bool cancelRequestedEvery(std::uint64_t i, const CancelProgress* control, std::uint64_t mask = 0xFFFFF)
{
    return (i & mask) == 0 && cancelRequested(control);
}
inline void storeProgress(CancelProgress* control, float value)
{
    if (control) control->progress.exchange(value);
}

// Threads a loop of n items in chunks uses, the calling thread included: one per chunk, at most one fewer than
// the hardware threads (at least 1; a machine of 1 or 2 threads runs every loop on the calling thread).
std::uint64_t chunkedWorkerCount(std::uint64_t n, std::uint64_t chunk, std::uint64_t hardware);

// How a loop starts its threads; tests make the start of thread `failAt` (0-based among the started ones) fail.
struct ChunkedThreads {
    std::uint64_t hardware = 0;  // 0: the machine's
    int failAt = -1;
};

// Runs body(first, last) over [0, n) in chunks and stores offset + scale * done / n as progress after each
// chunk. Returns when every chunk has been handed out and every started thread joined. False only when a worker
// thread could not be started: the threads already started are joined and the caller fails the operation. What a
// body throws stops the handing out and is thrown here once every thread is joined.
bool parallelChunked(std::uint64_t n, std::uint64_t chunk, const std::function<void(std::uint64_t, std::uint64_t)>& body,
                     float scale, float offset, CancelProgress* control, const ChunkedThreads& threads = {});

inline constexpr const char* kWorkerStartFailed = "could not start the worker threads";

}  // namespace zelt
