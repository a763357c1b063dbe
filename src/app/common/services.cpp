/*
 * Keeps dropped paths, a repaint flag and the ids of started programs in file-wide state shared by
 * the window callbacks and the frame loop. Paths queue up under a mutex, takeDroppedFiles moves
 * them out in one go, and collectDroppedFiles expands the folders among them without holding the
 * lock. Programs are started without waiting for them, and their ids stay listed until
 * reapStartedPrograms finds them ended, so that call has to be repeated.
 */
#include "app/common/services.h"

#include "cloud/formats/cloud_formats.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "ui/message_modals.h"
#include "platform/message_box.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

namespace zelt {
namespace {

std::mutex gDropMutex;
std::vector<std::string> gDrops;
// No mutex guards this list, unlike the drops, so starting and reaping belong on one thread.
std::vector<int> gStarted;
// Starts true, so the first takeRepaintRequest asks for a picture before any callback has run.
std::atomic<bool> gRepaint{true};

bool openableExtension(const std::filesystem::path& p)
{
    const CloudFormat* format = cloudFormatFor(p);
    return format && format->dropped;
}

void startTracked(const std::vector<std::string>& argv)
{
    std::string error;
    int pid = platform::startProcess(argv, error);
    if (pid < 0) {
        std::fprintf(stderr, "[app] %s\n", error.c_str());
        return;
    }
    gStarted.push_back(pid);
}

}  // namespace

void onWindowRefresh(GLFWwindow*) { gRepaint.store(true); }

// The exchange reads and clears in one atomic step, so a refresh that arrives meanwhile is kept
// for the next call. Several refreshes between two calls count as one.
bool takeRepaintRequest() { return gRepaint.exchange(false); }

void onFilesDropped(GLFWwindow*, int count, const char** paths)
{
    std::lock_guard lock(gDropMutex);
    for (int i = 0; i < count; ++i)
        if (paths && paths[i] && paths[i][0]) gDrops.emplace_back(paths[i]);
}

std::vector<std::string> takeDroppedFiles()
{
    std::lock_guard lock(gDropMutex);
    std::vector<std::string> out;
    out.swap(gDrops);
    return out;
}

std::vector<std::string> collectDroppedFiles(const std::vector<std::string>& dropped)
{
    std::vector<std::string> files;
    for (const auto& d : dropped) {
        // With an error code the query does not throw; a path that cannot be examined counts as no
        // folder and is passed on as a file.
        std::error_code ec;
        std::filesystem::path p(d);
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::string> inFolder;
            // An error while listing ends the loop, and the files found up to then are still used.
            for (auto it = std::filesystem::directory_iterator(p, ec); !ec && it != std::filesystem::directory_iterator();
                 it.increment(ec)) {
                std::error_code fe;
                if (it->is_regular_file(fe) && openableExtension(it->path())) inFolder.push_back(it->path().string());
            }
            // A directory is listed in no fixed order. Sorting each folder by itself keeps the
            // order in which the items were dropped.
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else {
            files.push_back(d);  // the open refuses what it cannot read
        }
    }
    return files;
}

std::vector<std::filesystem::path> userManualCandidates(const std::filesystem::path& programDir)
{
    return {programDir / "docs" / "ZELTA-Manual.html", programDir / "docs" / "manual" / "ZELTA-Manual.html"};
}

std::filesystem::path userManualToOpen(const std::filesystem::path& programDir,
                                       const std::function<bool(const std::filesystem::path&)>& exists)
{
    for (const auto& c : userManualCandidates(programDir))
        if (exists(c)) return c;
    return {};
}

void openUserManual()
{
    std::filesystem::path dir = platform::executableDir();
    std::filesystem::path manual = userManualToOpen(dir, [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(p, ec);
    });
    if (manual.empty()) {
        std::string text = "The user manual was not found at:\n\n" + userManualCandidates(dir)[0].string() +
                           "\n\nReinstall ZELTA to restore it.";
        platform::messageBoxLine("ZELTA - user manual", text);
        ui::postMessageModal("ZELTA - user manual", text);
        return;
    }
    startTracked({"xdg-open", manual.string()});
}

void openFolderInFileManager(const std::string& folder) { startTracked({"xdg-open", folder}); }

void startNewInstance() { startTracked({platform::executablePath().string()}); }

void reapStartedPrograms()
{
    std::erase_if(gStarted, [](int pid) {
        int code = 0;
        return platform::reapProcess(pid, code, false);
    });
}

}  // namespace zelt
