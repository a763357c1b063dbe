#pragma once
// Item decoders of the layered layout (point formats 6 to 10). Each attribute group of a chunk has its own
// arithmetic stream ("layer"); a layer of zero bytes means the attribute keeps the first record's value in
// the whole chunk and is not decoded at all. Predictions are kept per scanner channel.
#include <cstdint>
#include <memory>
#include <string>

#include "cloud/laz/laz_cursor.h"
#include "cloud/laz/laz_vlr.h"

namespace zelt::laz {

class LayeredItem {
public:
    virtual ~LayeredItem() = default;
    // Reads this item's layer sizes, which follow the raw first record and the chunk's point count.
    virtual bool readSizes(Cursor& c) = 0;
    // Takes this item's layers from the chunk (after all sizes) and starts predicting from the raw item.
    // `context` is the scanner channel, set by the point item for the items after it.
    virtual bool init(Cursor& c, const std::uint8_t* raw, std::uint32_t& context) = 0;
    virtual void decode(std::uint8_t* out, std::uint32_t& context) = 0;
    // After the chunk's last point: names the first layer whose stream did not end with its points (too
    // short, or bytes left over), or "" when none.
    virtual std::string shortLayer() const = 0;
    // Whether a layer has already wanted bytes past its end (checked now and then while decoding).
    virtual bool overrun() const = 0;
};

std::unique_ptr<LayeredItem> makeLayeredItem(const Item& item);

}  // namespace zelt::laz
