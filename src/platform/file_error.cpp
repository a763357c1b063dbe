#include "platform/file_error.h"

#include <cstring>

namespace zelt::platform {

std::string systemErrorSuffix(int errorNumber)
{
    // strerrordesc_np is thread-safe and always English, unlike strerror under a user's locale.
    const char* text = ::strerrordesc_np(errorNumber);
    std::string out = " (system error " + std::to_string(errorNumber) + ": ";
    out += text ? text : "Unknown error";
    out += ')';
    return out;
}

std::string fileErrorText(std::string_view sentence, int errorNumber)
{
    std::string out(sentence);
    bool fullStop = !out.empty() && out.back() == '.';
    if (fullStop) out.pop_back();
    out += systemErrorSuffix(errorNumber);
    if (fullStop) out += '.';
    return out;
}

}  // namespace zelt::platform
