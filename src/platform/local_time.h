#pragma once
// The local wall-clock time as text, for the dates that exported files and reports carry.
#include <string>

namespace zelt::platform {

// Now in the local time zone, formatted by strftime's format (for example "%Y-%m-%d"); empty when the clock
// cannot be read.
std::string localTimeText(const char* format);

}  // namespace zelt::platform
