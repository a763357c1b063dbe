#include "platform/process_threads.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

namespace zelt::platform {

std::vector<std::uint32_t> threadIdsOfThisProcess()
{
    std::vector<std::uint32_t> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(std::uint32_t(std::stoul(name)));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::uint32_t> threadsStartedSince(const std::vector<std::uint32_t>& before,
                                               const std::vector<std::uint32_t>& now)
{
    std::vector<std::uint32_t> started;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(started));
    return started;
}

}  // namespace zelt::platform
