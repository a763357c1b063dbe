#pragma once
// The process's resident memory as /proc/self/status reports it, for the benchmarks that give the peak a run
// takes beside what it holds before.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

namespace zelt::bench {

// The value of a "VmXXX:" line of /proc/self/status in bytes (0 when the line is missing).
inline std::size_t statusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string field = key + ":";
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::size_t(std::stoull(line.substr(field.size()))) * 1024;
    return 0;
}

// The peak resident set (VmHWM), the present one (VmRSS), and the peak's reset to the present size.
inline std::size_t peakResidentBytes() { return statusBytes("VmHWM"); }
inline std::size_t residentBytes() { return statusBytes("VmRSS"); }
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The page faults the process took so far that read nothing from disk (the tenth field of /proc/self/stat,
// counted after the name's closing bracket): most are first touches of fresh memory.
inline std::size_t minorPageFaults()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return 0;
    for (int field = 2; field < 10 && at != std::string::npos; ++field) at = text.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::size_t(std::stoull(text.substr(at + 1)));
}

}  // namespace zelt::bench
