#pragma once
// Work folders: where the octree of a cloud opened into a project is built before it moves into the project
// pack. A hidden folder beside the cloud (".zelta_work_<pid>") or a per-process folder under the per-user
// "work" folder, listed in the per-user "workdirs.txt" so that a later process can delete what a crashed one
// left behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelt {

struct WorkDirEntry {
    std::uint32_t pid = 0;
    std::string path;   // UTF-8
};

// The per-user data folder and the work root inside it ("work").
std::filesystem::path localAppDataDir();
std::filesystem::path workRoot();

// "workdirs.txt": one "pid<TAB>path" a line. A missing or unreadable file is an empty list.
std::vector<WorkDirEntry> readWorkDirs();
// Rewrites the whole list (atomically: a reader never sees half of it).
bool writeWorkDirs(const std::vector<WorkDirEntry>& entries);

// This process's work folder for clouds in `base` (created and listed); the stale clean-up runs first.
std::filesystem::path makeWorkFolder(const std::filesystem::path& base);
// makeWorkFolder(base) / "<n>_<name>" with a process-wide counter n from 1; creates nothing itself.
std::filesystem::path uniqueWorkName(const std::filesystem::path& base, const std::string& name);

// Deletes the work folders of processes that have ended: listed folders whose name is ".zelta_work_<pid>"
// of their entry, or the folder named by the pid alone directly in the work root, and numbered folders in
// the work root. A listed path of any other shape is dropped from the list but never deleted. The list is
// locked against other processes for the whole run.
void cleanStaleWorkDirs();
// Runs the clean-up at most once a process; a caller during the run waits for it.
void cleanWorkDirsOnce();
// Starts cleanWorkDirsOnce on a detached thread.
void startWorkDirCleanup();

// Deletes the work folder that holds `pathInside` when it is empty, and drops it from the list.
void removeWorkFolderIfEmpty(const std::filesystem::path& pathInside);

// Seams for tests.
struct WorkFolderHooks {
    std::filesystem::path dataDir;                      // replaces the per-user data folder when not empty
    std::function<bool(std::uint32_t pid)> processAlive;  // replaces the liveness test when set
    std::function<bool(const std::filesystem::path&)> canCreate;  // false: creating that folder fails
};
WorkFolderHooks& workFolderHooks();

}  // namespace zelt
