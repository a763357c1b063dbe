#pragma once
// Where the program keeps its files: the per-user folder and the folder "beside the executable".
#include <filesystem>
#include <functional>

namespace zelt::platform {

// The running executable's full path and its folder.
std::filesystem::path executablePath();
std::filesystem::path executableDir();

// The per-user data folder: $LOCALAPPDATA/ZELTA when that is set, else $XDG_DATA_HOME/ZELTA, else
// ~/.local/share/ZELTA. Created on first use, missing folders with the mode 0700 (a failure is left to the
// callers' own file errors).
std::filesystem::path userDataDir();

// The user's Desktop folder: $XDG_DESKTOP_DIR when set, else ~/Desktop when it exists, else the home folder.
std::filesystem::path desktopDir();

// Sub-folders of the per-user folder by their program names ("crashes", "Autosave", "work", "BlenderLink").
std::filesystem::path userSubDir(const char* name);

// The folder for files kept "beside the executable" (settings files, shadercache, thumbcache, imgui.ini): the
// executable's folder when it is writable, else the per-user folder's "settings" sub-folder. The one place
// that decides; every such path is made with besideExecutable().
std::filesystem::path settingsDir();
std::filesystem::path besideExecutable(const std::filesystem::path& name);

// Tests point the settings folder elsewhere; an empty path restores the rule above.
void overrideSettingsDir(const std::filesystem::path& dir);

// The rule of settingsDir() for a given executable folder, with the writability probe given.
using FolderWritableProbe = std::function<bool(const std::filesystem::path&)>;
std::filesystem::path settingsDirFor(const std::filesystem::path& exeDir, const FolderWritableProbe& writable);
// Replaces the probe settingsDir() asks (tests run as root, where every folder looks writable); an empty
// function restores the real probe.
void setFolderWritableProbe(FolderWritableProbe probe);
// The real probe: the folder exists and this user may create files in it (a read-only mount counts as not).
bool folderIsWritable(const std::filesystem::path& dir);

}  // namespace zelt::platform
