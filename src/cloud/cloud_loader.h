#pragma once
// The cloud load job: one path becomes one loaded cloud on a background thread. Foreign formats are converted
// to LAS, a missing octree folder is built, the memory budget is applied and the octree is loaded. The UI
// thread polls `running`, `done`, `progress` and the status text, and takes `result` when it is set.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cloud/formats/ascii_layout.h"
#include "cloud/load_budget.h"
#include "cloud/loaded_octree.h"

namespace zelt {

class OctreeSource;

struct LoadRequest {
    std::string path;
    int level = 20;
    std::uint64_t cap = 5000000000ull;
    int guardMode = 1;
    std::uint64_t residentPoints = 0;
    std::shared_ptr<OctreeSource> source;  // set for a cloud read from the project pack
    LoadRegion region;
    std::uint64_t workingSet = 0;
};

class Loader {
public:
    ~Loader();

    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    std::atomic<float> progress{0.0f};
    std::mutex statusMutex;
    std::string statusText;
    std::string path;
    std::shared_ptr<LoadedOctree> result;
    // One zeroed selection byte per point of `result`, made on the job thread with it, so that the landing frame
    // does not clear a byte per point.
    std::vector<std::uint8_t> selectionMask;
    LoadReuse reuse;
    // Set with `result` when the source ended before the count its header promises (a cut LAS, LAZ or PLY):
    // the points read and promised (sourceEndedText says it); both 0 otherwise.
    std::uint64_t sourcePointsRead = 0, sourcePointsPromised = 0;
    ascii::DecoderSettings asciiSettings;
    std::string asciiSettingsPath;

    // Probes of free RAM and of the largest device-local graphics heap (0: unknown). Tests replace them.
    std::function<std::uint64_t()> freeRamBytes;
    std::function<std::uint64_t()> vramHeapBytes;

    // Called on the job thread as every job ends, once `done` is set: the UI thread that sleeps between frames
    // wakes at once to land the cloud. An empty function (the App's shutdown) stops the calls; it returns once a
    // call under way has ended.
    void setWake(std::function<void()> wake);

    // Ignored while a job runs. The previous job's thread is joined first.
    void start(LoadRequest request);
    void setText(const std::string& text);
    std::string text();
    // The body of the job (runs on the job thread; tests call it directly).
    void run(LoadRequest request, LoadReuse reuse);

private:
    std::mutex wakeMutex_;
    std::function<void()> wake_;
};

// "NAME ended after 14,000 of 56,000 points": a source that holds fewer points than its header promises.
std::string sourceEndedText(const std::string& name, std::uint64_t read, std::uint64_t promised);

// A build or conversion phase as the load shows it: "Reading PLY vertices..."; a phase that already ends in
// "..." ("Converting points...") is shown as it stands.
std::string loadPhaseText(std::string_view phase);

// The whole cloud's point count from an octree folder's "hierarchy.bin" (0 when it cannot be read).
std::uint64_t octreeFolderPointCount(const std::string& folder);

}  // namespace zelt
