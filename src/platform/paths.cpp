#include "platform/paths.h"

#include "platform/environment.h"

#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelt::platform {
namespace {

std::mutex gSettingsMutex;
std::filesystem::path gSettingsOverride;
FolderWritableProbe gWritableProbe;

// Longest value a folder variable may have (PATH_MAX); longer ones are taken as unset.
constexpr std::size_t kPathVariableLimit = 4096;

std::filesystem::path envPath(const char* name)
{
    auto v = environmentValue(name, kPathVariableLimit);
    return v ? std::filesystem::path(*v) : std::filesystem::path();
}

// The home folder from the password database, for processes started with a bare environment.
std::filesystem::path homeFromPasswd()
{
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !pw.pw_dir ||
        !*pw.pw_dir)
        return {};
    return pw.pw_dir;
}

// Missing folders are made 0700, as the XDG rules ask for user data (crash reports may hold private data).
void makeUserFolders(const std::filesystem::path& dir)
{
    std::filesystem::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        if (prefix == prefix.root_path()) continue;
        ::mkdir(prefix.c_str(), 0700);  // an existing one is left as it is
    }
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
            if (home.empty()) home = homeFromPasswd();
            base = (home.empty() ? std::filesystem::temp_directory_path() : home) / ".local" / "share";
        }
    }
    std::filesystem::path dir = base / "ZELTA";
    makeUserFolders(dir);
    return dir;
}

std::filesystem::path desktopDir()
{
    std::filesystem::path dir = envPath("XDG_DESKTOP_DIR");
    if (!dir.empty()) return dir;
    std::filesystem::path home = envPath("HOME");
    if (home.empty()) home = homeFromPasswd();
    if (home.empty()) return std::filesystem::temp_directory_path();
    std::error_code ec;
    return std::filesystem::is_directory(home / "Desktop", ec) ? home / "Desktop" : home;
}

std::filesystem::path userSubDir(const char* name)
{
    std::filesystem::path dir = userDataDir() / name;
    makeUserFolders(dir);
    return dir;
}

void overrideSettingsDir(const std::filesystem::path& dir)
{
    std::lock_guard lock(gSettingsMutex);
    gSettingsOverride = dir;
}

bool folderIsWritable(const std::filesystem::path& dir)
{
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void setFolderWritableProbe(FolderWritableProbe probe)
{
    std::lock_guard lock(gSettingsMutex);
    gWritableProbe = std::move(probe);
}

std::filesystem::path settingsDirFor(const std::filesystem::path& exeDir, const FolderWritableProbe& writable)
{
    if (!exeDir.empty() && writable(exeDir)) return exeDir;
    return userSubDir("settings");
}

std::filesystem::path settingsDir()
{
    FolderWritableProbe probe;
    {
        std::lock_guard lock(gSettingsMutex);
        if (!gSettingsOverride.empty()) return gSettingsOverride;
        probe = gWritableProbe;
    }
    return settingsDirFor(executableDir(), probe ? probe : FolderWritableProbe(folderIsWritable));
}

std::filesystem::path besideExecutable(const std::filesystem::path& name) { return settingsDir() / name; }

}  // namespace zelt::platform
