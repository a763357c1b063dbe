#pragma once
// Octree folders of cloud files, the process-wide registry that redirects them into work folders, and the
// conversions between UTF-8 path text and std::filesystem paths.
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
