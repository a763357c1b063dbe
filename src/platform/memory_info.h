#pragma once
// Physical memory, for the load budgets: the machine's total and what is available now (what the kernel
// could hand out without swapping), narrowed to the limit of the process's control group where one is set.
#include <cstdint>
#include <functional>
#include <string_view>

namespace zelt::platform {

struct PhysicalMemory {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
};

// The figures now; tests and budget code can put a probe in their place.
PhysicalMemory physicalMemory();
using PhysicalMemoryProbe = std::function<PhysicalMemory()>;
// An empty function restores the real figures.
void setPhysicalMemoryProbe(PhysicalMemoryProbe probe);

// /proc/meminfo text: MemTotal and MemAvailable (MemFree + Buffers + Cached where MemAvailable is missing).
// False when the total is not there.
bool parseMeminfo(std::string_view text, PhysicalMemory& out);
// A control group's memory.max ("max" or bytes) and memory.current: the total becomes at most the limit and
// the available memory at most what the group has left.
PhysicalMemory limitByControlGroup(PhysicalMemory memory, std::string_view maxText, std::string_view currentText);

// This process's memory: its private bytes (the data segment: heap and private mappings, what it has
// committed) and its working set (resident pages). Zero where the figures cannot be read.
struct ProcessMemory {
    std::uint64_t privateBytes = 0;
    std::uint64_t workingSetBytes = 0;
};
ProcessMemory processMemory();
// /proc/self/status text: VmData and VmRSS.
ProcessMemory parseProcessStatus(std::string_view text);

// Gives the pages of the heap's free blocks back to the system (every arena's, not only the top of the heap).
// A library that makes many small blocks and frees them all (a database's page cache) otherwise leaves their
// pages resident until the heap reuses them.
void returnFreeHeapPages();

// Blocks of 256 KiB and more get pages of their own from here on, handed back to the system as they are freed.
// The heap otherwise raises that threshold to the largest block freed so far (up to 32 MiB), and from then on the
// worker threads' arenas serve the big blocks of the clouds' samples and tables and keep their pages resident once
// freed: a registration of 47 scans stood 70-80 MB higher for it, for no measurable gain in time.
void giveLargeBlocksPagesOfTheirOwn();

}  // namespace zelt::platform
