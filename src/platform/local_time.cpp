#include "platform/local_time.h"

#include <ctime>

namespace zelt::platform {

std::string localTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == std::time_t(-1) || !::localtime_r(&now, &local)) return {};
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace zelt::platform
