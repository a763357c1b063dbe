#include "cloud/pack/pack_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "cloud/pack/pack_reader.h"
#include "core/checksum.h"
#include "core/thread_start.h"
#include "platform/process_cpus.h"

namespace zelt::pack {

namespace {
constexpr std::uint64_t kCopyPiece = 0x200000;  // 2 MiB per read when copying from another file, so reads
                                                // interleave finely with the coding of earlier chunks

void setError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

std::uint64_t newPackId()
{
    std::random_device rd;
    const std::uint64_t random = (std::uint64_t(rd()) << 32) | std::uint64_t(rd());
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return random ^ static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}
}  // namespace

// One chunk on its way through the writer: raw bytes in, coded bytes out. Slots are kept for reuse, so a long
// file does not allocate (and fault in) fresh buffers for every chunk.
struct PackWriter::Slot {
    std::string raw;
    std::string coded;
    FileCoding coding{};
    int level = 3;
    std::uint8_t method = 0;
    bool done = false;    // guarded by the pool's mutex
    std::string failure;  // what coding it threw (out of memory); empty when it was coded
};

// Compression workers that live as long as the writer, so every thread keeps its zstd context. Chunks are
// queued one by one and coded in any order; the writer takes them back in order as they finish, so reading,
// coding and writing overlap instead of alternating in rounds.
class PackWriter::Pool {
public:
    explicit Pool(unsigned workers)
    {
        threads_.reserve(workers);
        try {
            for (unsigned i = 0; i < workers; ++i) threads_.push_back(startThread([this] { loop(); }));
        } catch (...) {
            stopAndJoin();  // the workers already started end before the error goes on
            throw;
        }
    }
    ~Pool() { stopAndJoin(); }
    void stopAndJoin()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    void submit(Slot* slot)
    {
        {
            std::lock_guard lock(mutex_);
            slot->done = false;
            queue_.push_back(slot);
        }
        wake_.notify_one();
    }
    void wait(const Slot* slot)
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return slot->done; });
    }
    bool isDone(const Slot* slot)
    {
        std::lock_guard lock(mutex_);
        return slot->done;
    }

private:
    void loop()
    {
        for (;;) {
            Slot* slot;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                slot = queue_.front();
                queue_.pop_front();
            }
            slot->failure.clear();
            try {
                slot->method = encodeChunk(slot->raw.data(), slot->raw.size(), slot->coding, slot->level, slot->coded);
            } catch (const std::exception& e) {
                slot->failure = *e.what() ? e.what() : "coding failed";
            }
            {
                std::lock_guard lock(mutex_);
                slot->done = true;
            }
            done_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Slot*> queue_;
    bool stop_ = false;
};

PackWriter::PackWriter() = default;

PackWriter::~PackWriter()
{
    if (file_) abort();
}

bool PackWriter::fail(std::string* error, std::string text)
{
    setError(error, std::move(text));
    return false;
}

// Every change to the pack file passes here, so a test's seam sees them in order and can fail one or end the
// writer there as a crash would.
bool PackWriter::writeHeaderAt(std::uint64_t offset, std::string_view header)
{
    return step(WriteStep::Kind::write, offset, header.data(), header.size());
}

bool PackWriter::step(WriteStep::Kind kind, std::uint64_t offset, const void* data, std::uint64_t length)
{
    if (crashed_) {
        errno = EIO;
        return false;
    }
    if (seam_) {
        const StepFate fate = seam_(WriteStep{kind, offset, length});
        if (fate == StepFate::fail) {
            errno = EIO;
            return false;
        }
        if (fate == StepFate::crash || fate == StepFate::tornCrash) {
            if (fate == StepFate::tornCrash && kind == WriteStep::Kind::write && length > 1)
                writeFully(file_, offset, data, length / 2);
            crashed_ = true;
            errno = EIO;
            return false;
        }
    }
    switch (kind) {
    case WriteStep::Kind::write: return writeFully(file_, offset, data, length);
    case WriteStep::Kind::truncate: return truncateFile(file_, offset);
    case WriteStep::Kind::flush: return flushFile(file_);
    }
    return false;
}

bool PackWriter::write(const void* data, std::uint64_t length, std::string* error)
{
    if (length == 0) return true;
    if (!step(WriteStep::Kind::write, position_, data, length))
        return fail(error, fileErrorText("cannot write", path_));
    position_ += length;
    return true;
}

bool PackWriter::pad(std::string* error)
{
    static const char zeros[kAlignment] = {};
    const std::uint64_t rest = position_ % kAlignment;
    return rest == 0 || write(zeros, kAlignment - rest, error);
}

