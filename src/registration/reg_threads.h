#pragma once
// The parallel loops of the registration engines. Every loop and every randomised search asks
// regHardwareThreads() for the machine's thread count, so a test can pin it and get the same chunks (and the
// same golden results) on any machine.
#include <cstddef>
#include <functional>

namespace zelt {

// The machine's hardware thread count as std::thread reports it (0 when unknown), or the pinned value.
unsigned regHardwareThreads();
// Pins regHardwareThreads() to `count`; a negative count returns to the machine's value.
void pinHardwareThreads(int count);

// Makes the start of thread `index` (0-based within each loop) fail as if the system refused it; -1 turns it off.
// For tests of the failure path.
void failThreadStartAt(int index);

// Worker slots a regParallelFor body may index by its thread index: the hardware count, 0 counted as 4 and at
// most 32.
unsigned regThreadSlots();

// Runs body(t) on `count` threads started for the call and joins them in index order. When a thread cannot be
// started, the started ones are joined and the error is rethrown.
void runOnThreads(std::size_t count, const std::function<void(unsigned)>& body);

// Runs body(begin, end) over [0, n) in chunks of k taken from one shared counter by `threads` threads started
// for the call (on the calling thread when threads <= 1), all joined before it returns; when a thread cannot be
// started the started ones are joined and the error is rethrown. The one loop of parallelForChunks and of the
// block search's searchParallelFor.
void parallelForSharedCounter(std::size_t n, std::size_t k, std::size_t threads,
                              const std::function<void(std::size_t, std::size_t)>& body);

// parallelForSharedCounter on min(max(1, n / k), max(1, hardware threads - 1)) threads.
void parallelForChunks(std::size_t n, std::size_t k, const std::function<void(std::size_t, std::size_t)>& body);

// Runs body(first, end, thread) over [0, n): on the calling thread as (0, n, 0) below 4096 items, else on
// min(n / 2048, regThreadSlots()) threads over equal contiguous ranges, joined in index order. When a thread
// cannot be started, the started ones are joined and the error is rethrown.
void regParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body);

// The loop of the normal estimation and the nearest distances: T = hardware threads clamped to 1..16; serial
// as (0, n, 0) when n < 4096 or T = 1, else chunks of ceil(n / T) items, one thread per non-empty chunk,
// joined in creation order (and joined before a start failure is rethrown).
void engineParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body);
// The counted form of the ICP core: T = `threads` from the caller; serial as (0, n, 0) when n < 2048 or T < 2,
// else the same chunks as above.
void engineParallelForOn(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body,
                       int threads);

}  // namespace zelt
