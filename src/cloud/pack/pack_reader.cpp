/*
 * Opens a project pack from the newest header slot whose table of contents checks out, then serves
 * the content its references name. Whole files and ranges both end up in readStored, which takes
 * offsets in decoded bytes, copies unchunked data directly and decodes just the chunks a chunked
 * request touches. Chunk tables are shared by all readers of a pack through a map guarded by its
 * mutex, while file handles and read caches belong to one thread at a time. Ranges and checksums
 * are checked before sizes from the file are used to allocate.
 */
#include "cloud/pack/pack_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "core/checksum.h"
#include "core/parallel.h"

namespace zelt::pack {

namespace {

constexpr std::uint64_t kBatchLimit = 0x800000;  // stored bytes fetched in one read

// At most two large batch reads in flight across the process, so many loading threads do not thrash a disk.
class BatchGate {
public:
    // Blocks while two reads are running. Each enter needs its leave on every path, since a place
    // not given back is lost to the whole process.
    void enter()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return inFlight_ < 2; });
        ++inFlight_;
    }
    void leave()
    {
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
        }
        // Notifying after the lock is released lets the woken thread take the mutex at once; one
        // wake-up is enough because one place came free.
        cv_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int inFlight_ = 0;
};
BatchGate batchGate;

void setError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

// a + b <= limit without wrapping.
bool fitsWithin(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return b <= limit && a <= limit - b; }

}  // namespace

// Looks at the magic alone, so a pack with damaged headers or tables still counts as one; a file
// that cannot be opened or read gives false.
bool isPackFile(const std::string& path)
{
    FileHandle f = openForRead(path);
    char magic[8];
    return f && readFully(f, 0, magic, 8) && std::memcmp(magic, kPackMagic, 8) == 0;
}

// Checks the slot's offsets first, as they size the buffer, then the hash, then decodes.
// newerVersion can become true only through decodeToc, so the earlier failures let the caller go
// on to the other slot.
bool loadSlotToc(const FileHandle& file, std::uint64_t fileSize, const Header& h, Toc& toc, std::string& reason,
                 bool& newerVersion)
{
    newerVersion = false;
    const bool tocFits = h.tocOffset >= kDataStart && h.tocLength >= 16 && h.tocLength <= kMaxTocLength &&
                         fitsWithin(h.tocOffset, h.tocLength, fileSize);
    // The data this state owns ends behind its table and inside the file; an update cuts the file back there.
    if (!tocFits || h.dataEnd < h.tocOffset + h.tocLength || h.dataEnd > fileSize) {
        reason = "the header points outside the file";
        return false;
    }
    std::string bytes(h.tocLength, '\0');
    if (!readFully(file, h.tocOffset, bytes.data(), bytes.size())) {
        reason = "cannot read the table of contents";
        return false;
    }
    // The hash comes from the header and ties the table to this slot; the table's own CRC would
    // also accept an intact table that belongs to another save.
    if (fnv1a64(bytes.data(), bytes.size()) != h.tocHash) {
        reason = "the table of contents fails its check";
        return false;
    }
    return decodeToc(bytes, toc, reason, newerVersion);
}

std::shared_ptr<PackFile> PackFile::open(const std::string& path, std::string* error)
{
    FileHandle file = openForRead(path);
    if (!file) {
        setError(error, fileErrorText("cannot open", path));
        return nullptr;
    }
    auto pack = std::make_shared<PackFile>();
    pack->path = path;
    pack->fileSize = pack::fileSize(file);
    // Below 8192 bytes the file cannot hold the whole area reserved for the two slots.
    if (pack->fileSize < kDataStart) {
        setError(error, path + kTooShortText);
        return nullptr;
    }
    Header slots[2];
    for (int s = 0; s < 2; ++s) {
        unsigned char raw[kHeaderSize];
        // A slot that cannot be read keeps its default valid = false and is passed over like a
        // damaged one.
        if (readFully(file, kSlotOffset[s], raw, kHeaderSize)) slots[s] = decodeHeader(raw);
    }
    // The higher sequence goes first, and slot 0 on a tie. With sequences 7 and 8 the order is
    // slot 1, slot 0; if slot 1's table then fails its hash, slot 0 opens and olderSaveOpened is
    // set.
    const bool oneFirst = slots[1].valid && (!slots[0].valid || slots[0].sequence < slots[1].sequence);
    const int order[2] = {oneFirst ? 1 : 0, oneFirst ? 0 : 1};
    std::string reason = "no valid header";
    for (int s : order) {
        if (!slots[s].valid) continue;
        bool newer = false;
        if (loadSlotToc(file, pack->fileSize, slots[s], pack->toc, reason, newer)) {
            pack->dataEnd = slots[s].dataEnd;
            pack->slot = s;
            pack->header = slots[s];
            // Every commit leaves both slots valid, so a slot that is not, or a newer one passed over, is a
            // save that was lost.
            pack->olderSaveOpened = s != order[0] || !slots[1 - s].valid;
            // Moved only after a table has loaded, because the next slot still needs the handle if
            // this one fails.
            pack->file_ = std::move(file);
            return pack;
        }
        // Going on would open the older save as if the newer one did not exist, so the search ends
        // with the version message.
        if (newer) break;
    }
    setError(error, path + ": " + reason);
    return nullptr;
}

