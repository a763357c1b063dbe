#pragma once
// The project pack's on-disk structures: the two 128-byte header slots, the table of contents with its cloud
// entries and file entries, and blob references. Little-endian throughout.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::pack {

inline constexpr char kPackMagic[8] = {'Z', 'E', 'L', 'T', 'A', 'P', 'K', '1'};
inline constexpr char kTocMagic[8] = {'Z', 'L', 'P', 'K', 'T', 'O', 'C', '1'};
inline constexpr std::uint64_t kHeaderSize = 128;
inline constexpr std::uint64_t kSlotOffset[2] = {0, 4096};
inline constexpr std::uint64_t kDataStart = 8192;
inline constexpr std::uint64_t kAlignment = 64;
inline constexpr std::uint64_t kInlineLimit = 65536;
inline constexpr std::uint64_t kMaxTocLength = 0x80000000ull;
inline constexpr std::uint32_t kTocVersion = 2;
inline constexpr std::uint32_t kFormatVersion = 2;
inline constexpr std::uint32_t kReaderVersion = 2;  // highest minReaderVersion this reader accepts

struct Header {
    bool valid = false;  // magic, CRC and reader version all fit
    std::uint32_t formatVersion = kFormatVersion;
    std::uint32_t minReaderVersion = 1;
    std::uint64_t sequence = 0;
    std::uint64_t packId = 0;
    std::uint64_t tocOffset = 0;
    std::uint64_t tocLength = 0;
    std::uint64_t tocHash = 0;
    std::uint64_t dataEnd = 0;
};

struct BlobRef {
    bool inlined = false;
    std::string bytes;         // inline content
    std::uint64_t offset = 0;  // stored file in the data area
    std::uint64_t size = 0;    // its length in the pack
    std::uint8_t coding = 0;   // 0 stored unchanged, 1 chunked
    std::uint64_t rawSize = 0; // decoded length of a chunked file

    // The decoded length: the inline bytes, rawSize when chunked, size otherwise.
    std::uint64_t contentSize() const { return inlined ? bytes.size() : (coding == 1 ? rawSize : size); }
    bool isEmpty() const { return !inlined && offset == 0 && size == 0 && coding == 0; }
};

struct FileEntry {
    std::string name;
    BlobRef ref;
};

struct CloudEntry {
    std::string name;
    std::uint64_t revision = 1;
    std::uint64_t pointsRevision = 1;
    std::uint64_t pointCount = 0;
    std::array<double, 3> cloudMin{};
    std::array<double, 3> cloudMax{};
    std::array<double, 3> lasOffset{};
    bool hasLasOffset = false;
    bool tuskE57Known = false;
    bool tuskE57 = false;
    double extraValue = std::numeric_limits<double>::quiet_NaN();
    std::string extraText;
    std::string sourceFolder;
    std::vector<FileEntry> files;

    // The first file entry of that name, or null.
    const BlobRef* findFile(std::string_view fileName) const;
    // Replaces the reference of the entry of that name, or appends one.
    void setFile(std::string_view fileName, BlobRef ref);
    // Removes every entry of that name; the others keep their order.
    void removeFile(std::string_view fileName);
};

struct Toc {
    std::uint32_t version = kTocVersion;
    std::uint64_t sequence = 0;
    std::uint64_t packId = 0;
    BlobRef document;
    BlobRef thumbnail;
    std::uint64_t liveBytes = 0;
    std::vector<CloudEntry> clouds;

    // The first cloud entry of that name, or null.
    const CloudEntry* findCloud(std::string_view name) const;
    CloudEntry* findCloud(std::string_view name);
    // The sum of size over every reference that is not inline.
    std::uint64_t countLiveBytes() const;
};

std::string encodeHeader(const Header& header);
// Decodes 128 bytes; valid is false on a wrong magic, a CRC mismatch or a reader version above 2.
Header decodeHeader(const void* bytes128);

std::string encodeToc(const Toc& toc);
// Decodes a whole table. On failure reason is one of the table messages and newerVersion tells whether the
// table was written by a newer program (which ends the search for a usable slot).
bool decodeToc(std::string_view bytes, Toc& toc, std::string& reason, bool& newerVersion);

}  // namespace zelt::pack
