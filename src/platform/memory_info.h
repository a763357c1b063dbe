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

}  // namespace zelt::platform
