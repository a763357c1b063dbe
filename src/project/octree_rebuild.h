#pragma once
// The octree rebuild job: after a cloud was saved as LAS, its octree folder is built again from that LAS on a
// worker thread. The build goes into a folder beside the old one and replaces it only when it succeeded, so a
// failed build leaves the old octree whole, and a reader never sees a folder half rebuilt. One job at a time.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zelt {

struct OctreeRebuildState {
    std::atomic<std::uint8_t> running{0};
    std::atomic<int> result{0};  // 0 nothing to show, 1 rebuilt, 2 failed; the UI resets it once shown
    std::atomic<float> progress{0.0f};
    // The folder now holds the new build (set by the worker at the swap, cleared by the start): a cloud loaded
    // before it would read the new files through its old hierarchy.
    std::atomic<std::uint8_t> replaced{0};
    std::jthread thread;

    std::string statusText() const;
    void setStatus(const std::string& text);
    // The LAS that `result` belongs to: set with the result, cleared when a rebuild starts, so a result is
    // never taken for another rebuild's.
    std::string resultLasPath() const;
    // Called on the worker with the LAS and the new folder before it replaces the old one (the names sidecar).
    std::function<void(const std::filesystem::path& las, const std::filesystem::path& folder)> beforeSwap;

    // The start's marks: running, no result and no result path, progress 0, the first status.
    void begin();
    // Set by the worker; read under the mutex.
    void finish(bool ok, const std::string& lasPath, const std::string& text);

private:
    mutable std::mutex mutex_;
    std::string status_;
    std::string resultLas_;
};

// The folder a rebuild builds into, beside the octree folder.
std::filesystem::path rebuildWorkFolder(const std::filesystem::path& octreeFolder);

// Starts the worker; false (nothing changes) when either path is empty or a rebuild runs. A worker the system
// refuses ends the job at once as a failed rebuild with its reason.
bool startOctreeRebuild(OctreeRebuildState& state, const std::string& lasPath, const std::string& octreeFolder);
// The worker's body, on the calling thread: build, replace, then the result and its text.
void runOctreeRebuild(OctreeRebuildState& state, const std::string& lasPath, const std::string& octreeFolder);

}  // namespace zelt
