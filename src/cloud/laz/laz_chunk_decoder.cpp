/*
 * Turns the bytes of one chunk back into records, a batch at a time. The order of calls is start,
 * then decode until all points are out, then finish, and start may be called again for another
 * chunk. Each record is put together by one decoder object per item, writing at that item's
 * offset. Point-wise items take turns on the shared dec_, while layered items read layers handed
 * out by a cursor in startLayered. Once failed_ is set, decode returns 0 and finish returns false
 * until the next start.
 */
#include "cloud/laz/laz_chunk_decoder.h"

#include <cstring>

#include "cloud/laz/laz_cursor.h"

namespace zelt::laz {

ChunkDecoder::ChunkDecoder(const LazDescription& description)
    : description_(description),
      recordLength_(description.recordLength()),
      layered_(description.compressor == Compressor::LayeredChunked)
{
    // Items lie back to back in a record: sizes 20, 8 and 6 give offsets 0, 20 and 28.
    std::uint32_t offset = 0;
    for (const Item& item : description_.items) {
        offsets_.push_back(offset);
        offset += item.size;
    }
}

bool ChunkDecoder::start(const std::uint8_t* data, std::size_t size, std::uint64_t points, std::string& why,
                         bool openEnded)
{
    open_ = openEnded;
    data_ = data;
    size_ = size;
    points_ = points;
    done_ = 0;
    extent_ = 0;
    failed_ = false;
    // An empty chunk is valid whatever its bytes are; decode then yields 0 and finish succeeds.
    if (points == 0) return true;
    if (size < recordLength_) {
        why = "it is shorter than one record";
        failed_ = true;
        return false;
    }
    if (layered_) return startLayered(why);
    // New items for every chunk, since their models adapt while decoding and must not carry over
    // what an earlier chunk taught them.
    pointwise_.clear();
    for (std::size_t i = 0; i < description_.items.size(); ++i) {
        pointwise_.push_back(makePointwiseItem(description_.items[i]));
        pointwise_.back()->init(data + offsets_[i]);
    }
    return true;
}

bool ChunkDecoder::startLayered(std::string& why)
{
    // After the raw record come the point count, then the layer sizes of all items, and only then
    // the layers. That is why readSizes runs over every item before the first init, both in item
    // order.
    Cursor c{data_, size_, recordLength_};
    std::uint32_t count = 0;
    layeredItems_.clear();
    for (const Item& item : description_.items) layeredItems_.push_back(makeLayeredItem(item));
    bool ok = c.take32(count);
    for (auto& item : layeredItems_) ok = ok && item->readSizes(c);
    if (!ok) {
        why = "it ends inside its table of layer sizes";
        failed_ = true;
        return false;
    }
    if (count != points_) {
        why = "it says it holds " + std::to_string(count) + " points where " + std::to_string(points_) +
              " were expected";
        failed_ = true;
        return false;
    }
    context_ = 0;
    for (std::size_t i = 0; i < layeredItems_.size(); ++i) {
        if (!layeredItems_[i]->init(c, data_ + offsets_[i], context_)) {
            why = "its layers are larger than the chunk (it may be truncated)";
            failed_ = true;
            return false;
        }
    }
    // The cursor now stands behind the last layer. An open-ended chunk may have more bytes after
    // it; otherwise this must be the chunk's end.
    extent_ = c.pos;
    if (!open_ && extent_ != size_) {
        why = "its layers do not fill it (the chunk table and the chunk disagree)";
        failed_ = true;
        return false;
    }
    return true;
}

std::uint64_t ChunkDecoder::decode(std::uint8_t* out, std::uint64_t n, std::string& why)
{
    if (failed_) return 0;
    if (n > points_ - done_) n = points_ - done_;
    const std::uint64_t before = done_;
    std::uint64_t produced = 0;
    // Only the first call that asks for a point copies the raw record, which needs no decoding.
    // The point-wise coder starts on the byte after it and then keeps its state between calls.
    if (n > 0 && done_ == 0) {
        std::memcpy(out, data_, recordLength_);
        produced = 1;
        if (!layered_) dec_.init(data_ + recordLength_, size_ - recordLength_);
    }
    const std::size_t items = description_.items.size();
    if (layered_) {
        // Damaged layers run past their ends: look every 1024 points, so that a huge claimed count is not
        // decoded from nothing, and hand out only the points decoded before the last sound look.
        std::uint64_t sound = produced;
        // The count of 1024 runs within this call. If 3000 points are asked for and a layer runs
        // out at point 2500, the last good look was at 2048, so 2048 is returned.
        for (; produced < n; ++produced) {
            std::uint8_t* rec = out + produced * recordLength_;
            for (std::size_t k = 0; k < items; ++k) layeredItems_[k]->decode(rec + offsets_[k], context_);
            if (((produced + 1) & 1023) == 0) {
                if (layeredOverrun()) break;
                sound = produced + 1;
            }
        }
        if (before + produced > 1 && layeredOverrun()) {
            failed_ = true;
            why = "its layers end before the " + std::to_string(points_) + " points it should hold";
            return sound;
        }
        done_ = before + produced;
    } else {
        for (; produced < n; ++produced) {
            std::uint8_t* rec = out + produced * recordLength_;
            for (std::size_t k = 0; k < items; ++k) pointwise_[k]->decode(dec_, rec + offsets_[k]);
            // Checked after each record, so the one that ran past the end is not counted, though
            // its bytes were written to out.
            if (dec_.overrun() > 0) {
                failed_ = true;
                why = "its data ends before the " + std::to_string(points_) + " points it should hold (" +
                      std::to_string(before + produced) + " decoded)";
                return produced;
            }
        }
        done_ = before + produced;
    }
    return produced;
}

bool ChunkDecoder::layeredOverrun() const
{
    for (const auto& item : layeredItems_)
        if (item->overrun()) return true;
    return false;
}

bool ChunkDecoder::finish(std::string& why) const
{
    if (failed_) return false;
    // Without a second point no item decoded anything, so there is no stream end to compare.
    if (points_ <= 1) return true;
    if (layered_) {
        for (const auto& item : layeredItems_) {
            const std::string layer = item->shortLayer();
            if (!layer.empty()) {
                why = "its " + layer + " layer is damaged (its data does not end with its points)";
                return false;
            }
        }
        return true;
    }
    // The coder's stream of a sound chunk ends exactly where the chunk does.
    if (dec_.overrun() > 0 || (!open_ && dec_.consumed() != dec_.size())) {
        why = dec_.overrun() > 0 ? "it is damaged (its data ends before its points)"
                                 : "its data does not end with its points (it is damaged, or holds more points "
                                   "than the header counts)";
        return false;
    }
    return true;
}

}  // namespace zelt::laz