void PackWriter::account(std::uint64_t rawBytes)
{
    if (progress) progress->fetch_add(rawBytes, std::memory_order_relaxed);
}

bool PackWriter::create(const std::string& path, std::string* error)
{
    if (file_) return fail(error, "pack writer misuse");
    path_ = path;
    file_ = createForWrite(path);
    if (!file_) return fail(error, fileErrorText("cannot create", path));
    newFile_ = true;
    crashed_ = false;
    headerWritten_ = false;
    position_ = 0;
    const std::string zeros(kDataStart, '\0');
    if (!write(zeros.data(), zeros.size(), error)) {
        abort();
        return false;
    }
    oldEnd_ = kDataStart;
    sequence_ = 1;
    nextSlot_ = 0;
    packId_ = newPackId();
    return true;
}

bool PackWriter::openForUpdate(const PackFile& pack, std::string* error)
{
    if (file_) return fail(error, "pack writer misuse");
    path_ = pack.path;
    const std::string changed = path_ + " was saved by another ZELTA since it was opened here";
    FileHandle f = openForWrite(path_);
    if (!f) return fail(error, fileErrorText("cannot open for writing", path_));
    switch (lockExclusive(f)) {
    case LockResult::locked: break;
    case LockResult::busy: return fail(error, path_ + " is being saved by another program");
    case LockResult::failed: return fail(error, fileErrorText("cannot open for writing", path_));
    }
    // The path may have been replaced by a fresh save since the pack was opened: then it is another file.
    if (!sameFile(f, pack.handle())) return fail(error, changed);

    Header slots[2];
    std::string raw[2];
    for (int s = 0; s < 2; ++s) {
        raw[s].assign(kHeaderSize, '\0');
        if (readFully(f, kSlotOffset[s], raw[s].data(), kHeaderSize)) slots[s] = decodeHeader(raw[s].data());
    }
    const int s = pack.slot;
    const Header& cur = slots[s];
    const Header& other = slots[1 - s];
    if (!cur.valid || cur.dataEnd != pack.dataEnd || cur.sequence != pack.header.sequence ||
        cur.packId != pack.header.packId)
        return fail(error, changed);
    std::uint64_t highest = cur.sequence;
    if (other.valid && other.sequence > cur.sequence) {
        // A newer slot whose table is usable is another save. One whose table is not (a save that failed
        // after its header was written, or a damaged table the reader fell back from) is stale, and the
        // update overwrites it.
        Toc ignored;
        std::string reason;
        bool newer = false;
        if (loadSlotToc(f, fileSize(f), other, ignored, reason, newer) || newer) return fail(error, changed);
        std::fprintf(stderr, "[pack] %s: slot %d (sequence %llu) is unusable (%s); updating over it\n",
                     path_.c_str(), 1 - s, static_cast<unsigned long long>(other.sequence), reason.c_str());
        highest = other.sequence;
    }
    file_ = std::move(f);
    newFile_ = false;
    crashed_ = false;
    headerWritten_ = false;
    oldEnd_ = cur.dataEnd;
    sequence_ = highest + 1;
    packId_ = cur.packId;
    nextSlot_ = 1 - s;
    oldSlotBytes_ = raw[nextSlot_];
    if (!step(WriteStep::Kind::truncate, oldEnd_, nullptr, 0)) {
        setError(error, fileErrorText("cannot prepare", path_));
        closeHandle(file_);
        return false;
    }
    position_ = oldEnd_;
    return true;
}

bool PackWriter::beginFile(std::string* error, FileCoding coding)
{
    if (!file_ || fileOpen_) return fail(error, "pack writer misuse");
    if (!pad(error)) return false;
    fileStart_ = position_;
    fileOpen_ = true;
    coding_ = coding;
    coding_.recordWidth = std::max<std::uint32_t>(coding.recordWidth, 1);
    settle();
    table_ = ChunkTable{};
    table_.recordWidth = coding_.recordWidth;
    chunkSize_ = chunkSizeFor(coding_.recordWidth);
    return true;
}

bool PackWriter::appendFileBytes(const void* data, std::uint64_t length, std::string* error)
{
    if (!fileOpen_) return fail(error, "pack writer misuse");
    if (isCancelled()) return fail(error, "cancelled");
    if (!coding_.chunked) {
        if (!write(data, length, error)) return false;
        account(length);
        return true;
    }
    const char* in = static_cast<const char*>(data);
    while (length > 0) {
        if (!filling_) filling_ = takeSlot();
        std::string& raw = filling_->raw;
        const std::uint64_t take = std::min<std::uint64_t>(length, chunkSize_ - raw.size());
        raw.append(in, take);
        in += take;
        length -= take;
        if (raw.size() == chunkSize_ && !(queueChunk(error) && compressChunks(false, error))) return false;
    }
    return true;
}

