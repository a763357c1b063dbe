#include "cloud/laz/laz_arith_encoder.h"

#include <algorithm>

#include "cloud/laz/laz_arith_decoder.h"
#include "cloud/laz/laz_bytes.h"

namespace zelt::laz {

void ArithEncoder::carry()
{
    for (std::size_t i = out_.size(); i-- > 0;) {
        if (out_[i] != 0xFF) {
            ++out_[i];
            return;
        }
        out_[i] = 0;
    }
}

void ArithEncoder::renormalize()
{
    do {
        out_.push_back(std::uint8_t(base_ >> 24));
        base_ <<= 8;
    } while ((length_ <<= 8) < kMinLength);
}

void ArithEncoder::encodeBit(BitModel& m, std::uint32_t bit)
{
    const std::uint32_t x = m.bit0Prob * (length_ >> kBitLengthShift);
    if (bit == 0) {
        length_ = x;
        ++m.bit0Count;
    } else {
        const std::uint32_t before = base_;
        base_ += x;
        length_ -= x;
        if (before > base_) carry();
    }
    if (length_ < kMinLength) renormalize();
    if (--m.bitsUntilUpdate == 0) m.update();
}

void ArithEncoder::encodeSymbol(SymbolModel& m, std::uint32_t sym)
{
    const std::uint32_t before = base_;
    std::uint32_t x;
    if (sym == m.lastSymbol) {
        x = m.distribution[sym] * (length_ >> kSymbolLengthShift);
        base_ += x;
        length_ -= x;
    } else {
        length_ >>= kSymbolLengthShift;
        x = m.distribution[sym] * length_;
        base_ += x;
        length_ = m.distribution[sym + 1] * length_ - x;
    }
    if (before > base_) carry();
    if (length_ < kMinLength) renormalize();
    ++m.symbolCount[sym];
    if (--m.symbolsUntilUpdate == 0) m.update();
}

void ArithEncoder::writeBits(std::uint32_t bits, std::uint32_t value)
{
    if (bits > 19) {
        writeBits(16, value & 0xFFFF);
        value >>= 16;
        bits -= 16;
    }
    const std::uint32_t before = base_;
    length_ >>= bits;
    base_ += value * length_;
    if (before > base_) carry();
    if (length_ < kMinLength) renormalize();
}

std::vector<std::uint8_t> ArithEncoder::finish()
{
    const std::uint32_t before = base_;
    bool anotherByte = true;
    if (length_ > 2 * kMinLength) {
        base_ += kMinLength;
        length_ = kMinLength >> 1;
    } else {
        base_ += kMinLength >> 1;
        length_ = kMinLength >> 9;
        anotherByte = false;
    }
    if (before > base_) carry();
    renormalize();
    // The decoder reads four bytes ahead: pad so that it ends exactly at the end.
    out_.push_back(0);
    out_.push_back(0);
    if (anotherByte) out_.push_back(0);
    return std::move(out_);
}

IntegerEncoder::IntegerEncoder(std::uint32_t bits, std::uint32_t contexts, std::uint32_t bitsHigh)
    : bits_(bits == 0 || bits > 32 ? 32 : bits), bitsHigh_(bitsHigh)
{
    for (std::uint32_t i = 0; i < contexts; ++i) kModels_.emplace_back(bits_ + 1);
    for (std::uint32_t k = 1; k <= bits_; ++k) correctors_.emplace_back(k <= bitsHigh_ ? 1u << k : 1u << bitsHigh_);
}

void IntegerEncoder::encode(ArithEncoder& enc, std::uint32_t prediction, std::uint32_t real, std::uint32_t context)
{
    std::int64_t c = std::int64_t(real) - std::int64_t(prediction);
    if (bits_ < 32) {
        const std::int64_t range = std::int64_t(1) << bits_;
        if (c < -(range / 2)) c += range;
        else if (c > range / 2 - 1) c -= range;
    } else {
        c = std::int32_t(std::uint32_t(real - prediction));
    }
    std::uint32_t k = 0;
    for (std::uint64_t c1 = std::uint64_t(c <= 0 ? -c : c - 1); c1; c1 >>= 1) ++k;
    enc.encodeSymbol(kModels_[context], k);
    if (k == 0) {
        enc.encodeBit(corrector0_, std::uint32_t(c));
        return;
    }
    if (k >= 32) return;
    c = c < 0 ? c + (std::int64_t(1) << k) - 1 : c - 1;
    if (k <= bitsHigh_) {
        enc.encodeSymbol(correctors_[k - 1], std::uint32_t(c));
    } else {
        const std::uint32_t lowBits = k - bitsHigh_;
        enc.encodeSymbol(correctors_[k - 1], std::uint32_t(c >> lowBits));
        enc.writeBits(lowBits, std::uint32_t(c & ((std::int64_t(1) << lowBits) - 1)));
    }
}

std::vector<std::uint8_t> encodeChunkTable(const std::vector<std::uint64_t>& points,
                                           const std::vector<std::uint64_t>& bytes, bool variable)
{
    ArithEncoder enc;
    IntegerEncoder ic(32, 2);
    std::uint32_t lastPoints = 0, lastBytes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (variable) {
            ic.encode(enc, lastPoints, std::uint32_t(points[i]), 0);
            lastPoints = std::uint32_t(points[i]);
        }
        ic.encode(enc, lastBytes, std::uint32_t(bytes[i]), 1);
        lastBytes = std::uint32_t(bytes[i]);
    }
    std::vector<std::uint8_t> body = enc.finish();
    std::vector<std::uint8_t> table(8 + body.size());
    put32(table.data(), 0);
    put32(table.data() + 4, std::uint32_t(bytes.size()));
    std::copy(body.begin(), body.end(), table.begin() + 8);
    return table;
}

}  // namespace zelt::laz
