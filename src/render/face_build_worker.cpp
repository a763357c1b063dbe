#include "render/face_build_worker.h"

#include "render/list_or_empty.h"

#include <cstring>

namespace zelt {

namespace {

// What the triangles and their key read of the faces, packed: their outlines in one pool and the rest a record
// each, so that the frame copies no face's own lists; the faces are made again from it on the worker.
void packFaces(const std::vector<Face>* from, FaceBuildWorker::PackedFaces& to)
{
    const std::vector<Face>& source = listOrEmpty(from);
    to.corners.clear();
    to.shells.resize(source.size());
    std::size_t corners = 0;
    for (const Face& f : source) corners += f.vertices.size();
    to.corners.reserve(corners);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const Face& f = source[i];
        FaceBuildWorker::PackedFaces::Shell& shell = to.shells[i];
        shell.cornersEnd = to.corners.size() + f.vertices.size();
        to.corners.insert(to.corners.end(), f.vertices.begin(), f.vertices.end());
        std::memcpy(shell.layer, f.layer, sizeof shell.layer);
        shell.colour = f.colour;
        shell.objectId = f.objectId;
        shell.fill = f.fill;
        shell.colourByLayer = f.colourByLayer;
    }
}

void unpackFaces(const FaceBuildWorker::PackedFaces& from, std::vector<Face>& to)
{
    to.resize(from.shells.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < from.shells.size(); ++i) {
        const FaceBuildWorker::PackedFaces::Shell& shell = from.shells[i];
        Face& f = to[i];
        f.vertices.assign(from.corners.begin() + std::ptrdiff_t(at), from.corners.begin() + std::ptrdiff_t(shell.cornersEnd));
        at = shell.cornersEnd;
        std::memcpy(f.layer, shell.layer, sizeof f.layer);
        f.colour = shell.colour;
        f.objectId = shell.objectId;
        f.fill = shell.fill;
        f.colourByLayer = shell.colourByLayer;
    }
}

}  // namespace

bool FaceBuildWorker::worthAWorker(const FaceGeometryInputs& in, const FaceCache& cache, std::size_t budget) const
{
    const std::size_t faceCount = listOrEmpty(in.faces).size() + listOrEmpty(in.temporaryFaces).size();
    return faceCount >= facesOnAWorker && budget > 0 && !faceTrianglesFresh(in, cache, budget);
}

bool FaceBuildWorker::start(const FaceGeometryInputs& in, std::size_t budget)
{
    if (thread_.busy()) return false;
    packFaces(in.faces, packed_);
    packFaces(in.temporaryFaces, packedTemporary_);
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
    return thread_.start([this] {
        if (beforeBuild) beforeBuild();
        unpackFaces(packed_, faces_);
        unpackFaces(packedTemporary_, temporary_);
        updateFaceTriangles(in_, cache_, budget_);
    });
}

void FaceBuildWorker::take(FaceCache& cache)
{
    thread_.join();
    std::swap(cache, cache_);
}

}  // namespace zelt
