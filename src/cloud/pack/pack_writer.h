#pragma once
// Writing a project pack, as a new file or as an in-place update of an existing one. Stored files go behind
// the data of the last complete save, the new table of contents follows, the table is flushed, and only then
// is a header slot written that points at it, so a crash at any moment leaves the old state or the new one.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/pack/chunk_coding.h"
#include "cloud/pack/pack_format.h"
#include "platform/pack_file_io.h"

namespace zelt::pack {

class PackFile;

// One change the writer is about to make to the pack file, shown to a test's write seam first.
struct WriteStep {
    enum class Kind { write, truncate, flush } kind = Kind::write;
    std::uint64_t offset = 0;  // write: where; truncate: the new length
    std::uint64_t length = 0;  // write: how many bytes
};
// What the seam makes of a step: go ahead, fail it (as a full disk would), or end the writer's life there as a
// crash would: the step is lost (or, torn, only its first half reaches the file) and nothing after it happens,
// not even the clean-up of abort.
enum class StepFate { proceed, fail, crash, tornCrash };
using WriteSeam = std::function<StepFate(const WriteStep&)>;

class PackWriter {
public:
    PackWriter();
    ~PackWriter();  // aborts an uncommitted pack
    PackWriter(const PackWriter&) = delete;
    PackWriter& operator=(const PackWriter&) = delete;

    int level = 3;                                 // zstd level of the chunks
    std::atomic<std::uint64_t>* progress = nullptr;  // raw bytes accounted are added here
    const std::atomic<std::uint8_t>* cancel = nullptr;  // not zero: stop with "cancelled"
    unsigned threads = 0;                          // compression threads; 0: the hardware's

    void setWriteSeam(WriteSeam seam) { seam_ = std::move(seam); }

    bool create(const std::string& path, std::string* error = nullptr);
    // An in-place update of the pack that pack was read from. Refused when the file changed since.
    bool openForUpdate(const PackFile& pack, std::string* error = nullptr);

    bool beginFile(std::string* error = nullptr, FileCoding coding = {});
    bool appendFileBytes(const void* data, std::uint64_t length, std::string* error = nullptr);
    bool endFile(BlobRef& ref, std::string* error = nullptr);

    bool putBytes(const void* data, std::uint64_t length, bool allowInline, BlobRef& ref,
                  std::string* error = nullptr, FileCoding coding = {});
    bool putFile(const std::string& sourcePath, std::uint64_t offset, std::uint64_t length, BlobRef& ref,
                 std::string* error = nullptr, FileCoding coding = {});
    // Copies a stored file of another pack without decoding it.
    bool reuseBlob(const std::string& oldPackPath, const BlobRef& oldRef, BlobRef& ref,
                   std::string* error = nullptr);
    // The same through an opened pack's own descriptor (safe when its path was replaced meanwhile).
    bool reuseBlob(const PackFile& oldPack, const BlobRef& oldRef, BlobRef& ref, std::string* error = nullptr);

    bool commit(Toc toc, std::string* error = nullptr);
    // A new file disappears; an updated pack gets its old header slot back and its old length.
    void abort();

    bool isOpen() const { return file_.isOpen(); }
    std::uint64_t position() const { return position_; }
    const std::string& path() const { return path_; }
    // The sequence and slot the commit of an update will write.
    std::uint64_t sequence() const { return sequence_; }
    int nextSlot() const { return nextSlot_; }
    // Chunks coded and written so far (for tests of the coding pipeline).
    std::uint64_t chunksCompressed() const { return chunksCompressed_; }

private:
    struct Slot;
    class Pool;
    bool isCancelled() const { return cancel && cancel->load(std::memory_order_relaxed) != 0; }
    bool fail(std::string* error, std::string text);
    bool step(WriteStep::Kind kind, std::uint64_t offset, const void* data, std::uint64_t length);
    // Writes the bytes of a header slot at the slot's offset.
    bool writeHeaderAt(std::uint64_t offset, std::string_view header);
    bool write(const void* data, std::uint64_t length, std::string* error);
    bool pad(std::string* error);
    unsigned workerCount() const;
    std::unique_ptr<Slot> takeSlot();
    bool queueChunk(std::string* error);
    bool compressChunks(bool final, std::string* error);
    void settle();
    bool copyRange(const FileHandle& source, const std::string& sourcePath, std::uint64_t offset,
                   std::uint64_t length, BlobRef& ref, std::string* error, FileCoding coding);
    bool reuseFrom(const FileHandle& source, const std::string& sourcePath, const BlobRef& oldRef, BlobRef& ref,
                   std::string* error);
    void account(std::uint64_t rawBytes);

    FileHandle file_;
    std::string path_;
    WriteSeam seam_;
    bool crashed_ = false;
    bool newFile_ = false;
    bool fileOpen_ = false;
    bool headerWritten_ = false;
    std::uint64_t position_ = 0;
    std::uint64_t fileStart_ = 0;
    std::uint64_t oldEnd_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t packId_ = 0;
    int nextSlot_ = 0;
    std::string oldSlotBytes_;  // the slot an update overwrites, as it was, for abort

    FileCoding coding_{};
    std::uint32_t chunkSize_ = 0;
    ChunkTable table_;
    std::uint64_t chunksCompressed_ = 0;
    // Declared before the pool, so the workers are joined before the chunks they may still be coding go.
    std::unique_ptr<Slot> filling_;
    std::deque<std::unique_ptr<Slot>> inFlight_;
    std::vector<std::unique_ptr<Slot>> spare_;
    std::unique_ptr<Pool> pool_;
};

}  // namespace zelt::pack
