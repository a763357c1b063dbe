#pragma once
// Blender's side of the machine: the default link folder, finding Blender's program file, the add-on that the
// program carries and installs into Blender's add-on folders, and starting Blender with it switched on.
#include <filesystem>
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
// program of the system's open command for .blend files, else empty.
std::string findBlenderExe();

// The add-on "zelta_link.py" as the program carries it.
std::string_view zeltaLinkAddon();
// Writes the add-on into "scripts/addons" of every Blender version folder under APPDATA's "Blender
// Foundation/Blender", and always into the link folder; true when some version got it.
bool installBlenderAddon(const std::string& linkFolder, std::string& message);

// Starts Blender detached in the folder: its process id, or -1 with the system's error code.
int startBlenderProcess(const std::vector<std::string>& argv, const std::string& folder, int& errorCode);

}  // namespace zelt