// The lower bound keeps references out of the header slots. The upper one is the dataEnd of the
// opened slot, not the file size, so bytes behind this save are refused even if they exist.
bool PackFile::checkStoredRange(const BlobRef& ref, std::string* error) const
{
    if (ref.offset < kDataStart || !fitsWithin(ref.offset, ref.size, dataEnd)) {
        setError(error, damaged("a stored file lies outside the data of its save"));
        return false;
    }
    return true;
}

// Gives the decoded content in out, which is meaningful only when the result is true.
bool PackFile::readBlob(const BlobRef& ref, std::string& out, std::string* error) const
{
    out.clear();
    if (ref.inlined) {
        out = ref.bytes;
        return true;
    }
    // Must precede the range check, which would reject offset 0; a reference never set thus reads
    // as empty content.
    if (ref.isEmpty()) return true;
    if (!checkStoredRange(ref, error)) return false;
    FileHandle slot;
    ReadCache cache;
    if (ref.coding != 1) {
        out.resize(ref.size);  // within the file, checked above
        return ref.size == 0 || readStored(ref, slot, &cache, 0, out.data(), ref.size, error);
    }
    // ChunkTable::load does not open a handle itself and fails on an empty one, so it is
    // duplicated here rather than left to readStored.
    if (!duplicateHandle(file_, slot)) {
        setError(error, fileErrorText("cannot open", path));
        return false;
    }
    // The chunk table is checked before anything is sized by rawSize; out then grows only as far as chunks
    // actually decode, so a crafted size cannot make it allocate more than the file's chunks really hold.
    auto table = ChunkTable::load(*this, ref, slot, error);
    if (!table) return false;
    // Chunks decode in parallel, each thread over a run of whole chunks through its own handle slot and cache.
    // The steps double as they succeed, so out never holds more than twice what has really decoded.
    const std::uint64_t chunkSize = std::max<std::uint64_t>(1, chunkSizeFor(table->recordWidth));
    // Each thread keeps its handle slot and cache from step to step, so its read buffers are not made (and
    // zeroed) again for every step.
    std::vector<FileHandle> handles(hardwareThreads());
    // Thread numbers stay below hardwareThreads(), so they index both vectors; element 0 stays
    // unused because thread 0 works with slot and cache.
    std::vector<ReadCache> caches(hardwareThreads());
    std::uint64_t done = 0;
    while (done < ref.rawSize) {
        // The first step is 16 MiB and later ones equal what is done so far: 100 MiB decode as 16,
        // 16, 32 and 36. A step may end inside a chunk: 40-byte records give full chunks of
        // 262,120 bytes, so the first step takes 1,536 bytes of the 65th, and the next step starts
        // in its middle.
        const std::uint64_t n = std::min<std::uint64_t>(std::max<std::uint64_t>(64ull * kMaxChunkSize, done), ref.rawSize - done);
        out.resize(done + n);
        const std::uint64_t pieces = (n + chunkSize - 1) / chunkSize;
        // Small steps stay on few threads: 10 pieces give at most 3 threads of up to 4 pieces
        // each.
        const std::uint64_t threads = std::min<std::uint64_t>(hardwareThreads(), pieces / 4 + 1);
        const std::uint64_t perThread = (pieces + threads - 1) / threads;
        std::vector<std::string> errors(threads);
        std::atomic<bool> failed{false};
        parallelFor(threads, threads, [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
            for (std::uint64_t t = first; t < last; ++t) {
                const std::uint64_t from = t * perThread * chunkSize;
                // Rounding perThread up can leave the last threads nothing: 33 pieces on 8 threads
                // make runs of 5, so thread 7 would start at piece 35.
                if (from >= n) break;
                const std::uint64_t length = std::min(n - from, perThread * chunkSize);
                FileHandle& h = t == 0 ? slot : handles[t];
                // Each thread writes its own part of out and its own error string, so the shared
                // failed flag is all that has to be atomic.
                if (!readStored(ref, h, t == 0 ? &cache : &caches[t], done + from, out.data() + done + from, length,
                                &errors[t]))
                    failed = true;
            }
        });
        if (failed) {
            for (const std::string& e : errors)
                if (!e.empty()) {
                    setError(error, e);
                    break;
                }
            out.clear();
            return false;
        }
        done += n;
    }
    return true;
}

