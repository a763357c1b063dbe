#include "platform/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/parallel.h"

namespace zelt::platform {

namespace {

constexpr std::size_t kHugePagesFrom = std::size_t(4) << 20;

// Advises the whole pages inside [at, at + bytes).
void adviseWholePages(void* at, std::size_t bytes, int advice)
{
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (std::uintptr_t(at) + page - 1) / page * page;
    const std::uintptr_t to = (std::uintptr_t(at) + bytes) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, advice);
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
