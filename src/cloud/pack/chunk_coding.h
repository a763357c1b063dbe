#pragma once
// Coding of the chunked stored files of a project pack: which files are chunked and by which record width,
// the chunk size, one chunk's stored form (raw, zstd, zstd over byte planes), and the chunk table with its footer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::pack {

class PackFile;
class FileHandle;
struct BlobRef;

inline constexpr std::uint32_t kMaxChunkSize = 262144;
inline constexpr std::size_t kChunkFooterSize = 16;
inline constexpr std::uint8_t kMethodRaw = 0, kMethodZstd = 1, kMethodZstdPlanes = 2;

struct FileCoding {
    std::uint8_t chunked = 0;
    std::uint32_t recordWidth = 1;
};

struct ChunkEntry {
    std::uint64_t rawOffset = 0;
    std::uint64_t storedOffset = 0;  // relative to the start of the stored file
    std::uint32_t rawSize = 0;
    std::uint32_t storedSize = 0;
    std::uint8_t method = 0;
};

struct ChunkTable {
    std::uint32_t recordWidth = 1;
    std::uint64_t rawTotal = 0;
    std::vector<ChunkEntry> chunks;

    void append(std::uint32_t rawSize, std::uint32_t storedSize, std::uint8_t method);
    // Index of the chunk that holds a raw offset: the last chunk starting at or before it, 0 when none.
    std::size_t find(std::uint64_t rawOffset) const;
    // End of the stored chunk data, relative to the stored file's start.
    std::uint64_t storedEnd() const;

    // The chunk table of a coding-1 stored file of the pack, read once and cached in the pack (pack_reader.cpp).
    static std::shared_ptr<const ChunkTable> load(const PackFile& pack, const BlobRef& ref, FileHandle& handleSlot,
                                                  std::string* error);
};

// Decided by the exact file name: "points.bin" 16, "hierarchy.bin" 40, "normals.bin" 4, "grid.bin" 4,
// "class.bin" 1; any other name is stored unchunked.
FileCoding codingForFile(std::string_view name);
// The largest multiple of the width that is at most 262,144, and at least one record.
std::uint32_t chunkSizeFor(std::uint32_t width);

// The stored form of one chunk into out; returns the method used. forcedMethod below 0 lets the width choose.
// Falls back to the raw bytes (method 0) when compression does not make the chunk smaller.
std::uint8_t encodeChunk(const void* data, std::size_t length, FileCoding coding, int level, std::string& out,
                         int forcedMethod = -1);
// zstd with a content checksum, on the calling thread's own context; false on an error or when the result
// is not smaller than limit.
bool zstdCompress(std::string_view src, int level, std::size_t limit, std::string& out);
// The raw bytes of one chunk into dst (exactly rawLength bytes); scratch is the caller's, kept between calls.
bool decodeChunk(const void* stored, std::size_t storedLength, std::uint8_t method, std::uint32_t recordWidth,
                 void* dst, std::size_t rawLength, std::string& scratch);

// Byte planes by record width: plane p holds bytes p, p+w, p+2w, ... of the whole records; the tail follows.
void splitPlanes(const unsigned char* src, std::size_t length, std::uint32_t width, unsigned char* dst);
void joinPlanes(const unsigned char* src, std::size_t length, std::uint32_t width, unsigned char* dst);

// The chunk table and the 16-byte footer, ready to follow the last chunk.
std::string encodeChunkTable(const ChunkTable& table);
struct ChunkFooter {
    std::uint32_t tableLength = 0;  // CRC included
    std::uint64_t rawTotal = 0;
};
std::optional<ChunkFooter> parseChunkFooter(const void* footer16);
// Checks the CRC, the count against the length, and every chunk against the width's chunk size (no chunk is
// empty or larger than a chunk, a stored chunk is never larger than its raw bytes, method 0 stores them
// unchanged), then that the raw total is the expected one.
bool decodeChunkTable(std::string_view bytes, std::uint64_t expectedRawTotal, ChunkTable& table);

}  // namespace zelt::pack
