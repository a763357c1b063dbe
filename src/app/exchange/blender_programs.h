#pragma once
// Blender's side of the machine: the default link folder, finding Blender's program file, the add-on that the
// program carries and installs into Blender's add-on folders, and starting Blender with it switched on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// "BlenderLink" in the per-user folder (created owner-only).
std::string blenderLinkFolder();
// Makes the link folder (missing folders owner-only); true when it is a folder afterwards.
bool makeLinkFolder(const std::filesystem::path& folder);
// Other users may write into the folder: whatever they put there would be taken as Blender's.
bool folderOpenToOthers(const std::filesystem::path& folder);

// The newest "blender.exe" under "Blender Foundation" of ProgramFiles and ProgramW6432 (by text order), else the
// program of the system's open command for .blend files, else where this system installs Blender (below), else
// empty.
std::string findBlenderExe();

// Where Blender is installed on this system, in the order they are looked at: "blender" on PATH, then "blender"
// in each program folder, then a flatpak's launcher of Blender in each flatpak export folder.
struct BlenderPlaces {
    std::vector<std::filesystem::path> programFolders;  // /usr/bin, /snap/bin
    std::vector<std::filesystem::path> flatpakExports;  // the system's and the user's flatpak "exports/bin"
};
BlenderPlaces systemBlenderPlaces();
std::string findBlenderIn(const BlenderPlaces& places);

// The command that runs the Blender of that path: the path itself, or for a flatpak's launcher flatpak's own
// "flatpak run <application>" (the launcher is named by the application).
std::vector<std::string> blenderCommand(const std::string& blenderExe);
// The command that starts that Blender with the add-on switched on. A flatpak's Blender keeps its data in its
// own folder, so it is told where the default link folder lies (the add-on looks there when its preferences
// name no folder).
std::vector<std::string> blenderStartCommand(const std::string& blenderExe, const std::string& linkFolder);

struct BlenderVersion {
    int major = 0, minor = 0, patch = 0;
    std::string text;  // "3.4.1"; empty when the program did not say
    bool known() const { return !text.empty(); }
    bool atLeast(int wantMajor, int wantMinor) const
    {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
};
// The version Blender prints first for --version ("Blender 4.2.1"), or unknown.
BlenderVersion parseBlenderVersion(const std::string& output);
// Asks the program for its version (with a time limit); unknown when it does not run or does not say.
BlenderVersion readBlenderVersion(const std::string& blenderExe);
// The version read once per program file (a replaced file is read again) on a thread of its own: the first
// call starts the read; blenderVersionIfRead gives its answer once the program has given it (or its time
// limit has passed), and nothing while the read is under way, so that no caller waits for the program.
void beginBlenderVersionRead(const std::string& blenderExe);
std::optional<BlenderVersion> blenderVersionIfRead(const std::string& blenderExe);
// The add-on needs this Blender or a later one.
inline constexpr int kBlenderMajorNeeded = 3, kBlenderMinorNeeded = 6;

// The add-on "zelta_link.py" as the program carries it.
std::string_view zeltaLinkAddon();
// Writes the add-on into "scripts/addons" of every Blender version folder under APPDATA's "Blender
// Foundation/Blender", of the user's Blender settings folders of this system (the config folder's "blender",
// and a flatpak Blender's own), and always into the link folder; true when some version got it. The message
// names the copy in the link folder only when it was written.
bool installBlenderAddon(const std::string& linkFolder, std::string& message);

// Starts Blender detached in the folder: its process id, or -1 with the system's error code.
int startBlenderProcess(const std::vector<std::string>& argv, const std::string& folder, int& errorCode);

}  // namespace zelt
