/*
 * Answers existence, size and read requests for a cloud's files, trying the in-memory override
 * first, then the pack entry, then the folder on disk. Folder, pack and entry are const, so the
 * mutex guards only the override map. Each call takes its own snapshot of the override: one
 * installed between a size call and a read changes which bytes the read sees. Handles and caches
 * live in the caller's OctreeReader, which keeps readRange usable from several threads with a
 * reader each.
 */
#include "cloud/octree/octree_source.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "cloud/octree/octree_reader.h"
#include "cloud/pack/pack_reader.h"

namespace zelt {

namespace {

// Indexed by kind, so the order must follow the octree_file constants; a new kind needs its name
// here and a higher count.
constexpr std::string_view kFileNames[octree_file::count] = {
    "metadata.json", "hierarchy.bin", "points.bin", "class.bin", "normals.bin", "grid.bin",
    "grid.txt",      "names.txt",     "crops.txt",  "station.txt", "time.txt", "edits.bin"};

bool validKind(OctreeFileKind kind) { return kind < octree_file::count; }

bool rangeFits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    // Written without offset + length, which could wrap round. With size 10, offset 8 and length
    // 3, the test is 8 <= 7 and fails; offset 10 with length 0 passes.
    return length <= size && offset <= size - length;
}

}  // namespace

std::string_view octreeFileName(OctreeFileKind kind) { return validKind(kind) ? kFileNames[kind] : std::string_view{}; }

OctreeSource::OctreeSource(Private, std::string folderPath, std::shared_ptr<pack::PackFile> packFile,
                           pack::CloudEntry cloud)
    : folder(std::move(folderPath)), pack(std::move(packFile)), entry(std::move(cloud))
{
}

std::shared_ptr<OctreeSource> OctreeSource::make()
{
    // make_shared cannot call a private constructor, so the constructor is public and takes the
    // Private tag instead.
    return std::make_shared<OctreeSource>(Private{}, std::string{}, nullptr, pack::CloudEntry{});
}

std::shared_ptr<OctreeSource> OctreeSource::forFolder(std::string folderPath)
{
    return std::make_shared<OctreeSource>(Private{}, std::move(folderPath), nullptr, pack::CloudEntry{});
}

std::shared_ptr<OctreeSource> OctreeSource::forPack(std::shared_ptr<pack::PackFile> packFile,
                                                    const pack::CloudEntry& cloud)
{
    return std::make_shared<OctreeSource>(Private{}, std::string{}, std::move(packFile), cloud);
}

const pack::BlobRef* OctreeSource::packRef(OctreeFileKind kind) const
{
    std::string_view name = octreeFileName(kind);
    // Stops an unknown kind before the entry is searched.
    if (name.empty()) return nullptr;
    return entry.findFile(name);
}

bool OctreeSource::exists(OctreeFileKind kind) const
{
    // Tests the pointer, not the content: an empty override still counts as an existing file of
    // size 0.
    if (override(kind)) return true;
    if (pack) return packRef(kind) != nullptr;
    const std::string path = filePath(kind);
    if (path.empty()) return false;
    std::error_code ec;
    // symlink_status: a link (or a junction) is not a file of the cloud, whatever it points at.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

std::uint64_t OctreeSource::size(OctreeFileKind kind) const
{
    if (Bytes b = override(kind)) return b->size();
    if (pack) {
        const pack::BlobRef* ref = packRef(kind);
        return ref ? ref->contentSize() : 0;
    }
    const std::string path = filePath(kind);
    if (path.empty()) return 0;
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    // Missing and empty files both give 0; exists tells them apart.
    return ec ? 0 : static_cast<std::uint64_t>(n);
}

bool OctreeSource::readAll(OctreeFileKind kind, std::string& out) const
{
    if (Bytes b = override(kind)) {
        out = *b;
        return true;
    }
    if (pack) {
        const pack::BlobRef* ref = packRef(kind);
        return ref && pack->readBlob(*ref, out);
    }
    const std::string path = filePath(kind);
    if (path.empty()) return false;
    pack::FileHandle slot;
    if (!pack::reopenForRead(slot, path)) return false;
    // The size comes from the open handle, so it belongs to the same file the next call reads. A
    // failed read clears the output, while a failed open leaves it as it was.
    out.resize(pack::fileSize(slot));
    if (!pack::readAt(slot, 0, out.data(), out.size())) {
        out.clear();
        return false;
    }
    return true;
}

bool OctreeSource::readRange(OctreeReader& reader, OctreeFileKind kind, std::uint64_t offset, void* dst,
                             std::uint64_t length) const
{
    // The shared pointer keeps the bytes alive during the copy, even if another thread replaces
    // the override meanwhile. Checking it before the slot lets a new override win over a file
    // already open.
    if (Bytes b = override(kind)) {
        if (!rangeFits(offset, length, b->size())) return false;
        if (length) std::memcpy(dst, b->data() + offset, length);
        return true;
    }
    // Must come before any use of the reader, whose arrays are indexed by kind without a check.
    if (!validKind(kind)) return false;
    if (pack) {
        const pack::BlobRef* ref = packRef(kind);
        // All kinds share the pack's one handle in slot 0, but each has its own cache, so reading
        // points does not disturb the chunks kept for normals.
        return ref && pack->readStored(*ref, reader.handle(0), &reader.cache(kind), offset, dst, length);
    }
    pack::FileHandle& slot = reader.handle(kind);
    // Opened on the first read of this kind and left open; a failed open is tried again on the
    // next call.
    if (!slot) {
        const std::string path = filePath(kind);
        if (path.empty() || !pack::reopenForRead(slot, path)) return false;
    }
    return pack::readAt(slot, offset, dst, length);
}

OctreeSource::Bytes OctreeSource::override(OctreeFileKind kind) const
{
    std::lock_guard lock(mutex_);
    auto it = overrides_.find(kind);
    // Only the lookup is under the lock; callers use the returned bytes after it is released.
    return it == overrides_.end() ? nullptr : it->second;
}

void OctreeSource::setOverride(OctreeFileKind kind, Bytes bytes)
{
    std::lock_guard lock(mutex_);
    if (bytes)
        overrides_[kind] = std::move(bytes);
    else
        overrides_.erase(kind);
}

std::string OctreeSource::filePath(OctreeFileKind kind) const
{
    if (pack || folder.empty() || kind == octree_file::station || kind == octree_file::time) return {};
    // An unknown kind joins an empty name: the folder itself, which is never a regular file.
    return (std::filesystem::path(folder) / std::string(octreeFileName(kind))).string();
}

std::string OctreeSource::describe() const
{
    if (pack) return pack->path + "|" + entry.name;
    return folder;
}

}  // namespace zelt
