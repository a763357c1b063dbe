#include "cloud/laz/laz_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "cloud/laz/laz_chunk_decoder.h"
#include "cloud/laz/laz_chunk_table.h"
#include "cloud/laz/laz_open.h"
#include "cloud/laz/laz_vlr.h"
#include "core/parallel.h"
#include "core/thread_start.h"

namespace zelt::laz {

namespace {

// A chunk is decoded whole and checked before any of its points is handed out, unless it is larger than
// the limit (only a variable chunk table can claim such): memory stays bounded whatever the table says.

// One decoded chunk, from a worker (or the caller's thread) to the reader.
struct Slot {
    std::condition_variable changed;  // ready turned (guarded by the reader's mutex)
    bool ready = false;
    bool streamed = false;   // too large: the reader decodes it itself
    std::vector<std::uint8_t> records;
    std::uint64_t good = 0;  // records that may be handed out
    std::uint64_t extent = 0;
    std::string damage;      // why a chunk is damaged, or ""
    std::size_t damagedChunk = 0;
};

// Consecutive chunks decoded as one task: small chunks are grouped so that handing them from
// thread to thread does not cost more than decoding them.
struct Unit {
    std::size_t first = 0, count = 0;
    std::uint64_t points = 0;
};
constexpr std::uint64_t kUnitRecordBytes = 1ull << 20;

class ChunkedReader final : public LazReader {
public:
    ChunkedReader(const LazSource& source, std::shared_ptr<const ByteSource> bytes, LazDescription description,
                  ChunkPlan plan, unsigned threads, std::uint64_t maxChunkRecordBytes)
        : maxChunkRecordBytes_(maxChunkRecordBytes),
          path_(source.path.string()),
          promised_(source.pointCount),
          bytes_(std::move(bytes)),
          description_(std::move(description)),
          recordLength_(description_.recordLength()),
          plan_(std::move(plan)),
          decoder_(description_),
          nextOffset_(source.pointDataOffset + 8)
    {
        for (std::size_t i = 0; i < plan_.chunks.size(); ++i) {
            const std::uint64_t bytes = plan_.chunks[i].points * recordLength_;
            const bool alone = bytes > maxChunkRecordBytes_;
            const std::uint64_t held = units_.empty() ? 0 : units_.back().points * recordLength_;
            if (units_.empty() || alone || held > maxChunkRecordBytes_ ||
                held + bytes > std::min(kUnitRecordBytes, maxChunkRecordBytes_))
                units_.push_back(Unit{i, 0, 0});
            units_.back().count++;
            units_.back().points += plan_.chunks[i].points;
        }
        workers_ = plan_.sequential ? 0 : std::min<std::uint64_t>(threads, units_.size());
    }

    ~ChunkedReader() override { stopWorkers(); }

    std::uint64_t pointCount() const override { return promised_; }

private:
    // Workers start with the first read: a reader opened only for its count costs no threads.
    void startWorkers()
    {
        started_ = true;
        if (workers_ <= 1) return;
        slots_ = std::make_unique<Slot[]>(workers_);
        slotCount_ = workers_;
        threads_.reserve(workers_);  // room first: a started thread is never dropped unjoined
        try {
            for (std::uint64_t w = 0; w < workers_; ++w) threads_.push_back(startThread([this, w] { work(w); }));
        } catch (...) {
            // With no worker started the chunks are decoded on the caller's thread instead. Each started one
            // owns every workers_-th chunk, so a later refusal stops them and the read ends with its reason.
            if (threads_.empty()) {
                slots_.reset();
                slotCount_ = 0;
                return;
            }
            stopWorkers();
            throw;
        }
    }

