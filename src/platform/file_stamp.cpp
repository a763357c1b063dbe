#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace zelt::platform {

FileStamp fileStamp(const std::filesystem::path& path)
{
    FileStamp stamp;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.size = std::uint64_t(st.st_size);
    // Seconds from 1601 to 1970, then 100-ns steps.
    constexpr std::int64_t kEpochGap = 11644473600LL;
    stamp.time = (std::int64_t(st.st_mtim.tv_sec) + kEpochGap) * 10000000LL + std::int64_t(st.st_mtim.tv_nsec) / 100;
    return stamp;
}

}  // namespace zelt::platform
