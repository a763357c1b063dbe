#include "platform/openxr_runtime.h"

#include "platform/environment.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelt {
namespace {

constexpr std::size_t kPathChars = 4096;

std::vector<std::filesystem::path> configFolders()
{
    std::vector<std::filesystem::path> folders;
    if (auto home = platform::environmentValue("XDG_CONFIG_HOME", kPathChars))
        folders.emplace_back(*home);
    else if (auto userHome = platform::environmentValue("HOME", kPathChars))
        folders.emplace_back(std::filesystem::path(*userHome) / ".config");
    const std::string dirs = platform::environmentValue("XDG_CONFIG_DIRS", kPathChars).value_or("/etc/xdg");
    std::string_view rest = dirs;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view one = rest.substr(0, colon);
        if (!one.empty()) folders.emplace_back(std::string(one));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    folders.emplace_back("/etc");
    return folders;
}

}  // namespace

std::string readActiveOpenXrRuntime()
{
    if (auto chosen = platform::environmentValue("XR_RUNTIME_JSON", kPathChars)) return *chosen;
    for (const std::filesystem::path& folder : configFolders()) {
        const std::filesystem::path manifest = folder / "openxr" / "1" / "active_runtime.json";
        std::error_code ec;
        if (std::filesystem::is_regular_file(manifest, ec)) return manifest.string();
    }
    return {};
}

}  // namespace zelt
