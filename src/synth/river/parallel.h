#pragma once
// The one parallel loop of the river generator: body(i) for every i in [0, n), taken in chunks from a shared
// counter by the calling thread and up to 31 started threads. Bodies write disjoint entries, so the result
// does not depend on the number of workers. An exception in a body, or a thread that cannot start, stops the
// loop: every started thread is joined, then the first exception is rethrown on the calling thread.
#include <cstdint>
#include <functional>

namespace zelt::synth::river {

// Hardware concurrency clamped to 1 .. 32, unless a test fixed the count.
int riverWorkers();
// Tests run the same work on a chosen number of workers (0 = the machine's count again).
void setRiverWorkersForTesting(int workers);

void parallelRows(std::int64_t n, const std::function<void(std::int64_t)>& body, std::int64_t chunk);

}  // namespace zelt::synth::river
