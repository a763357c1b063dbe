#pragma once
// Item decoders of the point-wise layout (point formats 0 to 5): every item of a record is decoded from the
// chunk's one arithmetic stream, predicted from the item of the previous record.
#include <cstdint>
#include <memory>

#include "cloud/laz/laz_arith_decoder.h"
#include "cloud/laz/laz_vlr.h"

namespace zelt::laz {

class PointwiseItem {
public:
    virtual ~PointwiseItem() = default;
    // Takes the first record of a chunk, which is stored raw, as the start of the predictions.
    virtual void init(const std::uint8_t* raw) = 0;
    // Decodes the next item into `out` (the item's bytes within the record).
    virtual void decode(ArithDecoder& dec, std::uint8_t* out) = 0;
};

// Decoder for one item of the list (its type and version were checked by parseDescription).
std::unique_ptr<PointwiseItem> makePointwiseItem(const Item& item);

// Maps of (number of returns, return number) to the context of a point and to its level of return; shared
// with the layered decoders, which use the 8-row corner of the first for legacy points.
extern const std::uint8_t kReturnMap8[8][8];
extern const std::uint8_t kReturnLevel8[8][8];

// Models of the colour coding, shared by the point-wise and the layered layouts.
struct RgbModels {
    SymbolModel byteUsed{128};
    SymbolModel diff[6] = {SymbolModel(256), SymbolModel(256), SymbolModel(256),
                           SymbolModel(256), SymbolModel(256), SymbolModel(256)};
};
// Decodes a colour predicted from `last` into `rgb`.
void decodeRgb(ArithDecoder& dec, RgbModels& m, const std::uint16_t* last, std::uint16_t* rgb);

inline std::uint8_t foldByte(std::int32_t v) { return std::uint8_t(v); }
inline std::int32_t clampByte(std::int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace zelt::laz
