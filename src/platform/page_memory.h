#pragma once
// Large buffers straight from the system's pages: freeing one gives its memory back at once, however many
// threads allocate and free such buffers side by side (the heap would keep what each thread freed).
#include <cstddef>

namespace zelt::platform {

// Zeroed, untouched pages of at least `bytes` (faulted in where first written); null when there are none.
void* allocatePages(std::size_t bytes);
// Gives back what allocatePages returned for that size.
void freePages(void* pages, std::size_t bytes);

}  // namespace zelt::platform
