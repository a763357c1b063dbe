#pragma once
// The description record of a LAZ file: how the points are compressed and which items make up a record.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt::laz {

enum class Compressor : std::uint16_t { None = 0, Pointwise = 1, PointwiseChunked = 2, LayeredChunked = 3 };

enum class ItemType : std::uint16_t {
    Byte = 0,
    Point10 = 6,
    GpsTime11 = 7,
    Rgb12 = 8,
    Wavepacket13 = 9,
    Point14 = 10,
    Rgb14 = 11,
    RgbNir14 = 12,
    Wavepacket14 = 13,
    Byte14 = 14,
};

struct Item {
    ItemType type;
    std::uint16_t size;
    std::uint16_t version;
};

inline constexpr std::uint32_t kVariableChunkSize = 0xFFFFFFFFu;

struct LazDescription {
    Compressor compressor = Compressor::None;
    std::uint16_t coder = 0;
    std::uint32_t chunkSize = 0;   // points per chunk, or kVariableChunkSize when the chunk table says
    std::vector<Item> items;
    std::uint32_t recordLength() const;
};

// Parses and checks the record's payload against the record length of the header. On failure `why` gets
// the reason (a clause, without the file name).
bool parseDescription(const std::vector<std::uint8_t>& payload, std::uint16_t recordLength, LazDescription& out,
                      std::string& why);

}  // namespace zelt::laz
