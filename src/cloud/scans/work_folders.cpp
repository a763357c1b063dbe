/*
 * Keeps a per-process folder for temporary cloud data and clears away those of processes that have
 * ended. makeWorkFolder runs the clean-up first, creates the folder beside the cloud or under the
 * work root, and records it with the process id in a shared list. The clean-up goes through that
 * list and then through the work root itself, sparing folders whose process still runs. Changes to
 * the list are made as read, edit and rewrite under one ListLock, and the functions ending in
 * Unlocked rely on their caller holding it.
 */
#include "cloud/scans/work_folders.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cloud/octree/octree_paths.h"
#include "core/thread_start.h"
#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"

namespace fs = std::filesystem;

namespace zelt {
namespace {

std::mutex& listMutex()
{
    static std::mutex m;
    return m;
}

std::atomic<std::uint64_t> gNameCounter{0};

std::uint32_t ownPid() { return static_cast<std::uint32_t>(platform::currentProcessId()); }

bool alive(std::uint32_t pid)
{
    const auto& probe = workFolderHooks().processAlive;
    return probe ? probe(pid) : platform::processAlive(static_cast<int>(pid));
}

fs::path listPath() { return localAppDataDir() / "workdirs.txt"; }

bool allDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool parsePid(const std::string& s, std::uint32_t& pid)
{
    // The whole text has to be one number that fits 32 bits: "12x", an empty string and 4294967296
    // are all refused.
    auto r = std::from_chars(s.data(), s.data() + s.size(), pid);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool isRealFolder(const fs::path& p)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder does not count as a real
    // folder and the clean-up leaves it alone. A missing path gives false.
    return fs::is_directory(fs::symlink_status(p, ec));
}

void deleteFolder(const fs::path& p)
{
    std::error_code ec;
    // remove takes an empty folder in one step; remove_all follows when that fails, as it does for
    // a folder with contents. Errors are swallowed, so one stubborn folder does not stop the
    // clean-up.
    if (!fs::remove(p, ec)) fs::remove_all(p, ec);
}

// Only folders this program makes may be deleted on the word of a list that any process of the user can
// write: ".zelta_work_<pid>" anywhere, or "<pid>" directly in the work root.
bool isWorkFolderOf(const fs::path& folder, std::uint32_t pid)
{
    const fs::path normal = pathFromUtf8(pathKey(folder));
    const std::string name = utf8Of(normal.filename());
    // The number in the name must match the entry's own pid, so a line pairing 4120 with
    // ".zelta_work_99" is refused.
    if (name == ".zelta_work_" + std::to_string(pid)) return true;
    return name == std::to_string(pid) && pathKey(normal.parent_path()) == pathKey(workRoot());
}

// Holds the process-wide mutex and, across processes, a lock file beside the list.
class ListLock {
public:
    // The mutex is not recursive: a thread that holds a ListLock must not make another or call a
    // function that does. Members are destroyed in reverse order, so the file lock goes before the
    // mutex.
    ListLock() : guard_(listMutex())
    {
        std::error_code ec;
        fs::create_directories(localAppDataDir(), ec);
        const fs::path lockPath = localAppDataDir() / "workdirs.txt.lock";
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::string error;
            bool elsewhere = false;
            // Only a lock held elsewhere is worth waiting for, up to 200 tries 10 ms apart, about
            // two seconds. Any other failure returns at once, and the caller goes on with the
            // mutex alone.
            if (lock_.tryLock(lockPath, error, &elsewhere) || !elsewhere) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(stderr, "[cloud] workdirs.txt stayed locked by another process; going on without the lock\n");
    }

private:
    std::lock_guard<std::mutex> guard_;
    platform::ExclusiveFileLock lock_;
};

std::vector<WorkDirEntry> readListUnlocked()
{
    std::vector<WorkDirEntry> out;
    std::string bytes, error;
    if (!platform::readWholeFile(listPath(), bytes, error)) return out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The last line may lack its newline: find then gives npos, which min turns into the end
        // of the text.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto tab = line.find('\t');
        if (line.empty() || tab == std::string::npos) continue;
        WorkDirEntry e;
        // Lines without a tab or with a bad pid are skipped, so they also vanish from the file at
        // the next rewrite. The path is all that follows the first tab.
        if (!parsePid(line.substr(0, tab), e.pid)) continue;
        e.path = line.substr(tab + 1);
        out.push_back(std::move(e));
    }
    return out;
}

bool writeListUnlocked(const std::vector<WorkDirEntry>& entries)
{
    std::error_code ec;
    fs::create_directories(localAppDataDir(), ec);
    std::string text;
    for (const WorkDirEntry& e : entries) text += std::to_string(e.pid) + "\t" + e.path + "\n";
    std::string error;
    if (!platform::replaceFileAtomically(listPath(), text, error)) {
        std::fprintf(stderr, "[cloud] %s\n", error.c_str());
        return false;
    }
    return true;
}

bool createFolder(const fs::path& p)
{
    const auto& probe = workFolderHooks().canCreate;
    if (probe && !probe(p)) return false;
    std::error_code ec;
    if (isRealFolder(p)) return true;
    fs::create_directories(p, ec);
    // The outcome is judged by what is on disk, not by the error code, so a file or a link of that
    // name counts as failure.
    return isRealFolder(p);
}

}  // namespace