// Handle and cache live for this call only, so two small ranges of one chunk decode that chunk
// twice; just the chunk table is kept in the pack.
bool PackFile::readBlobRange(const BlobRef& ref, std::uint64_t rawOffset, void* dst, std::uint64_t length,
                             std::string* error) const
{
    FileHandle slot;
    ReadCache cache;
    return readStored(ref, slot, &cache, rawOffset, dst, length, error);
}

// Fills dst with length decoded bytes from rawOffset. An empty handleSlot is opened on first need
// and stays open for the caller's next read; cache may be null. Cached data is recognised by the
// stored file's offset alone, so a cache must not be carried over to another pack, and neither it
// nor the slot may be used by two threads at once.
bool PackFile::readStored(const BlobRef& ref, FileHandle& handleSlot, ReadCache* cache, std::uint64_t rawOffset,
                          void* dst, std::uint64_t length, std::string* error) const
{
    if (!fitsWithin(rawOffset, length, ref.contentSize())) {
        setError(error, "read past the end of a stored file");
        return false;
    }
    if (ref.inlined) {
        if (length) std::memcpy(dst, ref.bytes.data() + rawOffset, length);
        return true;
    }
    if (length == 0) return true;
    if (!checkStoredRange(ref, error)) return false;
    if (!handleSlot && !duplicateHandle(file_, handleSlot)) {
        setError(error, fileErrorText("cannot open", path));
        return false;
    }
    if (ref.coding != 1) {
        if (!readFully(handleSlot, ref.offset + rawOffset, dst, length)) {
            setError(error, fileErrorText("cannot read", path));
            return false;
        }
        return true;
    }
    auto table = ChunkTable::load(*this, ref, handleSlot, error);
    if (!table) return false;
    ReadCache temporary;
    ReadCache& c = cache ? *cache : temporary;
    const auto& chunks = table->chunks;
    const std::uint64_t end = rawOffset + length;
    // With full chunks of 262,144 bytes, a request for 400,000 bytes at 200,000 needs chunks 0 to
    // 2: the last 62,144 bytes of chunk 0, all of chunk 1, and the first 75,712 bytes of chunk 2.
    const std::size_t first = table->find(rawOffset);
    std::size_t last = first;  // exclusive end of the chunks the request needs
    while (last < chunks.size() && chunks[last].rawOffset < end) ++last;
    auto* out = static_cast<unsigned char*>(dst);

    for (std::size_t j = first; j < last; ++j) {
        const ChunkEntry& ch = chunks[j];
        const std::uint64_t from = std::max(rawOffset, ch.rawOffset);
        const std::uint64_t to = std::min(end, ch.rawOffset + ch.rawSize);
        if (from >= to) continue;
        unsigned char* target = out + (from - rawOffset);
        // Helps small reads in sequence: a chunk wanted only in part was decoded whole and is
        // still here for the next part.
        if (c.decodedBlob == ref.offset && c.decodedChunk == j) {
            std::memcpy(target, c.decoded.data() + (from - ch.rawOffset), to - from);
            continue;
        }
        const char* stored;
        if (c.batchBlob == ref.offset && c.batchFirst <= j && j < c.batchEnd) {
            // The batch begins at batchFirst's stored data, so the difference of the two stored
            // offsets is the position in the buffer.
            stored = c.batch.data() + (ch.storedOffset - chunks[c.batchFirst].storedOffset);
        } else if (j + 1 == last) {
            // The last chunk needed is read alone, without the gate, and leaves an earlier batch
            // in place for later calls.
            c.single.resize(ch.storedSize);
            if (!readFully(handleSlot, ref.offset + ch.storedOffset, c.single.data(), ch.storedSize)) {
                setError(error, fileErrorText("cannot read", path));
                return false;
            }
            stored = c.single.data();
        } else {
            // The batch always holds chunk j and grows while its stored span stays within 8 MiB,
            // but never past the chunks this request needs.
            std::size_t batchEnd = j + 1;
            while (batchEnd < last &&
                   chunks[batchEnd].storedOffset + chunks[batchEnd].storedSize - ch.storedOffset <= kBatchLimit)
                ++batchEnd;
            const std::uint64_t span =
                chunks[batchEnd - 1].storedOffset + chunks[batchEnd - 1].storedSize - ch.storedOffset;
            // The mark is cleared before the buffer is overwritten; after a failed read the old
            // mark would otherwise pass off half-replaced bytes as the former batch.
            c.batchBlob = ReadCache::kNone;
            c.batch.resize(span);
            batchGate.enter();
            const bool ok = readFully(handleSlot, ref.offset + ch.storedOffset, c.batch.data(), span);
            batchGate.leave();
            if (!ok) {
                setError(error, fileErrorText("cannot read", path));
                return false;
            }
            c.batchBlob = ref.offset;
            c.batchFirst = j;
            c.batchEnd = batchEnd;
            stored = c.batch.data();
        }
        bool ok;
        if (from == ch.rawOffset && to == ch.rawOffset + ch.rawSize) {
            // A chunk wanted whole decodes straight into the caller's memory, saving a copy, and
            // leaves the decoded chunk in the cache untouched.
            ok = decodeChunk(stored, ch.storedSize, ch.method, table->recordWidth, target, ch.rawSize, c.scratch);
        } else {
            c.decoded.resize(ch.rawSize);
            ok = decodeChunk(stored, ch.storedSize, ch.method, table->recordWidth, c.decoded.data(), ch.rawSize,
                             c.scratch);
            if (ok) {
                c.decodedBlob = ref.offset;
                c.decodedChunk = j;
                std::memcpy(target, c.decoded.data() + (from - ch.rawOffset), to - from);
            } else {
                // The failed attempt may have overwritten the buffer, so the chunk it held before
                // must no longer be found.
                c.decodedChunk = ReadCache::kNone;
            }
        }
        if (!ok) {
            setError(error, "a damaged compressed chunk in " + path);
            return false;
        }
    }
    return true;
}

