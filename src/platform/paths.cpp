#include "platform/paths.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace zelt::platform {
namespace {

std::mutex gSettingsMutex;
std::filesystem::path gSettingsOverride;

std::filesystem::path envPath(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

}  // namespace

std::filesystem::path executablePath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

std::filesystem::path executableDir() { return executablePath().parent_path(); }

std::filesystem::path userDataDir()
{
    std::filesystem::path base = envPath("LOCALAPPDATA");
    if (base.empty()) {
        base = envPath("XDG_DATA_HOME");
        if (base.empty()) {
            std::filesystem::path home = envPath("HOME");
            base = (home.empty() ? std::filesystem::temp_directory_path() : home) / ".local" / "share";
        }
    }
    std::filesystem::path dir = base / "ZELTA";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path userSubDir(const char* name)
{
    std::filesystem::path dir = userDataDir() / name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

void overrideSettingsDir(const std::filesystem::path& dir)
{
    std::lock_guard lock(gSettingsMutex);
    gSettingsOverride = dir;
}

std::filesystem::path settingsDir()
{
    {
        std::lock_guard lock(gSettingsMutex);
        if (!gSettingsOverride.empty()) return gSettingsOverride;
    }
    std::filesystem::path exeDir = executableDir();
    if (!exeDir.empty() && ::access(exeDir.c_str(), W_OK) == 0) return exeDir;
    return userSubDir("settings");
}

std::filesystem::path besideExecutable(const std::filesystem::path& name) { return settingsDir() / name; }

}  // namespace zelt::platform
