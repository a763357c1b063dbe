#pragma once
// A build of the drawing's line cache made on a thread of its own, for a drawing change whose build would hold
// the frame: the inputs are copied when it starts, the view keeps drawing the cache it has, and the cache made
// takes its place once the worker has finished. What it makes is what buildDrawingLines makes from those inputs
// on the calling thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "render/build_thread.h"
#include "render/line_geometry.h"

namespace zelt {

class LineBuildWorker {
public:
    LineBuildWorker() = default;
    LineBuildWorker(const LineBuildWorker&) = delete;
    LineBuildWorker& operator=(const LineBuildWorker&) = delete;

    // The lines a build has to draw from which it goes to the worker: fewer take a few tens of milliseconds.
    std::size_t linesOnAWorker = 200000;
    // Called on the worker before it builds (tests hold it here).
    std::function<void()> beforeBuild;

    // Whether the build these inputs ask of `cache` is large enough for the worker: the lines a replaced run
    // brings, or every line when it is a whole build (a drawing change that is no single run, a new selection,
    // a camera the lines' order or colours follow).
    bool worthAWorker(const DrawingLineInputs& in, const LineCache& cache) const;
    // Starts a build for `in` over a copy of `cache` (a run's redraw merges into it), the lines `in.lines` read
    // from `lines` on the worker. False when no thread could be had: the caller builds on its own thread.
    // The worker reads `cache` until it has copied what it needs of it: the caller only reads it meanwhile,
    // or first calls letGoOfCache.
    bool start(const DrawingLineInputs& in, const LineCache& cache, SharedSource<LineRecord> lines);
    // Waits until the build under way no longer reads the cache it was started with.
    void letGoOfCache() const;
    bool busy() const { return thread_.busy(); }
    bool finished() const { return thread_.finished(); }
    // The line generation the build under way (or finished) draws.
    std::uint64_t lineGeneration() const { return in_.lineGeneration; }
    // Once finished: the cache made, swapped into `cache`, and the view it was ordered for, unless the lines
    // changed while the worker read them (false: the cache is left as it was, to be built again).
    bool take(LineCache& cache, glm::mat4& orderedFor);
    // Waits for a build under way and lets it go (the view shutting down).
    void wait() { thread_.join(); }

private:
    // The inputs' lists, owned; `in_` points into them.
    std::vector<LineRecord> lines_;
    std::uint64_t linesGeneration_ = 0;
    bool linesCopied_ = false;
    SharedSource<LineRecord> source_;
    bool whole_ = false;  // the lines were read as they were all along
    std::vector<std::int32_t> selected_;
    std::vector<LayerInfo> layers_;
    std::vector<ClipSlab> slabs_;
    LineRun run_;
    DrawingLineInputs in_;
    LineCache cache_;
    const LineCache* copyFrom_ = nullptr;  // the cache a run's redraw merges into, until the worker copied it
    std::atomic<bool> cacheCopied_{true};
    BuildThread thread_;  // last: it is joined before the inputs and the cache go
};

}  // namespace zelt