// Returns a table already cached, or reads, checks and caches it; only the second way needs
// handleSlot open. The mutex is not held while reading, so two threads may load the same table at
// once, which costs a second read but gives equal results.
std::shared_ptr<const ChunkTable> ChunkTable::load(const PackFile& pack, const BlobRef& ref, FileHandle& handleSlot,
                                                   std::string* error)
{
    {
        std::lock_guard lock(pack.mutex_);
        auto it = pack.chunkTables_.find(ref.offset);
        if (it != pack.chunkTables_.end()) {
            // Two references at one offset must describe the same stored file, as its footer would tell.
            const ChunkTable& t = *it->second;
            // 28 + 9 per chunk is the length of table and footer together: 3 chunks make 55 bytes,
            // 39 of table and 16 of footer. A change to the table's layout has to be carried over
            // here.
            if (t.rawTotal == ref.rawSize && t.storedEnd() + 28 + 9 * t.chunks.size() == ref.size) return it->second;
            setError(error, "a damaged compressed file in " + pack.path);
            return nullptr;
        }
    }
    const std::string damagedFile = "a damaged compressed file in " + pack.path;
    if (!pack.checkStoredRange(ref, error)) return nullptr;
    unsigned char footerBytes[kChunkFooterSize];
    // The size is compared first because the subtraction in the read offset would wrap for a
    // shorter file.
    if (ref.size < kChunkFooterSize || !handleSlot ||
        !readFully(handleSlot, ref.offset + ref.size - kChunkFooterSize, footerBytes, kChunkFooterSize)) {
        setError(error, damagedFile);
        return nullptr;
    }
    auto footer = parseChunkFooter(footerBytes);
    if (!footer || footer->rawTotal != ref.rawSize || ref.size - kChunkFooterSize < footer->tableLength) {
        setError(error, damagedFile);
        return nullptr;
    }
    // The table length is bounded by the stored file, which lies inside the pack.
    const std::string damagedTable = "a damaged chunk table in " + pack.path;
    std::string bytes(footer->tableLength, '\0');
    auto table = std::make_shared<ChunkTable>();
    // A stored file is its chunks, then the table, then the footer. With size 1000 and a 39-byte
    // table, the table starts at 945, and the check below wants the chunks to end exactly there,
    // with no gap or overlap.
    const std::uint64_t tableStart = ref.offset + ref.size - kChunkFooterSize - footer->tableLength;
    if (!readFully(handleSlot, tableStart, bytes.data(), bytes.size()) ||
        !decodeChunkTable(bytes, footer->rawTotal, *table) ||
        table->storedEnd() + footer->tableLength + kChunkFooterSize != ref.size) {
        setError(error, damagedTable);
        return nullptr;
    }
    std::lock_guard lock(pack.mutex_);
    // Reached only by tables that passed every check. If another thread stored one meanwhile it is
    // replaced, and readers holding the former keep it alive through their shared_ptr.
    pack.chunkTables_[ref.offset] = table;
    return table;
}

}  // namespace zelt::pack
