#include "project/autosave_text.h"

#include "platform/utf8_path.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace zelt {

namespace fs = std::filesystem;

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string formatAgo(std::int64_t t, std::int64_t now)
{
    const long long s = std::max<long long>(0, now - t);
    char text[64];
    if (s < 60) return "just now";
    if (s < 3600) std::snprintf(text, sizeof text, "%lld min ago", s / 60);
    else if (s < 86400) std::snprintf(text, sizeof text, "%lld h %lld min ago", s / 3600, (s % 3600) / 60);
    else if (s < 172800) return "1 day ago";
    else std::snprintf(text, sizeof text, "%lld days ago", s / 86400);
    return text;
}

std::string formatWhen(std::int64_t t, std::int64_t now)
{
    const std::time_t a = std::time_t(t), b = std::time_t(now);
    std::tm when{}, today{};
    localtime_r(&a, &when);
    localtime_r(&b, &today);
    char text[64];
    if (when.tm_year == today.tm_year && when.tm_yday == today.tm_yday)
        std::snprintf(text, sizeof text, "%02d:%02d today", when.tm_hour, when.tm_min);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", when.tm_mday, when.tm_mon + 1,
                      when.tm_year + 1900, when.tm_hour, when.tm_min);
    return text;
}

std::string formatMinSec(double seconds)
{
    const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string formatBytesShort(std::uint64_t n)
{
    char text[48];
    if (n >= (1ull << 30)) std::snprintf(text, sizeof text, "%.2f GB", double(n) / double(1ull << 30));
    else if (n >= (1ull << 20)) std::snprintf(text, sizeof text, "%.1f MB", double(n) / double(1ull << 20));
    else std::snprintf(text, sizeof text, "%.0f KB", double(n) / 1024.0);
    return text;
}

std::int64_t fileTimeUnix(const std::string& path)
{
    std::error_code ec;
    const auto t = fs::last_write_time(pathFromUtf8(path), ec);
    if (ec) return 0;
    const auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(pathFromUtf8(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool samePath(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    const fs::path pa = pathFromUtf8(a), pb = pathFromUtf8(b);
    if (fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec)) return true;
    // Not one existing file: the texts decide, separators and dot elements aside, case kept (the file system
    // here tells case apart).
    auto normal = [](const fs::path& p) {
        std::string s = p.lexically_normal().generic_string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    return normal(pa) == normal(pb);
}

}  // namespace zelt
