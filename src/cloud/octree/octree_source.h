#pragma once
// A cloud's files by kind, from an octree folder or from a cloud entry of a project pack, with in-memory
// replacement files (overrides) that every reader sees at once. Shared between threads behind shared_ptr.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "cloud/pack/pack_format.h"

namespace zelt {

namespace pack {
class PackFile;
}
class OctreeReader;

using OctreeFileKind = std::uint8_t;

// The file kinds of a cloud; octreeFileName gives their names.
namespace octree_file {
inline constexpr OctreeFileKind metadata = 0;   // "metadata.json"
inline constexpr OctreeFileKind hierarchy = 1;  // "hierarchy.bin"
inline constexpr OctreeFileKind points = 2;     // "points.bin"
inline constexpr OctreeFileKind classes = 3;    // "class.bin"
inline constexpr OctreeFileKind normals = 4;    // "normals.bin"
inline constexpr OctreeFileKind grid = 5;       // "grid.bin"
inline constexpr OctreeFileKind gridText = 6;   // "grid.txt"
inline constexpr OctreeFileKind names = 7;      // "names.txt"
inline constexpr OctreeFileKind crops = 8;      // "crops.txt"
inline constexpr OctreeFileKind station = 9;    // "station.txt", only in packs
inline constexpr OctreeFileKind time = 10;      // "time.txt", only in packs
inline constexpr OctreeFileKind edits = 11;     // "edits.bin"
inline constexpr int count = 12;
}  // namespace octree_file

// The file name of a kind; empty for an unknown kind.
std::string_view octreeFileName(OctreeFileKind kind);

class OctreeSource {
    struct Private {};

public:
    using Bytes = std::shared_ptr<const std::string>;

    // An empty source: no folder, no pack, an empty entry, no overrides.
    static std::shared_ptr<OctreeSource> make();
    static std::shared_ptr<OctreeSource> forFolder(std::string folderPath);
    static std::shared_ptr<OctreeSource> forPack(std::shared_ptr<pack::PackFile> pack, const pack::CloudEntry& entry);

    OctreeSource(Private, std::string folderPath, std::shared_ptr<pack::PackFile> packFile, pack::CloudEntry cloud);
    OctreeSource(const OctreeSource&) = delete;
    OctreeSource& operator=(const OctreeSource&) = delete;

    // Set when the source is made and never changed afterwards.
    const std::string folder;                       // UTF-8 octree folder; empty for a pack source
    const std::shared_ptr<pack::PackFile> pack;     // null for a folder source
    const pack::CloudEntry entry;                   // the cloud's entry for a pack source

    bool isPack() const { return pack != nullptr; }

    // Every operation answers from the kind's override first. None of them makes an error text: failures are
    // false, 0 or an empty path, and callers name the file themselves.
    bool exists(OctreeFileKind kind) const;
    std::uint64_t size(OctreeFileKind kind) const;
    bool readAll(OctreeFileKind kind, std::string& out) const;
    // length bytes from offset of the kind's file, through the calling thread's reader (which keeps the file
    // open and the decoded chunks for the next read).
    bool readRange(OctreeReader& reader, OctreeFileKind kind, std::uint64_t offset, void* dst,
                   std::uint64_t length) const;

    Bytes override(OctreeFileKind kind) const;
    // Installs (non-null) or removes (null) the override of a kind.
    void setOverride(OctreeFileKind kind, Bytes bytes);

    // The kind's file in the folder, or empty (a pack source, "station.txt", "time.txt").
    std::string filePath(OctreeFileKind kind) const;
    // The pack path, "|" and the entry name; or the folder. Serves as the cloud's key.
    std::string describe() const;

private:
    const pack::BlobRef* packRef(OctreeFileKind kind) const;

    mutable std::mutex mutex_;
    std::map<OctreeFileKind, Bytes> overrides_;
};

}  // namespace zelt
