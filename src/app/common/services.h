#pragma once
// Small services of the main window: files dropped on it, the user manual, a second instance of the program.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace zelt {

// The drop callback: appends every path that is neither null nor empty, in order, under the list's mutex.
void onFilesDropped(GLFWwindow* window, int count, const char** paths);
// The window system asks for a repaint (the window was uncovered or resized).
void onWindowRefresh(GLFWwindow* window);
bool takeRepaintRequest();

// Moves the pending drops out (the frame loop, once a turn).
std::vector<std::string> takeDroppedFiles();

// What a drop opens: each dropped folder gives its regular files (one level) of the cloud formats taken from
// dropped folders (cloud/cloud_formats.h), sorted by path; each dropped file is taken as it is.
std::vector<std::string> collectDroppedFiles(const std::vector<std::string>& dropped);

// The manual's two places beside the program, and the first that exists (empty when neither does).
std::vector<std::filesystem::path> userManualCandidates(const std::filesystem::path& programDir);
std::filesystem::path userManualToOpen(const std::filesystem::path& programDir,
                                       const std::function<bool(const std::filesystem::path&)>& exists);
// Opens the manual in the default browser; when it is missing, the message that names the first place.
void openUserManual();
// Shows a folder in the desktop's file manager.
void openFolderInFileManager(const std::string& folder);
// Starts a second, independent instance of the program; this one keeps running.
void startNewInstance();
// Collects second instances and browsers that have ended (once a turn, never waits).
void reapStartedPrograms();

}  // namespace zelt
