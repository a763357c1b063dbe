#include "cloud/laz/laz_vlr.h"

#include "cloud/laz/laz_bytes.h"

namespace zelt::laz {

std::uint32_t LazDescription::recordLength() const
{
    std::uint32_t n = 0;
    for (const Item& i : items) n += i.size;
    return n;
}

namespace {

// Item kinds this decoder handles, with the coder version and the byte size each must have (0: any size).
struct Supported {
    ItemType type;
    std::uint16_t version;
    std::uint16_t size;
    Compressor compressor;
};
constexpr Supported kSupported[] = {
    {ItemType::Point10, 2, 20, Compressor::PointwiseChunked},
    {ItemType::GpsTime11, 2, 8, Compressor::PointwiseChunked},
    {ItemType::Rgb12, 2, 6, Compressor::PointwiseChunked},
    {ItemType::Byte, 2, 0, Compressor::PointwiseChunked},
    {ItemType::Point14, 3, 30, Compressor::LayeredChunked},
    {ItemType::Rgb14, 3, 6, Compressor::LayeredChunked},
    {ItemType::RgbNir14, 3, 8, Compressor::LayeredChunked},
    {ItemType::Byte14, 3, 0, Compressor::LayeredChunked},
};

std::string itemName(ItemType t)
{
    switch (t) {
    case ItemType::Byte: return "extra bytes";
    case ItemType::Point10: return "point";
    case ItemType::GpsTime11: return "GPS time";
    case ItemType::Rgb12: return "RGB";
    case ItemType::Wavepacket13: return "wave packet";
    case ItemType::Point14: return "point (LAS 1.4)";
    case ItemType::Rgb14: return "RGB (LAS 1.4)";
    case ItemType::RgbNir14: return "RGB and NIR (LAS 1.4)";
    case ItemType::Wavepacket14: return "wave packet (LAS 1.4)";
    case ItemType::Byte14: return "extra bytes (LAS 1.4)";
    }
    return "item type " + std::to_string(unsigned(t));
}

}  // namespace

bool parseDescription(const std::vector<std::uint8_t>& payload, std::uint16_t recordLength, LazDescription& out,
                      std::string& why)
{
    out = LazDescription{};
    if (payload.size() < 34) {
        why = "its LAZ description record is too short (" + std::to_string(payload.size()) + " bytes)";
        return false;
    }
    const std::uint8_t* p = payload.data();
    const std::uint16_t compressor = get16(p);
    out.coder = get16(p + 2);
    out.chunkSize = get32(p + 12);
    const std::uint16_t itemCount = get16(p + 32);
    if (payload.size() < 34 + 6u * itemCount) {
        why = "its LAZ description record lists " + std::to_string(itemCount) + " items but holds fewer";
        return false;
    }
    if (compressor != 2 && compressor != 3) {
        why = compressor == 1 ? "it uses the unchunked LAZ layout of early writers, which this reader does not decode"
                              : "its LAZ description record names an unknown compressor (" +
                                    std::to_string(compressor) + ")";
        return false;
    }
    out.compressor = Compressor(compressor);
    if (out.coder != 0) {
        why = "its LAZ description record names an unknown entropy coder (" + std::to_string(out.coder) + ")";
        return false;
    }
    if (out.chunkSize == 0) {
        why = "its LAZ description record gives a chunk size of 0 points";
        return false;
    }
    if (itemCount == 0) {
        why = "its LAZ description record lists no items";
        return false;
    }
    bool first = true;
    for (std::uint16_t i = 0; i < itemCount; ++i) {
        const std::uint8_t* q = p + 34 + 6 * i;
        Item item{ItemType(get16(q)), get16(q + 2), get16(q + 4)};
        const Supported* match = nullptr;
        for (const Supported& s : kSupported)
            if (s.type == item.type) match = &s;
        if (!match || match->compressor != out.compressor) {
            why = "its LAZ items include " + itemName(item.type) + ", which this reader does not decode";
            return false;
        }
        if (item.version != match->version) {
            why = "its LAZ " + itemName(item.type) + " item is coded in version " + std::to_string(item.version) +
                  ", which this reader does not decode";
            return false;
        }
        if ((match->size != 0 && item.size != match->size) || item.size == 0) {
            why = "its LAZ " + itemName(item.type) + " item has an impossible size of " + std::to_string(item.size) +
                  " bytes";
            return false;
        }
        const bool isPoint = item.type == ItemType::Point10 || item.type == ItemType::Point14;
        if (first != isPoint) {
            why = "its LAZ items do not begin with exactly one point item";
            return false;
        }
        first = false;
        out.items.push_back(item);
    }
    if (out.recordLength() != recordLength) {
        why = "its LAZ items make records of " + std::to_string(out.recordLength()) +
              " bytes but the header gives a record length of " + std::to_string(recordLength);
        return false;
    }
    return true;
}

}  // namespace zelt::laz