    void stopWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        for (std::size_t i = 0; i < slotCount_; ++i) slots_[i].changed.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

public:
    std::uint64_t read(std::uint64_t count, std::uint8_t* out, std::string& error) override
    {
        std::uint64_t produced = 0;
        try {
            if (!started_) startWorkers();
            while (produced < count && error_.empty()) {
                if (!haveChunk_ && !nextChunk()) break;
                produced += fromChunk(count - produced, out + produced * recordLength_);
            }
        } catch (const std::exception& e) {
            error_ = "cannot decode the LAZ points of " + path_ + ": " + e.what() + tally();
        }
        if (!error_.empty()) error = error_;
        return produced;
    }

private:
    std::string chunkName(const ChunkInfo& c) const
    {
        std::string name = "LAZ chunk " + std::to_string(c.index + 1);
        if (!plan_.sequential) name += " of " + std::to_string(plan_.tableChunks);
        return name + " (points " + std::to_string(c.firstPoint + 1) + " to " +
               std::to_string(c.firstPoint + c.points) + ")";
    }
    std::string tally() const
    {
        return "; " + std::to_string(read_) + " of " + std::to_string(promised_) + " points were read";
    }

    // Moves to the next chunk; false at the end of the readable chunks (with error_ set if points are
    // missing).
    bool nextChunk()
    {
        if (plan_.sequential) return nextSequentialChunk();
        if (next_ >= units_.size()) {
            if (!plan_.shortfall.empty())
                error_ = "cannot read all LAZ points of " + path_ + ": " + plan_.shortfall + tally();
            return false;
        }
        unit_ = units_[next_];
        chunk_ = plan_.chunks[unit_.first];
        Slot* s = nullptr;
        if (slotCount_ > 0) {
            s = &slots_[next_ % slotCount_];
            std::unique_lock<std::mutex> lock(mutex_);
            s->changed.wait(lock, [&] { return s->ready; });
        } else {
            s = &ownSlot_;
            decodeUnit(unit_, decoder_, compressed_, *s);
        }
        ++next_;
        return take(*s);
    }

    // Without a usable chunk table: chunks of the fixed size follow one another, each starting where the
    // previous one's data ended; decoding them in order finds the boundaries.
    bool nextSequentialChunk()
    {
        if (read_ >= promised_) return false;
        const std::uint64_t end = bytes_->size();
        chunk_ = ChunkInfo{};
        chunk_.offset = nextOffset_;
        chunk_.points = std::min<std::uint64_t>(description_.chunkSize, promised_ - read_);
        chunk_.firstPoint = read_;
        chunk_.index = std::uint32_t(next_);
        if (nextOffset_ >= end) {
            error_ = "cannot read all LAZ points of " + path_ + ": " + plan_.shortfall + tally();
            return false;
        }
        // A chunk is never much larger than its records uncompressed.
        chunk_.bytes = std::min<std::uint64_t>(end - nextOffset_, 2 * chunk_.points * recordLength_ + 4096);
        unit_ = Unit{0, 1, chunk_.points};
        Slot& s = ownSlot_;
        s.damage.clear();
        s.damagedChunk = 0;
        s.streamed = chunk_.points * recordLength_ > maxChunkRecordBytes_;
        ++next_;
        if (s.streamed) return take(s);  // the next chunk's offset is known once this one is decoded
        s.records.resize(chunk_.points * recordLength_);
        std::string why;
        s.good = decodeChunk(chunk_, true, decoder_, compressed_, s.records.data(), why);
        s.damage = why;
        s.extent = why.empty() ? decoder_.extent() : 0;
        nextOffset_ += s.extent;
        return take(s);
    }

    bool take(Slot& s)
    {
        slot_ = &s;
        position_ = 0;
        haveChunk_ = true;
        if (s.streamed) {
            std::string why;
            if (!load(chunk_, compressed_, why) ||
                !decoder_.start(compressed_.data(), compressed_.size(), chunk_.points, why,
                                plan_.sequential || !chunk_.whole)) {
                fail(why);
                return false;
            }
        } else if (s.good == 0 && !s.damage.empty()) {
            if (!plan_.sequential) chunk_ = plan_.chunks[s.damagedChunk];
            fail(s.damage);
            return false;
        }
        return true;
    }

