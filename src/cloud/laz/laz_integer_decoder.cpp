/*
 * Reads correctors for IntegerDecoder::decode, which adds them to its predictions; the models used
 * here adapt, so values must be read in the order they were coded.
 */
#include "cloud/laz/laz_integer_decoder.h"

namespace zelt::laz {

IntegerDecoder::IntegerDecoder(std::uint32_t bits, std::uint32_t contexts, std::uint32_t bitsHigh)
    : bits_(bits == 0 || bits > 32 ? 32 : bits), bitsHigh_(bitsHigh)
{
    // The lowest value of the width, such as -32768 for 16 bits; it is the corrector for k = 32,
    // which has no further bits to read.
    corrMin_ = bits_ < 32 ? -(std::int64_t(1) << (bits_ - 1)) : std::int64_t(INT32_MIN);
    kModels_.resize(contexts);
    correctors_.resize(bits_);
}

std::int32_t IntegerDecoder::readCorrector(ArithDecoder& dec, SymbolModel& kModel)
{
    k_ = dec.decodeSymbol(kModel);
    if (k_ == 0) return std::int32_t(dec.decodeBit(corrector0_));
    if (k_ >= 32) return std::int32_t(corrMin_);
    auto& model = correctors_[k_ - 1];
    if (!model) model = std::make_unique<SymbolModel>(k_ <= bitsHigh_ ? 1u << k_ : 1u << bitsHigh_);
    std::int64_t c;
    if (k_ <= bitsHigh_) {
        c = dec.decodeSymbol(*model);
    } else {
        const std::uint32_t lowBits = k_ - bitsHigh_;
        c = dec.decodeSymbol(*model);
        c = (c << lowBits) | dec.readBits(lowBits);
    }
    // Correctors of length k lie in [-(2^k - 1), -2^(k-1)] and [2^(k-1) + 1, 2^k]; they are coded shifted
    // into [0, 2^k).
    if (c >= (std::int64_t(1) << (k_ - 1)))
        c += 1;
    else
        c -= (std::int64_t(1) << k_) - 1;
    return std::int32_t(std::uint32_t(std::uint64_t(c)));
}

}  // namespace zelt::laz
