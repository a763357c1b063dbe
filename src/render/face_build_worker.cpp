#include "render/face_build_worker.h"

#include "core/parallel.h"
#include "core/thread_start.h"
#include "render/list_or_empty.h"

#include <system_error>

namespace zelt {

FaceBuildWorker::~FaceBuildWorker()
{
    if (thread_.joinable()) thread_.join();
}

namespace {

// Copies `from` into `to` element by element on the pool, so that faces already there keep their outlines' room.
void copyFaces(const std::vector<Face>* from, std::vector<Face>& to)
{
    const std::vector<Face>& source = listOrEmpty(from);
    to.resize(source.size());
    const std::uint64_t runs = 4 * parallelWorkerCount(std::uint64_t(source.size()) * 16);
    parallelForFromCaller(source.size(), runs, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i) to[i] = source[i];
    });
}

}  // namespace

bool FaceBuildWorker::worthAWorker(const FaceGeometryInputs& in, const FaceCache& cache, std::size_t budget) const
{
    const std::size_t faceCount = listOrEmpty(in.faces).size() + listOrEmpty(in.temporaryFaces).size();
    return faceCount >= facesOnAWorker && budget > 0 && !faceTrianglesFresh(in, cache, budget);
}

bool FaceBuildWorker::start(const FaceGeometryInputs& in, std::size_t budget)
{
    if (thread_.joinable()) return false;
    copyFaces(in.faces, faces_);
    copyFaces(in.temporaryFaces, temporary_);
    layers_ = listOrEmpty(in.layers);
    slabs_ = listOrEmpty(in.slabs);
    hidden_ = in.visibility.hidden ? *in.visibility.hidden : std::unordered_set<std::uint32_t>{};
    in_ = in;
    in_.faces = &faces_;
    in_.temporaryFaces = &temporary_;
    in_.layers = &layers_;
    in_.slabs = &slabs_;
    in_.visibility.hidden = &hidden_;
    budget_ = budget;
    cache_.valid = false;
    done_.store(false);
    try {
        thread_ = startThread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void FaceBuildWorker::run()
{
    if (beforeBuild) beforeBuild();
    updateFaceTriangles(in_, cache_, budget_);
    done_.store(true);
}

void FaceBuildWorker::take(FaceCache& cache)
{
    if (thread_.joinable()) thread_.join();
    std::swap(cache, cache_);
    done_.store(false);
}

}  // namespace zelt
