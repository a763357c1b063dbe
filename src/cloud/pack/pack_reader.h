#pragma once
// Reading a project pack: choosing the newest complete state of its two header slots, its table of contents in
// memory, and the decoded content of any stored file, whole or as a byte range.
//
// A PackFile keeps one open descriptor on the file it was opened from for its whole life. Every read goes
// through that descriptor (readers get duplicates of it in their own handle slots), so a PackFile never reads
// a different file that was later renamed over its path with the table it remembers of the old one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/pack/chunk_coding.h"
#include "cloud/pack/pack_format.h"
#include "platform/pack_file_io.h"

namespace zelt::pack {

// One reader's memory of its last reads of chunked files. Never shared between threads.
struct ReadCache {
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t decodedBlob = kNone;   // offset of the stored file whose chunk is in decoded
    std::uint64_t decodedChunk = kNone;  // its chunk index
    std::string decoded;
    std::string single;   // stored bytes of the last chunk read alone
    std::string scratch;  // zstd output of a byte-plane chunk before it is put back in order
    std::string batch;    // stored bytes of a run of chunks
    std::uint64_t batchBlob = kNone;
    std::uint64_t batchFirst = kNone;
    std::uint64_t batchEnd = kNone;  // exclusive
};

// True when the file begins with "ZELTAPK1" (the length rule of a pack is not checked).
bool isPackFile(const std::string& path);

// Checks one decoded header slot against the file: where its table lies, the table's hash, and the table
// itself. On success toc holds the table. reason gets the message of the failure; newerVersion is set when
// the table comes from a newer program.
bool loadSlotToc(const FileHandle& file, std::uint64_t fileSize, const Header& header, Toc& toc,
                 std::string& reason, bool& newerVersion);

// The sentence after the path for a file too short to hold a project.
inline constexpr const char* kTooShortText = " is not a ZELTA project (too short)";

// What the user is told when open fell back to the older header slot.
inline constexpr const char* kOlderSaveOpenedNote = "the last save could not be read; the save before it was opened";

class PackFile {
public:
    // Opens and checks a pack; null on failure with a sentence naming the file in error (when given).
    static std::shared_ptr<PackFile> open(const std::string& path, std::string* error = nullptr);

    std::string path;
    Toc toc;
    std::uint64_t dataEnd = 0;   // of the slot whose table was read
    std::uint64_t fileSize = 0;  // when it was opened
    int slot = 0;                // the header slot whose table was read
    Header header;               // that slot's header
    // The other slot may hold a later save that could not be read (its header is damaged, or it is newer and
    // its table cannot be used): the state read may be older than the last save.
    bool olderSaveOpened = false;

    // The whole decoded content of a reference into out.
    bool readBlob(const BlobRef& ref, std::string& out, std::string* error = nullptr) const;
    // A range of the decoded content, with a handle slot and cache of its own for this call.
    bool readBlobRange(const BlobRef& ref, std::uint64_t rawOffset, void* dst, std::uint64_t length,
                       std::string* error = nullptr) const;
    // A range of the decoded content through the caller's handle slot (filled here when empty and left open)
    // and cache (a temporary one when null).
    bool readStored(const BlobRef& ref, FileHandle& handleSlot, ReadCache* cache, std::uint64_t rawOffset,
                    void* dst, std::uint64_t length, std::string* error = nullptr) const;

    // The descriptor this pack was read through (for the writer's in-place update).
    const FileHandle& handle() const { return file_; }

private:
    friend struct ChunkTable;
    bool checkStoredRange(const BlobRef& ref, std::string* error) const;
    std::string damaged(const std::string& what) const { return path + " is damaged: " + what; }

    FileHandle file_;
    mutable std::mutex mutex_;
    mutable std::map<std::uint64_t, std::shared_ptr<const ChunkTable>> chunkTables_;
};

}  // namespace zelt::pack
