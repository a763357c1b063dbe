#pragma once
// The per-thread reading state that goes with an OctreeSource: one file handle slot and one chunk cache per
// file kind, so that consecutive range reads neither reopen a file nor decode a chunk twice. One thread at a
// time; the source must outlive the reader.
#include <array>

#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"

namespace zelt {

class OctreeReader {
public:
    explicit OctreeReader(const OctreeSource* source) : source_(source) {}
    explicit OctreeReader(const std::shared_ptr<OctreeSource>& source) : source_(source.get()) {}
    OctreeReader(const OctreeReader&) = delete;
    OctreeReader& operator=(const OctreeReader&) = delete;

    const OctreeSource* source() const { return source_; }

    // Reads through the source; see OctreeSource::readRange.
    bool read(OctreeFileKind kind, std::uint64_t offset, void* dst, std::uint64_t length)
    {
        return source_ && source_->readRange(*this, kind, offset, dst, length);
    }

    // Folder sources keep kind k's file in slot k; pack sources keep the pack in slot 0 for every kind.
    pack::FileHandle& handle(OctreeFileKind kind) { return handles_[kind]; }
    pack::ReadCache& cache(OctreeFileKind kind) { return caches_[kind]; }
    // How many slots hold an open file.
    int openHandles() const;

private:
    const OctreeSource* source_;
    std::array<pack::FileHandle, octree_file::count> handles_;
    std::array<pack::ReadCache, octree_file::count> caches_;
};

}  // namespace zelt
