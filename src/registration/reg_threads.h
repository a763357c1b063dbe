#pragma once
// The parallel loops of the registration engines. A loop's work is split into chunks whose number and bounds
// follow the work alone, each chunk's sums kept apart and gathered in chunk order, and each random search draws
// one stream a chunk: a result is then the same bit for bit whatever the thread count. regHardwareThreads() says
// only how many chunks run at once; a test pins it to run one job at several counts.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace zelt {

// The most chunks a loop's work is split into, and the random searches' streams: as many as the threads of the
// machine this project's figures were measured on, so that those figures still hold.
inline constexpr unsigned kRegLoopChunks = 15;

// The processors this process may run on (its CPU affinity: a program held by `taskset` or a cgroup to a few
// cores runs that many threads a loop, not the machine's count; 0 when unknown), or the pinned value.
unsigned regHardwareThreads();
// Pins regHardwareThreads() to `count`; a negative count returns to the machine's value.
void pinHardwareThreads(int count);

// Makes the start of thread `index` (0-based within each loop) fail as if the system refused it; -1 turns it off.
// For tests of the failure path.
void failThreadStartAt(int index);

// The threads a loop runs its chunks on at once: the hardware count, 0 counted as 4 and at most 32.
unsigned regThreadSlots();

// Runs body(t) on `count` threads started for the call and joins them in index order. When a thread cannot be
// started, the started ones are joined and the error is rethrown.
void runOnThreads(std::size_t count, const std::function<void(unsigned)>& body);

// Runs body(first, end, chunk) for each of `ranges` in turn, `chunk` its index, on at most `threads` threads
// started for the call, each taking the next chunk from one shared counter (on the calling thread when threads
// <= 1 or there is one chunk), all joined before it returns; when a thread cannot be started the started ones are
// joined and the error is rethrown.
void runChunksOnThreads(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t threads,
                        const std::function<void(std::size_t, std::size_t, unsigned)>& body);

// Runs body(begin, end) over [0, n) in chunks of k taken from one shared counter by `threads` threads started
// for the call (on the calling thread when threads <= 1), all joined before it returns; when a thread cannot be
// started the started ones are joined and the error is rethrown. The one loop of parallelForChunks and of the
// block search's searchParallelFor.
void parallelForSharedCounter(std::size_t n, std::size_t k, std::size_t threads,
                              const std::function<void(std::size_t, std::size_t)>& body);

// parallelForSharedCounter on min(max(1, n / k), max(1, hardware threads - 1)) threads.
void parallelForChunks(std::size_t n, std::size_t k, const std::function<void(std::size_t, std::size_t)>& body);

// Runs body(first, end, chunk) over [0, n): as (0, n, 0) below 4096 items, else over min(n / 2048,
// kRegLoopChunks) equal contiguous chunks, on regThreadSlots() threads (runChunksOnThreads).
void regParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body);

// The loop of the normal estimation and the nearest distances: as (0, n, 0) below 4096 items, else chunks of
// ceil(n / kRegLoopChunks) items, on regThreadSlots() threads (runChunksOnThreads).
void engineParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body);
// The counted form of the ICP core: `chunks` from the caller; as (0, n, 0) when n < 2048 or chunks < 2, else
// chunks of ceil(n / chunks) items, on at most regThreadSlots() threads.
void engineParallelForOn(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body,
                       int chunks);

}  // namespace zelt
