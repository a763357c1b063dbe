#pragma once
// Decoder of integers coded as a prediction plus a corrector: the corrector's bit length k is coded with a
// model per context, then the corrector itself within its 2^k interval (high bits modelled, low bits raw).
#include <cstdint>
#include <memory>
#include <vector>

#include "cloud/laz/laz_arith_decoder.h"

namespace zelt::laz {

class IntegerDecoder {
public:
    IntegerDecoder(std::uint32_t bits, std::uint32_t contexts, std::uint32_t bitsHigh = 8);

    // Returns the prediction plus the decoded corrector, wrapped to `bits` (callers keep the low bits).
    std::uint32_t decode(ArithDecoder& dec, std::uint32_t prediction, std::uint32_t context = 0)
    {
        auto& kModel = kModels_[context];
        if (!kModel) kModel = std::make_unique<SymbolModel>(bits_ + 1);
        const std::int32_t c = readCorrector(dec, *kModel);
        std::uint32_t real = prediction + std::uint32_t(c);
        if (bits_ < 32) real &= (1u << bits_) - 1;
        return real;
    }
    // Bit length of the last corrector, a context for the following coordinate.
    std::uint32_t lastK() const { return k_; }

private:
    std::int32_t readCorrector(ArithDecoder& dec, SymbolModel& kModel);

    std::uint32_t bits_;
    std::uint32_t bitsHigh_;
    std::int64_t corrMin_;
    std::uint32_t k_ = 0;
    // Models are made on first use: a chunk starts many decoders and most contexts and corrector lengths
    // never occur in it.
    std::vector<std::unique_ptr<SymbolModel>> kModels_;
    BitModel corrector0_;
    std::vector<std::unique_ptr<SymbolModel>> correctors_;  // index k-1 for k = 1..bits
};

}  // namespace zelt::laz
