#include "platform/page_memory.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "core/parallel.h"

namespace zelt::platform {

namespace {

constexpr std::size_t kHugePagesFrom = std::size_t(4) << 20;

// The whole pages inside [at, at + bytes): empty when there are none.
iovec wholePages(void* at, std::size_t bytes)
{
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (std::uintptr_t(at) + page - 1) / page * page;
    const std::uintptr_t to = (std::uintptr_t(at) + bytes) / page * page;
    return to > from ? iovec{reinterpret_cast<void*>(from), to - from} : iovec{nullptr, 0};
}

// Advises the whole pages inside [at, at + bytes).
void adviseWholePages(void* at, std::size_t bytes, int advice)
{
    const iovec pages = wholePages(at, bytes);
    if (pages.iov_len > 0) ::madvise(pages.iov_base, pages.iov_len, advice);
}

// Gives back the pages of all the ranges in one call, which flushes the address caches once for all of them:
// false where the system cannot (before Linux 6.14 a process cannot name itself this way) or did part of it.
bool releaseAllAtOnce(const iovec* ranges, std::size_t count, std::size_t bytes)
{
#ifdef SYS_process_madvise
    constexpr int kThisProcess = -10001;  // PIDFD_SELF_THREAD_GROUP
    static std::atomic<bool> unsupported{false};
    if (unsupported.load(std::memory_order_relaxed)) return false;
    const long done = ::syscall(SYS_process_madvise, kThisProcess, ranges, count, MADV_DONTNEED, 0u);
    if (done < 0 && (errno == ENOSYS || errno == EBADF || errno == EINVAL || errno == EPERM))
        unsupported.store(true, std::memory_order_relaxed);
    return done == long(bytes);
#else
    (void)ranges;
    (void)count;
    (void)bytes;
    return false;
#endif
}

}  // namespace

void* allocatePages(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Large buffers are faulted in 2 MiB at a time where the system allows it: a fault per 4 KiB page costs
    // more than filling the page does.
    if (bytes >= kHugePagesFrom) adviseWholePages(p, bytes, MADV_HUGEPAGE);
    return p;
}

void releasePages(void* at, std::size_t bytes) { adviseWholePages(at, bytes, MADV_DONTNEED); }

void releasePageRanges(const PageRange* ranges, std::size_t count)
{
    constexpr std::size_t kAtOnce = 1024;  // the most ranges one call takes
    iovec batch[kAtOnce];
    for (std::size_t first = 0; first < count;) {
        std::size_t n = 0, bytes = 0, next = first;
        for (; next < count && n < kAtOnce; ++next) {
            const iovec pages = wholePages(ranges[next].at, ranges[next].bytes);
            if (pages.iov_len == 0) continue;
            batch[n++] = pages;
            bytes += pages.iov_len;
        }
        // Pages given back already read as zero: giving them back again changes nothing.
        if (n > 0 && !releaseAllAtOnce(batch, n, bytes))
            for (std::size_t i = 0; i < n; ++i) ::madvise(batch[i].iov_base, batch[i].iov_len, MADV_DONTNEED);
        first = next;
    }
}

void faultInPages(void* at, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (at) adviseWholePages(at, bytes, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)bytes;
#endif
}

void faultInPagesSideBySide(void* at, std::size_t bytes)
{
    if (!at || bytes < kFaultInPartBytes) return;
    auto* const raw = static_cast<unsigned char*>(at);
    parallelFor(bytes, std::min<std::uint64_t>(hardwareThreads(), bytes / kFaultInPartBytes),
                [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) { faultInPages(raw + begin, end - begin); });
}

void useSmallPages(void* pages, std::size_t bytes)
{
    if (pages && bytes >= kHugePagesFrom) adviseWholePages(pages, bytes, MADV_NOHUGEPAGE);
}

void freePages(void* pages, std::size_t bytes)
{
    if (pages) ::munmap(pages, bytes);
}

}  // namespace zelt::platform
