#pragma once
// The headset's drawing lines built on a thread of their own, for a drawing whose rebuild would hold a headset
// frame: the inputs are copied when it starts, the session keeps drawing the lines it has, and the lines made
// take their place once the worker has finished. What it makes is what buildLineGeometry makes from those
// inputs on the calling thread.
#include "render/build_thread.h"
#include "vr/line_inputs.h"
#include "vr/vr_vertex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zelt {

class VrLineBuildWorker {
public:
    VrLineBuildWorker() = default;
    ~VrLineBuildWorker() = default;  // the thread waits for a build under way
    VrLineBuildWorker(const VrLineBuildWorker&) = delete;
    VrLineBuildWorker& operator=(const VrLineBuildWorker&) = delete;

    // The line records from which a rebuild goes to the worker.
    std::size_t linesOnAWorker = 200000;
    // Called on the worker before it builds (tests hold it here).
    std::function<void()> beforeBuild;

    bool worthAWorker(std::size_t records) const { return records >= linesOnAWorker; }
    // Starts a build for `in`. Its records (the drawing's own list, which outlives the worker) are copied on the
    // worker under `recordsMutex`, unless the copy of the last build has the same `recordsGeneration`; the
    // other lists are copied here. False when no thread could be had: the caller builds on its own thread.
    bool start(const VrLineInputs& in, std::mutex& recordsMutex, std::uint64_t recordsGeneration);
    bool busy() const { return thread_.busy(); }
    bool finished() const { return thread_.finished(); }
    // Once finished: the tubes and thin lines made, swapped into the caller's.
    void take(std::vector<VrVertex>& tubes, std::vector<VrVertex>& thin);

private:
    void run();
    // The drawing's records the worker copies, and the inputs' lists, owned; `in_` points into them.
    const std::vector<LineRecord>* source_ = nullptr;
    std::mutex* sourceMutex_ = nullptr;
    std::uint64_t sourceGeneration_ = 0;
    std::vector<LineRecord> records_;
    std::uint64_t recordsGeneration_ = 0;
    bool recordsCopied_ = false;
    std::vector<std::int32_t> selection_;
    std::vector<LayerInfo> layers_;
    std::vector<ClipSlab> slabs_;
    VrLineInputs in_;
    std::vector<VrVertex> tubes_, thin_;
    BuildThread thread_;  // last: joined before the lists it fills go
};

}  // namespace zelt