WorkFolderHooks& workFolderHooks()
{
    static WorkFolderHooks hooks;
    return hooks;
}

fs::path localAppDataDir()
{
    const fs::path& forced = workFolderHooks().dataDir;
    return forced.empty() ? platform::userDataDir() : forced;
}

fs::path workRoot() { return localAppDataDir() / "work"; }

std::vector<WorkDirEntry> readWorkDirs()
{
    ListLock lock;
    return readListUnlocked();
}

bool writeWorkDirs(const std::vector<WorkDirEntry>& entries)
{
    ListLock lock;
    return writeListUnlocked(entries);
}

fs::path makeWorkFolder(const fs::path& base)
{
    // Must come before the ListLock below, because the clean-up takes that lock itself.
    cleanWorkDirsOnce();
    const std::uint32_t pid = ownPid();
    fs::path folder;
    if (!base.empty()) {
        const fs::path candidate = base / (".zelta_work_" + std::to_string(pid));  // the dot hides it
        if (createFolder(candidate)) folder = candidate;
    }
    if (folder.empty()) {
        // Reached when no base was given or the hidden folder could not be made there, for example
        // in a read-only place.
        folder = workRoot() / std::to_string(pid);
        createFolder(folder);
    }
    // One lock spans reading, checking and writing, so an entry added by another process in
    // between is not lost. A second cloud from the same base finds its folder already listed and
    // adds no duplicate.
    ListLock lock;
    auto entries = readListUnlocked();
    const std::string key = pathKey(folder);
    for (const WorkDirEntry& e : entries)
        if (e.pid == pid && pathKey(pathFromUtf8(e.path)) == key) return folder;
    entries.push_back({pid, utf8Of(folder)});
    writeListUnlocked(entries);
    return folder;
}

fs::path uniqueWorkName(const fs::path& base, const std::string& name)
{
    const fs::path folder = makeWorkFolder(base);
    return folder / pathFromUtf8(std::to_string(++gNameCounter) + "_" + name);
}

void cleanStaleWorkDirs()
{
    ListLock lock;
    const std::uint32_t pid = ownPid();
    std::vector<WorkDirEntry> kept;
    for (const WorkDirEntry& e : readListUnlocked()) {
        // Entries of this process and of running ones stay; all others leave the list, whether or
        // not their folder gets deleted.
        if (e.pid == pid || alive(e.pid)) {
            kept.push_back(e);
            continue;
        }
        const fs::path folder = pathFromUtf8(e.path);
        if (!isWorkFolderOf(folder, e.pid)) {
            std::fprintf(stderr, "[cloud] workdirs.txt names %s, which is no work folder of process %u; not deleted\n",
                         e.path.c_str(), e.pid);
            continue;
        }
        if (isRealFolder(folder)) deleteFolder(folder);
    }
    writeListUnlocked(kept);

    std::error_code ec;
    const fs::path root = workRoot();
    if (!isRealFolder(root)) return;
    // This second sweep catches numbered folders missing from the list, such as one whose process
    // ended between creating and listing it. Paths are collected first, so that nothing is deleted
    // while the directory is being iterated.
    std::vector<fs::path> stale;
    for (const auto& item : fs::directory_iterator(root, ec)) {
        const std::string name = utf8Of(item.path().filename());
        std::uint32_t owner = 0;
        if (!allDigits(name) || !parsePid(name, owner) || owner == 0 || owner == pid) continue;
        if (!isRealFolder(item.path()) || alive(owner)) continue;
        stale.push_back(item.path());
    }
    for (const fs::path& p : stale) deleteFolder(p);
}

void cleanWorkDirsOnce()
{
    static std::once_flag once;
    // If the clean-up throws, call_once leaves the flag unset and the next caller tries again.
    std::call_once(once, [] { cleanStaleWorkDirs(); });
}

void startWorkDirCleanup()
{
    try {
        startThread([] {
            try {
                // An exception leaving the thread's function would end the whole program, so it is
                // caught and logged here.
                cleanWorkDirsOnce();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[cloud] work folder clean-up stopped: %s\n", e.what());
            }
        }).detach();
    } catch (const std::exception& e) {
        // Start-up goes on: the clean-up runs when the first work folder is asked for.
        std::fprintf(stderr, "[cloud] work folder clean-up could not start: %s\n", e.what());
    }
}

void removeWorkFolderIfEmpty(const fs::path& pathInside)
{
    // The parent's name is not checked, so `pathInside` has to lie directly in the work folder; it
    // need not exist itself.
    const fs::path folder = pathInside.parent_path();
    std::error_code ec;
    if (!isRealFolder(folder) || !fs::is_empty(folder, ec) || ec) return;
    // remove refuses a folder that is not empty, so a file created since the check above keeps
    // both the folder and its list entry.
    if (!fs::remove(folder, ec) || ec) return;
    ListLock lock;
    auto entries = readListUnlocked();
    const std::string key = pathKey(folder);
    std::erase_if(entries, [&](const WorkDirEntry& e) { return pathKey(pathFromUtf8(e.path)) == key; });
    writeListUnlocked(entries);
}

}  // namespace zelt
