#pragma once
// A build of the view's face triangles made on a thread of its own, for a change of so many faces that its build
// would hold the frame: the inputs are copied when it starts, the view keeps drawing the triangles it has, and the
// cache made takes their place once the worker has finished. What it makes is what updateFaceTriangles makes from
// those inputs on the calling thread.
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

#include "render/build_thread.h"
#include "render/face_geometry.h"

namespace zelt {

class FaceBuildWorker {
public:
    FaceBuildWorker() = default;
    FaceBuildWorker(const FaceBuildWorker&) = delete;
    FaceBuildWorker& operator=(const FaceBuildWorker&) = delete;

    // The faces (shared and temporary) of a build from which it goes to the worker: fewer take a few tens of
    // milliseconds in the frame.
    std::size_t facesOnAWorker = 100000;
    // Called on the worker before it builds (tests hold it here).
    std::function<void()> beforeBuild;

    // Whether `cache` is stale for `in` within `budget` vertices and the build has faces enough for the worker.
    bool worthAWorker(const FaceGeometryInputs& in, const FaceCache& cache, std::size_t budget) const;
    // Starts a build of `in` within `budget`, its shared faces `in.faces` read from `faces` on the worker (the
    // view's own lists are copied now). False when no thread could be had: the caller builds on its own thread.
    bool start(const FaceGeometryInputs& in, std::size_t budget, SharedSource<Face> faces);
    bool busy() const { return thread_.busy(); }
    bool finished() const { return thread_.finished(); }
    // Once finished: the cache made, swapped into `cache`, unless the faces changed while the worker read them
    // (false: the cache is left as it was, to be built again).
    bool take(FaceCache& cache);
    // Waits for a build under way and lets it go (the view shutting down).
    void wait() { thread_.join(); }
    // The bytes the worker holds of its inputs' faces and their outlines between builds.
    std::size_t faceBytesHeld() const;

private:
    // The inputs' lists, owned; `in_` points into them. The shared faces are copied on the worker, and the
    // copies let go there once the triangles are made.
    SharedSource<Face> source_;
    std::vector<Face> faces_, temporary_;
    bool whole_ = false;  // the faces were read as they were all along
    std::vector<LayerInfo> layers_;
    std::vector<ClipSlab> slabs_;
    std::unordered_set<std::uint32_t> hidden_;
    FaceGeometryInputs in_;
    std::size_t budget_ = 0;
    FaceCache cache_;
    BuildThread thread_;  // last: it is joined before the inputs and the cache go
};

}  // namespace zelt
