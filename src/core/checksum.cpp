#include "core/checksum.h"

#include <array>

namespace zelt {
namespace {

// Slicing-by-8 tables: eight bytes per step keeps CRC checks of large pack chunks near memory speed.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeTables(std::uint32_t reflectedPolynomial)
{
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ reflectedPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    return t;
}

constexpr CrcTables kCrc32Tables = makeTables(0xEDB88320u);
constexpr CrcTables kCrc32cTables = makeTables(0x82F63B78u);

std::uint32_t crcRun(const CrcTables& t, const void* data, std::size_t size, std::uint32_t previous)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = ~previous;
    while (size >= 8) {
        std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--)
        c = t[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return ~c;
}

}  // namespace

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t previous)
{
    return crcRun(kCrc32Tables, data, size, previous);
}

std::uint32_t crc32c(const void* data, std::size_t size, std::uint32_t previous)
{
    return crcRun(kCrc32cTables, data, size, previous);
}

std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t start)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = start;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= kFnv1a64Prime;
    }
    return h;
}

}  // namespace zelt
