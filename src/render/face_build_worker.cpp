/*
 * Builds face triangles on a second thread from inputs it owns. start copies the view's lists, the
 * thread copies the shared faces and fills a private cache, and take joins the thread before
 * handing that cache over. A build whose shared faces changed during the copy is thrown away.
 */
#include "render/face_build_worker.h"

#include "render/list_or_empty.h"

namespace zelt {

bool FaceBuildWorker::worthAWorker(const FaceGeometryInputs& in, const FaceCache& cache, std::size_t budget) const
{
    const std::size_t faceCount = listOrEmpty(in.faces).size() + listOrEmpty(in.temporaryFaces).size();
    return faceCount >= facesOnAWorker && budget > 0 && !faceTrianglesFresh(in, cache, budget);
}

bool FaceBuildWorker::start(const FaceGeometryInputs& in, std::size_t budget, SharedSource<Face> faces)
{
    if (thread_.busy()) return false;
    source_ = std::move(faces);
    temporary_ = listOrEmpty(in.temporaryFaces);
    layers_ = listOrEmpty(in.layers);
    slabs_ = listOrEmpty(in.slabs);
    hidden_ = in.visibility.hidden ? *in.visibility.hidden : std::unordered_set<std::uint32_t>{};
    in_ = in;
    // The copied inputs still point at the caller's lists, which may change while the thread runs,
    // so each pointer is turned to the member holding the copy.
    in_.faces = &faces_;
    in_.temporaryFaces = &temporary_;
    in_.layers = &layers_;
    in_.slabs = &slabs_;
    in_.visibility.hidden = &hidden_;
    budget_ = budget;
    // After a take this holds the view's former cache; marking it invalid forces a full rebuild.
    cache_.valid = false;
    return thread_.start([this] {
        if (beforeBuild) beforeBuild();
        whole_ = copyInRuns(source_, faces_);
        if (whole_) updateFaceTriangles(in_, cache_, budget_);
        // The copy goes once read, here off the frame: kept for the next build it held every shared face twice
        // (a 3 M-face result's some 700 MB, for as long as the view lived).
        std::vector<Face>().swap(faces_);
        std::vector<Face>().swap(temporary_);
    });
}

bool FaceBuildWorker::take(FaceCache& cache)
{
    // Joined first, so the thread no longer writes whole_ or cache_ when they are read.
    thread_.join();
    source_ = {};
    if (whole_) std::swap(cache, cache_);
    return whole_;
}

std::size_t FaceBuildWorker::faceBytesHeld() const
{
    std::size_t bytes = (faces_.capacity() + temporary_.capacity()) * sizeof(Face);
    for (const std::vector<Face>* list : {&faces_, &temporary_})
        for (const Face& f : *list)
            bytes += f.vertices.capacity() * sizeof(glm::dvec3) + f.cornerPointIds.heapBytes();
    return bytes;
}

}  // namespace zelt
