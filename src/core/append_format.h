#pragma once
// printf onto the end of a string, for texts written field by field (reports, SVG).
#include <cstdio>
#include <string>

namespace zelt {

template <class... Args>
void appendFormat(std::string& out, const char* fmt, Args... args)
{
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + std::size_t(n));
    std::snprintf(out.data() + at, std::size_t(n) + 1, fmt, args...);
}

}  // namespace zelt
