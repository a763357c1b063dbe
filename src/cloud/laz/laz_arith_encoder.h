#pragma once
// Range encoder matching ArithDecoder, with the integer coder on top of it. The reader needs none of it;
// it writes chunk tables, so that files of many chunks (for tests and benchmarks) can be put together from
// the chunks of existing ones.
#include <cstdint>
#include <vector>

#include "cloud/laz/laz_models.h"

namespace zelt::laz {

class ArithEncoder {
public:
    void encodeBit(BitModel& m, std::uint32_t bit);
    void encodeSymbol(SymbolModel& m, std::uint32_t sym);
    void writeBits(std::uint32_t bits, std::uint32_t value);
    // Flushes the interval; the bytes then hold exactly what a decoder reads.
    std::vector<std::uint8_t> finish();

private:
    void carry();
    void renormalize();

    std::uint32_t base_ = 0;
    std::uint32_t length_ = 0xFFFFFFFFu;
    std::vector<std::uint8_t> out_;
};

class IntegerEncoder {
public:
    IntegerEncoder(std::uint32_t bits, std::uint32_t contexts, std::uint32_t bitsHigh = 8);
    void encode(ArithEncoder& enc, std::uint32_t prediction, std::uint32_t real, std::uint32_t context = 0);

private:
    std::uint32_t bits_;
    std::uint32_t bitsHigh_;
    std::vector<SymbolModel> kModels_;
    BitModel corrector0_;
    std::vector<SymbolModel> correctors_;
};

// The bytes of a chunk table (its 8-byte head of version and count included) for chunks of the given byte
// sizes and, when `variable`, point counts.
std::vector<std::uint8_t> encodeChunkTable(const std::vector<std::uint64_t>& points,
                                           const std::vector<std::uint64_t>& bytes, bool variable);

}  // namespace zelt::laz