unsigned PackWriter::workerCount() const
{
    return threads ? threads : std::max(1u, platform::cpusThisProcessMayRunOn());
}

std::unique_ptr<PackWriter::Slot> PackWriter::takeSlot()
{
    std::unique_ptr<Slot> slot;
    if (spare_.empty()) {
        slot = std::make_unique<Slot>();
        slot->raw.reserve(chunkSize_);
    } else {
        slot = std::move(spare_.back());
        spare_.pop_back();
        slot->raw.clear();
    }
    return slot;
}

// Hands the filled chunk to the workers (or codes it here when there is one thread).
bool PackWriter::queueChunk(std::string* error)
{
    std::unique_ptr<Slot> slot = std::move(filling_);
    if (slot->raw.empty()) {
        spare_.push_back(std::move(slot));
        return true;
    }
    slot->coding = coding_;
    slot->level = level;
    const unsigned hw = workerCount();
    if (hw > 1) {
        if (!pool_ || (pool_->size() != hw && inFlight_.empty())) {
            try {
                pool_ = std::make_unique<Pool>(hw);
            } catch (const std::system_error& e) {
                settle();
                return fail(error, std::string("the compression threads could not be started (") + e.what() + ")");
            }
        }
        pool_->submit(slot.get());
    } else {
        slot->failure.clear();
        slot->method = encodeChunk(slot->raw.data(), slot->raw.size(), slot->coding, slot->level, slot->coded);
        slot->done = true;
    }
    inFlight_.push_back(std::move(slot));
    return true;
}

// Writes the chunks at the head of the queue that are coded, in file order. Up to two per worker may be on
// their way at once (the memory bound); with more queued, or at the end of the file, it waits for the head.
bool PackWriter::compressChunks(bool final, std::string* error)
{
    if (isCancelled()) {
        settle();
        return fail(error, "cancelled");
    }
    const std::size_t window = 2 * std::size_t(workerCount());
    while (!inFlight_.empty()) {
        Slot* head = inFlight_.front().get();
        if (pool_) {
            if (final || inFlight_.size() >= window)
                pool_->wait(head);
            else if (!pool_->isDone(head))
                break;
        }
        if (!head->failure.empty()) {
            const std::string why = "a chunk could not be compressed (" + head->failure + ")";
            settle();
            return fail(error, why);
        }
        if (!write(head->coded.data(), head->coded.size(), error)) {
            settle();
            return false;
        }
        table_.append(static_cast<std::uint32_t>(head->raw.size()), static_cast<std::uint32_t>(head->coded.size()),
                      head->method);
        account(head->raw.size());
        ++chunksCompressed_;
        spare_.push_back(std::move(inFlight_.front()));
        inFlight_.pop_front();
    }
    return true;
}

// Waits for every chunk on its way and drops it (after a failure, or before a new file).
void PackWriter::settle()
{
    for (auto& slot : inFlight_) {
        if (pool_) pool_->wait(slot.get());
        spare_.push_back(std::move(slot));
    }
    inFlight_.clear();
    if (filling_) spare_.push_back(std::move(filling_));
}

bool PackWriter::endFile(BlobRef& ref, std::string* error)
{
    ref = BlobRef{};
    if (!fileOpen_) return fail(error, "pack writer misuse");
    if (coding_.chunked) {
        if (filling_ && !queueChunk(error)) return false;
        if (!compressChunks(true, error)) return false;
        const std::string tableBytes = encodeChunkTable(table_);
        if (!write(tableBytes.data(), tableBytes.size(), error)) return false;
        ref.coding = 1;
        ref.rawSize = table_.rawTotal;
    }
    ref.offset = fileStart_;
    ref.size = position_ - fileStart_;
    fileOpen_ = false;
    coding_ = FileCoding{};
    return true;
}

bool PackWriter::putBytes(const void* data, std::uint64_t length, bool allowInline, BlobRef& ref,
                          std::string* error, FileCoding coding)
{
    if (allowInline && length <= kInlineLimit) {
        ref = BlobRef{};
        ref.inlined = true;
        ref.bytes.assign(static_cast<const char*>(data), length);
        return true;
    }
    return beginFile(error, coding) && appendFileBytes(data, length, error) && endFile(ref, error);
}