    void fail(const std::string& why)
    {
        error_ = "cannot decode " + chunkName(chunk_) + " of " + path_ + ": " + why + tally();
        if (plan_.sequential && !plan_.shortfall.empty()) error_ += " (" + plan_.shortfall + ")";
        done();
    }

    // Hands out up to n records of the current chunk.
    std::uint64_t fromChunk(std::uint64_t n, std::uint8_t* out)
    {
        std::uint64_t got;
        std::string why;
        bool bad;
        if (slot_->streamed) {
            const std::uint64_t want = std::min(n, chunk_.points - position_);
            got = decoder_.decode(out, want, why);
            bad = got < want || (position_ + got == chunk_.points && !decoder_.finish(why));
        } else {
            got = std::min(n, slot_->good - position_);
            std::memcpy(out, slot_->records.data() + position_ * recordLength_, got * recordLength_);
            why = slot_->damage;
            bad = position_ + got == slot_->good && !why.empty();
            if (bad && !plan_.sequential) chunk_ = plan_.chunks[slot_->damagedChunk];
        }
        position_ += got;
        read_ += got;
        if (slot_->streamed && plan_.sequential && !bad && position_ == chunk_.points)
            nextOffset_ += decoder_.extent();
        if (bad)
            fail(why);
        else if (position_ == unit_.points)
            done();
        return got;
    }

    // The reader is through with the current chunk: its slot may take the next one.
    void done()
    {
        haveChunk_ = false;
        if (!slot_ || slot_ == &ownSlot_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot_->ready = false;
        }
        slot_->changed.notify_all();
        slot_ = nullptr;
    }

    bool load(const ChunkInfo& c, std::vector<std::uint8_t>& buffer, std::string& why) const
    {
        buffer.resize(c.bytes);
        if (!bytes_->readAt(c.offset, buffer.data(), buffer.size())) {
            why = "its bytes cannot be read (the file may be truncated)";
            return false;
        }
        return true;
    }

    // Decodes one whole chunk into out and checks it; returns the records that may be handed out, with
    // `why` set when the chunk is damaged. A damaged chunk yields none of its points, except when reading
    // without a chunk table (a cut-off file), where the points before the cut are sound.
    std::uint64_t decodeChunk(const ChunkInfo& c, bool openEnded, ChunkDecoder& decoder,
                              std::vector<std::uint8_t>& compressed, std::uint8_t* out, std::string& why) const
    {
        if (!load(c, compressed, why) || !decoder.start(compressed.data(), compressed.size(), c.points, why, openEnded))
            return 0;
        const std::uint64_t got = decoder.decode(out, c.points, why);
        if (got == c.points && decoder.finish(why)) return got;
        return openEnded ? got : 0;
    }

    // Decodes the chunks of a unit one after another into a slot, up to the first damaged one.
    void decodeUnit(const Unit& u, ChunkDecoder& decoder, std::vector<std::uint8_t>& compressed, Slot& slot) const
    {
        slot.damage.clear();
        slot.good = slot.extent = 0;
        slot.streamed = u.points * recordLength_ > maxChunkRecordBytes_;
        if (slot.streamed) return;
        slot.records.resize(u.points * recordLength_);
        for (std::size_t i = u.first; i < u.first + u.count; ++i) {
            std::string why;
            const std::uint64_t got =
                decodeChunk(plan_.chunks[i], !plan_.chunks[i].whole, decoder, compressed,
                            slot.records.data() + slot.good * recordLength_, why);
            slot.good += got;
            if (!why.empty()) {
                slot.damage = why;
                slot.damagedChunk = i;
                return;
            }
        }
    }

