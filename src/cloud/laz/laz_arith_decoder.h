#pragma once
// Range decoder of the LAZ entropy coder over one block of bytes. It never reads outside the block: bytes
// wanted past its end read as zero and are counted, so a damaged or short block is seen afterwards instead
// of running off the buffer.
#include <cstddef>
#include <cstdint>

#include "cloud/laz/laz_models.h"

namespace zelt::laz {

inline constexpr std::uint32_t kMinLength = 0x01000000u;
inline constexpr std::uint32_t kMaxLength = 0xFFFFFFFFu;

class ArithDecoder {
public:
    // Starts decoding at `data` (reads the first four bytes of the block).
    void init(const std::uint8_t* data, std::size_t size)
    {
        data_ = data;
        size_ = size;
        pos_ = 0;
        overrun_ = 0;
        length_ = kMaxLength;
        value_ = 0;
        for (int i = 0; i < 4; ++i) value_ = (value_ << 8) | nextByte();
    }

    // Bytes taken from the block so far, and how many were wanted past its end.
    std::size_t consumed() const { return pos_; }
    std::size_t overrun() const { return overrun_; }
    std::size_t size() const { return size_; }

    std::uint32_t decodeBit(BitModel& m)
    {
        const std::uint32_t x = m.bit0Prob * (length_ >> kBitLengthShift);
        std::uint32_t sym;
        if (value_ < x) {
            sym = 0;
            length_ = x;
            ++m.bit0Count;
        } else {
            sym = 1;
            value_ -= x;
            length_ -= x;
        }
        if (length_ < kMinLength) renormalize();
        if (--m.bitsUntilUpdate == 0) m.update();
        return sym;
    }

    std::uint32_t decodeSymbol(SymbolModel& m)
    {
        // Locals, so that the stores into the model's counts do not force the state back to memory.
        std::uint32_t value = value_, length = length_;
        std::uint32_t n, sym, x, y = length;
        const std::uint32_t* distribution = m.distribution.data();
        if (m.tableSize != 0) {
            length >>= kSymbolLengthShift;
            const std::uint32_t dv = value / length;
            std::uint32_t t = dv >> m.tableShift;
            if (t > m.tableSize) t = m.tableSize;  // only damaged data gets here
            sym = m.decoderTable[t];
            n = m.decoderTable[t + 1] + 1;
            while (n > sym + 1) {
                const std::uint32_t k = (sym + n) >> 1;
                if (distribution[k] > dv)
                    n = k;
                else
                    sym = k;
            }
            x = distribution[sym] * length;
            if (sym != m.lastSymbol) y = distribution[sym + 1] * length;
        } else {
            x = sym = 0;
            length >>= kSymbolLengthShift;
            n = m.symbols;
            std::uint32_t k = n >> 1;
            do {
                const std::uint32_t z = length * distribution[k];
                if (z > value) {
                    n = k;
                    y = z;
                } else {
                    sym = k;
                    x = z;
                }
            } while ((k = (sym + n) >> 1) != sym);
        }
        value_ = value - x;
        length_ = y - x;
        if (length_ < kMinLength) renormalize();
        ++m.symbolCount[sym];
        if (--m.symbolsUntilUpdate == 0) m.update();
        return sym;
    }

    // Equiprobable bits, as the coder writes raw values.
    std::uint32_t readBits(std::uint32_t bits)
    {
        if (bits > 19) {
            const std::uint32_t low = readShort();
            const std::uint32_t high = readBits(bits - 16);
            return (high << 16) | low;
        }
        length_ >>= bits;
        std::uint32_t sym = value_ / length_;
        value_ -= length_ * sym;
        if (length_ < kMinLength) renormalize();
        return sym & ((1u << bits) - 1);
    }
    std::uint32_t readShort()
    {
        length_ >>= 16;
        std::uint32_t sym = value_ / length_;
        value_ -= length_ * sym;
        if (length_ < kMinLength) renormalize();
        return sym & 0xFFFFu;
    }
    std::uint32_t readInt()
    {
        const std::uint32_t low = readShort();
        const std::uint32_t high = readShort();
        return (high << 16) | low;
    }

private:
    std::uint32_t nextByte()
    {
        if (pos_ < size_) return data_[pos_++];
        ++overrun_;
        return 0;
    }
    void renormalize()
    {
        do {
            value_ = (value_ << 8) | nextByte();
        } while ((length_ <<= 8) < kMinLength);
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    std::size_t overrun_ = 0;
    std::uint32_t value_ = 0;
    std::uint32_t length_ = kMaxLength;
};

}  // namespace zelt::laz
