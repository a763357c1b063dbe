#pragma once
// GPS time prediction shared by the point-wise GPS time item and the layered point item: up to four
// sequences of times, each with its last difference, so that interleaved flight lines predict well.
#include <cstdint>

#include "cloud/laz/laz_arith_decoder.h"
#include "cloud/laz/laz_integer_decoder.h"

namespace zelt::laz {

class GpsTimeDecoder {
public:
    // `layered`: the layered coding, which signals unchanged times outside this model and so has one
    // code fewer for "no change".
    explicit GpsTimeDecoder(bool layered);
    void init(std::uint64_t firstTimeBits);
    // Decodes the next time; returns its bits (an IEEE double).
    std::uint64_t decode(ArithDecoder& dec);
    std::uint64_t current() const { return time_[last_]; }

private:
    bool decodeOnce(ArithDecoder& dec);  // false when it switched sequence and must decode again
    void readFull(ArithDecoder& dec);

    bool layered_;
    std::uint32_t last_ = 0, next_ = 0;
    std::uint64_t time_[4] = {0, 0, 0, 0};
    std::int32_t diff_[4] = {0, 0, 0, 0};
    std::int32_t extremeCounter_[4] = {0, 0, 0, 0};
    SymbolModel multi_;
    SymbolModel zeroDiff_;
    IntegerDecoder ic_;
};

}  // namespace zelt::laz
