/*
 * Builds an octree on a worker thread and swaps it in by renaming folders. startOctreeRebuild
 * marks the shared state and launches runOctreeRebuild, which builds beside the old folder, moves
 * the old one aside, gives the new one its name and ends with finish. Other threads can poll the
 * atomics, while the status and the result path are strings, so they sit behind the mutex and are
 * handed out as copies.
 */
#include "project/octree_rebuild.h"

#include <system_error>

#include "cloud/octree/octree_builder.h"
#include "core/thread_start.h"
#include "platform/file.h"
#include "platform/notes.h"
#include "platform/utf8_path.h"

namespace zelt {

namespace fs = std::filesystem;

std::string OctreeRebuildState::statusText() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

void OctreeRebuildState::setStatus(const std::string& text)
{
    std::lock_guard lock(mutex_);
    status_ = text;
}

std::string OctreeRebuildState::resultLasPath() const
{
    std::lock_guard lock(mutex_);
    return resultLas_;
}

void OctreeRebuildState::begin()
{
    {
        std::lock_guard lock(mutex_);
        resultLas_.clear();
        status_ = "Rebuilding octree...";
    }
    // running is raised last, when the previous result and its path are already gone, so whoever
    // sees it at 1 does not take the last job's outcome for this one's.
    result.store(0);
    progress.store(0.0f);
    replaced.store(0);
    running.store(1);
}

void OctreeRebuildState::finish(bool ok, const std::string& lasPath, const std::string& text)
{
    {
        std::lock_guard lock(mutex_);
        status_ = text;
        resultLas_ = lasPath;
    }
    // Strings first, then result, then running: with the release stores, a thread that loads the 0
    // in running with acquire order also sees the result and the texts written before it.
    result.store(ok ? 1 : 2, std::memory_order_release);
    running.store(0, std::memory_order_release);
}

fs::path rebuildWorkFolder(const fs::path& octreeFolder)
{
    fs::path p = octreeFolder;
    // A path such as "data/a.octree/" has an empty filename; stepping up gives "data/a.octree", so
    // the work folder becomes "data/a.octree.rebuild~" beside it and not a folder inside it.
    if (!p.has_filename()) p = p.parent_path();
    return p.parent_path() / (p.filename().string() + ".rebuild~");
}

bool startOctreeRebuild(OctreeRebuildState& state, const std::string& lasPath, const std::string& octreeFolder)
{
    if (lasPath.empty() || octreeFolder.empty() || state.running.load()) return false;
    if (state.thread.joinable()) state.thread.join();  // the last worker has ended: only its exit is left
    state.begin();
    note("octree rebuild: %s -> %s", lasPath.c_str(), octreeFolder.c_str());
    try {
        refuseThreadStartIfArmed();
        // The worker outlives this call, so it gets its own copies of the paths. The state is held
        // by reference and must stay alive until the worker has ended.
        state.thread = std::jthread([&state, lasPath, octreeFolder] { runOctreeRebuild(state, lasPath, octreeFolder); });
    } catch (const std::exception& e) {
        // Ends as a rebuild that failed: the old octree is untouched and the landing says why.
        note("octree rebuild FAILED: %s", e.what());
        state.finish(false, lasPath, std::string("Octree rebuild failed: the rebuild could not start (") + e.what() + ").");
    }
    return true;
}

void runOctreeRebuild(OctreeRebuildState& state, const std::string& lasPath, const std::string& octreeFolder)
{
    const fs::path folder = pathFromUtf8(octreeFolder);
    const fs::path work = rebuildWorkFolder(folder);
    const fs::path old = work.parent_path() / (folder.filename().string() + ".old~");
    std::error_code ec;
    // Leftovers of a run that was cut short would otherwise mix with the new build.
    fs::remove_all(work, ec);
    OctreeBuildOptions options;
    options.gridResolution = 128;
    options.maxLevel = 20;
    options.maxPointsPerNode = 10000;
    options.batchPoints = 65536;
    options.memoryBudget = 0;
    OctreeBuildStats stats;
    std::string error;
    bool ok = false;
    try {
        ok = buildOctree(lasPath, utf8Of(work), &options, &stats, &error, [&state](float f, std::string_view text) {
            state.progress.store(f);
            if (!text.empty()) state.setStatus(std::string(text));
        });
        // The hook runs while the new folder still has its work name, so what it adds moves in
        // with the swap. An exception from it ends in the catch below, with the old octree still
        // in place.
        if (ok && state.beforeSwap) state.beforeSwap(pathFromUtf8(lasPath), work);
        // The old folder steps aside before the new one takes its name, and goes only after that succeeded.
        if (ok) {
            fs::remove_all(old, ec);
            const bool hadOld = fs::exists(folder, ec);
            std::string why;
            if (hadOld && !platform::renameFile(folder, old, why)) {
                ok = false;
                error = "the old octree " + utf8Of(folder) + " could not be moved aside: " + why;
            } else if (!platform::renameFile(work, folder, why)) {
                ok = false;
                error = "the new octree could not take the place of " + utf8Of(folder) + ": " + why;
                std::string ignored;
                // Puts the old octree back under its name. The reason of this second rename is
                // dropped, so the reported error stays the one that stopped the swap.
                if (hadOld) platform::renameFile(old, folder, ignored);
            } else {
                state.replaced.store(1);
                fs::remove_all(old, ec);
            }
        }
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    // After a successful swap the work folder has already taken the octree's name, so there is
    // something to clear just after a failure.
    if (!ok) fs::remove_all(work, ec);
    note("octree rebuild %s: %s", ok ? "done" : "FAILED", ok ? lasPath.c_str() : error.c_str());
    state.finish(ok, lasPath,
                 ok ? "Octree rebuilt (" + std::to_string(stats.pointCount) + " points)."
                    : "Octree rebuild failed: " + error);
}

}  // namespace zelt