bool PackWriter::copyRange(const FileHandle& source, const std::string& sourcePath, std::uint64_t offset,
                           std::uint64_t length, BlobRef& ref, std::string* error, FileCoding coding)
{
    if (!beginFile(error, coding)) return false;
    std::string buffer(std::min(length, kCopyPiece), '\0');
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t n = std::min(kCopyPiece, length - done);
        if (!readFully(source, offset + done, buffer.data(), n))
            return fail(error, fileErrorText("cannot read", sourcePath));
        if (!appendFileBytes(buffer.data(), n, error)) return false;
        done += n;
    }
    return endFile(ref, error);
}

bool PackWriter::putFile(const std::string& sourcePath, std::uint64_t offset, std::uint64_t length, BlobRef& ref,
                         std::string* error, FileCoding coding)
{
    FileHandle source = openForRead(sourcePath);
    if (!source) return fail(error, fileErrorText("cannot open", sourcePath));
    return copyRange(source, sourcePath, offset, length, ref, error, coding);
}

bool PackWriter::reuseFrom(const FileHandle& source, const std::string& sourcePath, const BlobRef& oldRef,
                           BlobRef& ref, std::string* error)
{
    if (oldRef.inlined) {
        ref = oldRef;
        return true;
    }
    if (!copyRange(source, sourcePath, oldRef.offset, oldRef.size, ref, error, FileCoding{})) return false;
    // The stored bytes (chunks, chunk table, footer) hold no absolute offsets, so they move as they are.
    ref.coding = oldRef.coding;
    ref.rawSize = oldRef.rawSize;
    return true;
}

bool PackWriter::reuseBlob(const std::string& oldPackPath, const BlobRef& oldRef, BlobRef& ref, std::string* error)
{
    if (oldRef.inlined) return reuseFrom(FileHandle(), oldPackPath, oldRef, ref, error);
    FileHandle source = openForRead(oldPackPath);
    if (!source) return fail(error, fileErrorText("cannot open", oldPackPath));
    return reuseFrom(source, oldPackPath, oldRef, ref, error);
}

bool PackWriter::reuseBlob(const PackFile& oldPack, const BlobRef& oldRef, BlobRef& ref, std::string* error)
{
    return reuseFrom(oldPack.handle(), oldPack.path, oldRef, ref, error);
}

bool PackWriter::commit(Toc toc, std::string* error)
{
    if (!file_ || fileOpen_) return fail(error, "pack writer misuse");
    if (isCancelled()) return fail(error, "cancelled");
    toc.version = kTocVersion;  // a table read from an older pack is written in the current form
    toc.sequence = sequence_;
    toc.packId = packId_;
    toc.liveBytes = toc.countLiveBytes();
    const std::string tocBytes = encodeToc(toc);
    if (!pad(error)) return false;
    Header h;
    h.sequence = sequence_;
    h.packId = packId_;
    h.tocOffset = position_;
    h.tocLength = tocBytes.size();
    h.tocHash = fnv1a64(tocBytes.data(), tocBytes.size());
    if (!write(tocBytes.data(), tocBytes.size(), error)) return false;
    h.dataEnd = position_;
    if (!step(WriteStep::Kind::flush, 0, nullptr, 0)) return fail(error, fileErrorText("cannot flush", path_));

    const std::string headerBytes = encodeHeader(h);
    headerWritten_ = true;  // from here a torn or unflushed header may be on disk; abort puts the old one back
    bool ok;
    if (newFile_)
        ok = writeHeaderAt(kSlotOffset[0], headerBytes) && writeHeaderAt(kSlotOffset[1], headerBytes);
    else
        ok = writeHeaderAt(kSlotOffset[nextSlot_], headerBytes);
    ok = ok && step(WriteStep::Kind::flush, 0, nullptr, 0);
    if (!ok) return fail(error, fileErrorText("cannot write the header of", path_));
    closeHandle(file_);
    return true;
}

void PackWriter::abort()
{
    if (!file_) return;
    if (crashed_) {  // a crashed writer does nothing more
        closeHandle(file_);
        return;
    }
    fileOpen_ = false;
    settle();
    if (newFile_) {
        closeHandle(file_);
        removeFile(path_);
        return;
    }
    // Old slot first, then the length: the file never holds the new header over cut-off data.
    if (headerWritten_) {
        writeHeaderAt(kSlotOffset[nextSlot_], oldSlotBytes_);
        step(WriteStep::Kind::flush, 0, nullptr, 0);
    }
    step(WriteStep::Kind::truncate, oldEnd_, nullptr, 0);
    closeHandle(file_);
}

}  // namespace zelt::pack
