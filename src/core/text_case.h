#pragma once
// Lower-casing of names compared without regard to case: only the bytes A to Z change, so UTF-8 text and the
// locale never alter the result.
#include <filesystem>
#include <string>
#include <string_view>

namespace zelt {

inline std::string lowerAscii(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The text with its first byte upper-cased when it is a to z: a reason quoted after a sentence of its own starts
// as a sentence does.
inline std::string upperFirstAscii(std::string_view text)
{
    std::string s(text);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// The path's last extension with its dot, lower-cased ("" when it has none).
inline std::string lowerExtension(const std::filesystem::path& path)
{
    const std::u8string e = path.extension().u8string();
    return lowerAscii(std::string_view(reinterpret_cast<const char*>(e.data()), e.size()));
}

// The path's file name, lower-cased.
inline std::string lowerFileName(const std::filesystem::path& path)
{
    const std::u8string n = path.filename().u8string();
    return lowerAscii(std::string_view(reinterpret_cast<const char*>(n.data()), n.size()));
}

}  // namespace zelt
