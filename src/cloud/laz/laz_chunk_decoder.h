#pragma once
// Decoding of one chunk: its first record is stored raw, the others are coded against their predecessors,
// either all items in one stream (point-wise) or each attribute group in a layer of its own (layered).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/laz/laz_arith_decoder.h"
#include "cloud/laz/laz_items_point10.h"
#include "cloud/laz/laz_items_point14.h"
#include "cloud/laz/laz_vlr.h"

namespace zelt::laz {

class ChunkDecoder {
public:
    explicit ChunkDecoder(const LazDescription& description);

    // Starts on the bytes of one chunk (kept by the caller until the chunk is done) that should hold
    // `points` records; false with a clause in `why` when the chunk cannot even be started. `openEnded`:
    // the chunk's end is not known and `size` may run past it (reading without a chunk table).
    bool start(const std::uint8_t* data, std::size_t size, std::uint64_t points, std::string& why,
               bool openEnded = false);
    // Decodes up to n further records into out. Returns how many; fewer than asked (and not at the end of
    // the chunk) means the chunk is damaged, and `why` says how.
    std::uint64_t decode(std::uint8_t* out, std::uint64_t n, std::string& why);
    // After the last record: false when the chunk's streams did not hold what its points needed.
    bool finish(std::string& why) const;

    std::uint64_t decoded() const { return done_; }
    std::uint64_t points() const { return points_; }
    // Bytes the chunk turned out to span (after the last point; for reading without a chunk table).
    std::size_t extent() const { return layered_ ? extent_ : recordLength_ + dec_.consumed(); }

private:
    bool startLayered(std::string& why);
    bool layeredOverrun() const;

    LazDescription description_;
    std::uint32_t recordLength_;
    bool layered_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::unique_ptr<PointwiseItem>> pointwise_;
    std::vector<std::unique_ptr<LayeredItem>> layeredItems_;
    ArithDecoder dec_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t extent_ = 0;
    std::uint64_t points_ = 0;
    std::uint64_t done_ = 0;
    std::uint32_t context_ = 0;
    bool failed_ = false;
    bool open_ = false;
};

}  // namespace zelt::laz
