/*
 * Splits an index range among threads that draw chunks from one shared counter, so a slow chunk
 * holds up only its own thread. The calling thread works too, which is why one thread fewer is
 * started than the worker count. Moving the counter to n stops the handing out early, both when a
 * body throws and when a thread fails to start; chunks that other threads have already drawn still
 * run.
 */
#include "cloud/features/chunked_loop.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "core/joined_threads.h"
#include "platform/process_cpus.h"

namespace zelt {

// Only whole chunks count: 10000 items in chunks of 4096 on 8 hardware threads give min(2, 7) = 2
// workers, which share three chunks.
std::uint64_t chunkedWorkerCount(std::uint64_t n, std::uint64_t chunk, std::uint64_t hardware)
{
    const std::uint64_t hw = hardware == 0 ? 1 : hardware;
    const std::uint64_t cap = hw >= 2 ? hw - 1 : 1;
    const std::uint64_t chunks = chunk == 0 ? 1 : n / chunk;
    return std::min(std::max<std::uint64_t>(chunks, 1), cap);
}

bool parallelChunked(std::uint64_t n, std::uint64_t chunk, const std::function<void(std::uint64_t, std::uint64_t)>& body,
                     float scale, float offset, CancelProgress* control, const ChunkedThreads& threads)
{
    if (chunk == 0) chunk = 1;
    const std::uint64_t hw = threads.hardware ? threads.hardware : std::max(1u, platform::cpusThisProcessMayRunOn());
    const std::uint64_t workers = chunkedWorkerCount(n, chunk, hw);
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    auto work = [&] {
        try {
            for (;;) {
                const std::uint64_t first = next.fetch_add(chunk);
                if (first >= n) return;
                const std::uint64_t last = std::min(first + chunk, n);
                body(first, last);
                // fetch_add returns the sum before this chunk, so the chunk's own size is added
                // again for the progress.
                const std::uint64_t doneNow = done.fetch_add(last - first) + (last - first);
                storeProgress(control, offset + scale * (float(doneNow) / float(n)));
            }
        } catch (...) {
            next.store(n);  // the other threads take no new chunk; the caller hears of it after the join
            throw;
        }
    };
    JoinedThreads started;
    started.reserve(workers - 1);
    bool ok = true;
    for (std::uint64_t i = 0; i + 1 < workers; ++i) {
        try {
            if (int(i) == threads.failAt) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            started.start(work);
        } catch (const std::system_error&) {
            ok = false;
            break;
        }
    }
    if (ok) {
        work();
    } else {
        // The started threads still take every chunk; stop handing out new ones so they end soon.
        next.store(n);
    }
    started.joinAndRethrow();
    return ok;
}

}  // namespace zelt
