#include "platform/memory_info.h"

#include "platform/environment.h"
#include "platform/file.h"

#include <algorithm>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <unistd.h>

namespace zelt::platform {
namespace {

std::mutex gProbeMutex;
PhysicalMemoryProbe gProbe;

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "MemTotal:       16314680 kB" -> bytes.
bool meminfoValue(std::string_view text, std::string_view key, std::uint64_t& bytes)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        std::string_view value = trim(line.substr(key.size() + 1));
        std::uint64_t unit = 1;
        if (value.size() > 3 && value.substr(value.size() - 3) == " kB") {
            unit = 1024;
            value = trim(value.substr(0, value.size() - 3));
        }
        auto n = parseInteger(value);
        if (!n || *n < 0) return false;
        bytes = static_cast<std::uint64_t>(*n) * unit;
        return true;
    }
    return false;
}

std::string readSmallFile(const std::string& path)
{
    std::string text, error;
    return readWholeFile(path, text, error) ? text : std::string();
}

PhysicalMemory realPhysicalMemory()
{
    PhysicalMemory m;
    if (!parseMeminfo(readSmallFile("/proc/meminfo"), m)) {
        long pages = ::sysconf(_SC_PHYS_PAGES), avail = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) m.totalBytes = std::uint64_t(pages) * std::uint64_t(size);
        if (avail > 0 && size > 0) m.availableBytes = std::uint64_t(avail) * std::uint64_t(size);
    }
    // cgroup v2: "0::/some/group" names the group under /sys/fs/cgroup.
    std::string groups = readSmallFile("/proc/self/cgroup");
    std::size_t at = groups.find("0::");
    if (at != std::string::npos && (at == 0 || groups[at - 1] == '\n')) {
        std::size_t end = groups.find('\n', at);
        std::string group = groups.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
        std::string dir = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
        std::string max = readSmallFile(dir + "/memory.max");
        if (max.empty() && group != "/") max = readSmallFile("/sys/fs/cgroup/memory.max"), dir = "/sys/fs/cgroup";
        if (!max.empty()) m = limitByControlGroup(m, max, readSmallFile(dir + "/memory.current"));
    }
    return m;
}

}  // namespace

bool parseMeminfo(std::string_view text, PhysicalMemory& out)
{
    PhysicalMemory m;
    if (!meminfoValue(text, "MemTotal", m.totalBytes)) return false;
    if (!meminfoValue(text, "MemAvailable", m.availableBytes)) {
        std::uint64_t free = 0, buffers = 0, cached = 0;
        meminfoValue(text, "MemFree", free);
        meminfoValue(text, "Buffers", buffers);
        meminfoValue(text, "Cached", cached);
        m.availableBytes = free + buffers + cached;
    }
    m.availableBytes = std::min(m.availableBytes, m.totalBytes);
    out = m;
    return true;
}

PhysicalMemory limitByControlGroup(PhysicalMemory memory, std::string_view maxText, std::string_view currentText)
{
    auto limit = parseInteger(trim(maxText));  // "max" (no limit) and garbage give nothing
    if (!limit || *limit <= 0) return memory;
    auto limitBytes = static_cast<std::uint64_t>(*limit);
    auto used = parseInteger(trim(currentText));
    std::uint64_t usedBytes = used && *used > 0 ? static_cast<std::uint64_t>(*used) : 0;
    std::uint64_t left = usedBytes < limitBytes ? limitBytes - usedBytes : 0;
    memory.totalBytes = std::min(memory.totalBytes, limitBytes);
    memory.availableBytes = std::min(memory.availableBytes, left);
    return memory;
}

void setPhysicalMemoryProbe(PhysicalMemoryProbe probe)
{
    std::lock_guard lock(gProbeMutex);
    gProbe = std::move(probe);
}

PhysicalMemory physicalMemory()
{
    PhysicalMemoryProbe probe;
    {
        std::lock_guard lock(gProbeMutex);
        probe = gProbe;
    }
    return probe ? probe() : realPhysicalMemory();
}

ProcessMemory parseProcessStatus(std::string_view text)
{
    ProcessMemory m;
    meminfoValue(text, "VmData", m.privateBytes);
    meminfoValue(text, "VmRSS", m.workingSetBytes);
    return m;
}

ProcessMemory processMemory() { return parseProcessStatus(readSmallFile("/proc/self/status")); }

void returnFreeHeapPages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void giveLargeBlocksPagesOfTheirOwn()
{
#if defined(__GLIBC__)
    // Setting the threshold also stops the heap from moving it (and the trim threshold with it).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace zelt::platform
