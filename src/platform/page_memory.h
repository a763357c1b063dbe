#pragma once
// Large buffers straight from the system's pages: freeing one gives its memory back at once, however many
// threads allocate and free such buffers side by side (the heap would keep what each thread freed).
#include <cstddef>

namespace zelt::platform {

// Zeroed, untouched pages of at least `bytes` (faulted in where first written); null when there are none.
void* allocatePages(std::size_t bytes);
// Gives back the whole pages inside [at, at + bytes) of such a buffer, which read as zero afterwards and are
// faulted in again where written: a range whose content is no longer needed stops costing memory.
void releasePages(void* at, std::size_t bytes);
// A range of such a buffer for releasePageRanges.
struct PageRange {
    void* at = nullptr;
    std::size_t bytes = 0;
};
// releasePages over many ranges at once: where the system can, one call for up to a thousand of them, which stops
// the other cores running the program to flush their address caches once instead of once for each range.
void releasePageRanges(const PageRange* ranges, std::size_t count);
// Faults the whole pages inside [at, at + bytes) of any large buffer not yet written a small page at a time: a
// buffer whose pages are given back piecemeal and written again at many places at once would otherwise take a
// large page at each of them, and large pages fresh from the system cost several times the CPU of small ones to
// fault in where free memory has gone back to a host (in a virtual machine).
void useSmallPages(void* pages, std::size_t bytes);
// Faults in, for writing, the whole pages inside [at, at + bytes) of any buffer, their contents kept: a new buffer
// about to be filled can take its faults ahead, a part on each of several threads, instead of one at a time as
// the fill reaches each page. Nothing where the system cannot.
void faultInPages(void* at, std::size_t bytes);
// faultInPages over a new buffer in parts of kFaultInPartBytes side by side on the worker pool: its pages fault
// in on several cores instead of one at a time where a fill on one thread reaches them. A buffer under one part is
// left to fault in as it is written.
inline constexpr std::size_t kFaultInPartBytes = std::size_t(8) << 20;
void faultInPagesSideBySide(void* at, std::size_t bytes);
// Gives back what allocatePages returned for that size.
void freePages(void* pages, std::size_t bytes);

}  // namespace zelt::platform
