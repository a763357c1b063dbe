#include "platform/page_memory.h"

#include <sys/mman.h>

namespace zelt::platform {

namespace {
constexpr std::size_t kHugePagesFrom = std::size_t(4) << 20;
}  // namespace

void* allocatePages(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Large buffers are faulted in 2 MiB at a time where the system allows it: a fault per 4 KiB page costs
    // more than filling the page does.
    if (bytes >= kHugePagesFrom) ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void freePages(void* pages, std::size_t bytes)
{
    if (pages) ::munmap(pages, bytes);
}

}  // namespace zelt::platform
