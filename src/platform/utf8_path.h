#pragma once
// Conversions between UTF-8 path text (what settings, project files and messages hold) and std::filesystem
// paths, whose native text need not be UTF-8.
#include <filesystem>
#include <string>

namespace zelt {

inline std::filesystem::path pathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace zelt
