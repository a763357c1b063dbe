#pragma once
// A file's size and last-write time, the stamp by which a side file recognises the state of the file it
// belongs to. The time is counted in 100-nanosecond steps since 1 January 1601 UTC, the unit files written
// by the program on other systems carry.
#include <cstdint>
#include <filesystem>
#include <limits>

namespace zelt::platform {

struct FileStamp {
    bool exists = false;
    std::uint64_t size = std::numeric_limits<std::uint64_t>::max();      // all bits set: not readable
    std::int64_t time = std::numeric_limits<std::int64_t>::min();        // smallest value: not readable
    bool ok() const { return exists && time != std::numeric_limits<std::int64_t>::min(); }
};

FileStamp fileStamp(const std::filesystem::path& path);

}  // namespace zelt::platform
