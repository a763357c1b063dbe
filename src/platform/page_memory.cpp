#include "platform/page_memory.h"

#include <sys/mman.h>

namespace zelt::platform {

void* allocatePages(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void freePages(void* pages, std::size_t bytes)
{
    if (pages) ::munmap(pages, bytes);
}

}  // namespace zelt::platform
