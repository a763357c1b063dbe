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

// Makes piece `index` of each loop (0-based, the index-th its takers draw from the loop's counter) throw
// std::bad_alloc as a piece out of memory would; -1 turns it off. For tests of the failure path.
void failLoopPieceAt(int index);

// The takers a loop runs its chunks by at once: the hardware count, 0 counted as 4 and at most 32.
unsigned regThreadSlots();

// Runs body(first, end, chunk) for each of `ranges` in turn, `chunk` its index, by at most `threads` takers at
// once, each taking the next chunk from one shared counter (parallelForSharedCounter).
void runChunksOnThreads(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t threads,
                        const std::function<void(std::size_t, std::size_t, unsigned)>& body);

// Runs body(begin, end) over [0, n) in pieces of k taken from one shared counter by `threads` takers run as
// tasks of the process's worker pool (core/parallel.h), so at most `threads` and at most the pool's threads at once
// (on the calling thread when threads <= 1); all done before it returns. A taker that throws stops; the others
// take the rest, and the first exception is then rethrown. The one loop of parallelForChunks and of the block
// search's searchParallelFor.
void parallelForSharedCounter(std::size_t n, std::size_t k, std::size_t threads,
                              const std::function<void(std::size_t, std::size_t)>& body);

// parallelForSharedCounter by min(max(1, n / k), max(1, hardware threads - 1)) takers.
void parallelForChunks(std::size_t n, std::size_t k, const std::function<void(std::size_t, std::size_t)>& body);

// Runs body(first, end, chunk) over [0, n): as (0, n, 0) below 4096 items, else over min(n / 2048,
// kRegLoopChunks) equal contiguous chunks, by regThreadSlots() takers (runChunksOnThreads).
void regParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body);

// The loop of the normal estimation and the nearest distances: as (0, n, 0) below 4096 items, else chunks of
// ceil(n / kRegLoopChunks) items, by regThreadSlots() takers (runChunksOnThreads).
void engineParallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body);
// The counted form of the ICP core: `chunks` from the caller; as (0, n, 0) when n < 2048 or chunks < 2, else
// chunks of ceil(n / chunks) items, by at most regThreadSlots() takers.
void engineParallelForOn(std::size_t n, const std::function<void(std::size_t, std::size_t, unsigned)>& body,
                       int chunks);

}  // namespace zelt
