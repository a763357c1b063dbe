/*
 * Derives small values for the start-up and the window from arguments, dates, names and class
 * lists, and stores the pipeline cache on disk. The text functions keep no state between calls. A
 * cache that cannot be opened or written gives an empty or zero result, so the caller can carry on
 * without it.
 */
#include "app/common/text.h"
#include "core/text_case.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace zelt {

std::string commandLineFile(const std::vector<std::string>& args,
                            const std::function<bool(const std::string&)>& exists)
{
    // Index 0 is the program name. With "app -x a.las b.las" the loop skips -x and returns at
    // a.las, whether or not that file exists.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.empty() && a[0] == '-') continue;  // "/" begins every absolute path here, not a switch
        if (a.empty() || a.size() > 4096) return {};
        return exists(a) ? a : std::string();
    }
    return {};
}

CommandLineOpen commandLineOpenKind(const std::string& path)
{
    if (path.empty()) return CommandLineOpen::None;
    const std::string ext = lowerExtension(std::filesystem::path(path));
    // Every other extension, and a path with none, is taken for a cloud.
    return (ext == ".zelta" || ext == ".json") ? CommandLineOpen::Project : CommandLineOpen::Cloud;
}

std::string untitledProjectName(int day, int month, int year)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Untitled_%02d_%02d_%04d", day, month, year);
    return buf;
}

std::string windowTitle(const std::string& projectName)
{
    std::string t = std::string("ZELTA ") + kVersionText;
    if (!projectName.empty()) t += " - " + projectName;
    return t;
}

std::string startupFailureText(const std::string& text)
{
    return text + "\n\nZELTA cannot start. See Help > User manual (installed as docs/ZELTA-Manual.html) for "
                  "troubleshooting.";
}

bool containsLowered(const std::string& filterLowered, const std::string& text)
{
    if (filterLowered.empty()) return true;
    // Only the text is lowered here, so a filter that holds a capital A to Z never matches.
    return lowerAscii(text).find(filterLowered) != std::string::npos;
}

std::array<std::uint8_t, 256> classMask(std::initializer_list<int> classes)
{
    std::array<std::uint8_t, 256> mask{};
    // Numbers outside 0 to 255 are skipped, as they would index past the mask.
    for (int c : classes)
        if (c >= 0 && c < 256) mask[std::size_t(c)] = 1;
    return mask;
}

std::size_t writePipelineCacheFile(const std::filesystem::path& target, const std::vector<unsigned char>& data)
{
    if (data.empty()) return 0;
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string error;
    // The view carries its own length, so zero bytes inside the cache do not cut it short.
    if (!platform::replaceFileAtomically(
            target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error)) {
        std::fprintf(stderr, "[vulkan] pipeline cache not saved: %s\n", error.c_str());
        return 0;
    }
    return data.size();
}

std::vector<unsigned char> readPipelineCacheFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return data;
}

}  // namespace zelt