    // Worker w decodes chunks w, w + W, w + 2W, ... into slot w, one chunk at a time.
    void work(std::uint64_t w)
    {
        Slot& slot = slots_[w];
        std::optional<ChunkDecoder> decoder;  // made inside the catch below: nothing leaves this thread
        std::vector<std::uint8_t> compressed;
        for (std::uint64_t i = w; i < units_.size(); i += slotCount_) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                slot.changed.wait(lock, [&] { return stop_ || !slot.ready; });
                if (stop_) return;
            }
            try {
                if (!decoder) decoder.emplace(description_);
                decodeUnit(units_[i], *decoder, compressed, slot);
            } catch (const std::exception& e) {
                slot.good = 0;
                slot.damage = std::string("decoding it failed (") + e.what() + ")";
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.ready = true;
            }
            slot.changed.notify_all();
        }
    }

    const std::uint64_t maxChunkRecordBytes_;
    const std::string path_;
    const std::uint64_t promised_;
    const std::shared_ptr<const ByteSource> bytes_;
    const LazDescription description_;
    const std::uint32_t recordLength_;
    const ChunkPlan plan_;

    std::vector<Unit> units_;
    std::size_t next_ = 0;        // the unit (or, without a chunk table, chunk) after the current one
    Unit unit_;                   // the current unit
    ChunkInfo chunk_;             // its first chunk, or the one being reported
    bool haveChunk_ = false;
    Slot* slot_ = nullptr;
    std::uint64_t position_ = 0;  // records of the current unit handed out
    std::uint64_t read_ = 0;      // records handed out in all
    std::string error_;
    ChunkDecoder decoder_;        // chunks decoded on the caller's thread
    std::vector<std::uint8_t> compressed_;
    Slot ownSlot_;
    std::uint64_t nextOffset_;    // reading without a chunk table: where the next chunk starts

    std::mutex mutex_;
    bool stop_ = false;
    bool started_ = false;
    std::uint64_t workers_ = 0;
    std::unique_ptr<Slot[]> slots_;  // slot w belongs to worker w
    std::size_t slotCount_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<LazReader> openLaz(const LazSource& source, std::shared_ptr<const ByteSource> bytes,
                                   unsigned threads, std::string& error, std::uint64_t maxChunkRecordBytes)
{
    const std::string prefix = "cannot read the LAZ points of " + source.path.string() + ": ";
    LazDescription description;
    std::string why;
    if (!parseDescription(source.laszipVlr, source.recordLength, description, why)) {
        error = prefix + why;
        return nullptr;
    }
    const bool layeredFormat = source.pointFormat >= 6;
    if (source.pointFormat > 10 || layeredFormat != (description.items[0].type == ItemType::Point14)) {
        error = prefix + "its LAZ items do not fit point format " + std::to_string(source.pointFormat);
        return nullptr;
    }
    ChunkPlan plan;
    if (!readChunkTable(*bytes, source.pointDataOffset, description, source.pointCount, plan, why)) {
        // Without its table a file of fixed-size chunks can still be read chunk after chunk (a cut-off
        // download loses the table at its end first).
        if (description.chunkSize == kVariableChunkSize || source.pointDataOffset + 8 > bytes->size()) {
            error = prefix + why;
            return nullptr;
        }
        plan = ChunkPlan{};
        plan.sequential = true;
        plan.shortfall = why;
    }
    if (threads == 0) threads = unsigned(std::min<std::uint64_t>(hardwareThreads(), 64));
    try {
        return std::make_unique<ChunkedReader>(source, std::move(bytes), std::move(description), std::move(plan),
                                               threads, maxChunkRecordBytes);
    } catch (const std::exception& e) {
        error = prefix + e.what();
        return nullptr;
    }
}

std::unique_ptr<LazReader> LazReader::open(const LazSource& source, std::string& error, unsigned threads)
{
    auto bytes = openFileBytes(source.path, error);
    if (!bytes) return nullptr;
    return openLaz(source, std::move(bytes), threads, error);
}

std::unique_ptr<LazReader> LazReader::open(const LazSource& source, std::string& error)
{
    return open(source, error, 0);
}

}  // namespace zelt::laz
