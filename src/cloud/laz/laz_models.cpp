/*
 * Keeps the statistics by which the arithmetic decoder splits its interval, and the median that
 * predicts coordinate steps. Models count in whole cycles: update adds the finished cycle to the
 * total, halves the counts when they grow too large, rebuilds the probabilities and sets a longer
 * cycle, up to a cap.
 */
#include "cloud/laz/laz_models.h"

namespace zelt::laz {

void BitModel::reset()
{
    bit0Count = 1;
    bitCount = 2;
    bit0Prob = 1u << (kBitLengthShift - 1);
    updateCycle = bitsUntilUpdate = 4;
}

void BitModel::update()
{
    bitCount += updateCycle;
    if (bitCount > kBitMaxCount) {
        bitCount = (bitCount + 1) >> 1;
        bit0Count = (bit0Count + 1) >> 1;
        // Rounding up can make both counts equal; the extra one keeps the probability of a zero
        // below 1, so a one stays codable.
        if (bit0Count == bitCount) ++bitCount;
    }
    const std::uint32_t scale = 0x80000000u / bitCount;
    bit0Prob = (bit0Count * scale) >> (31 - kBitLengthShift);
    updateCycle = (5 * updateCycle) >> 2;
    if (updateCycle > 64) updateCycle = 64;
    bitsUntilUpdate = updateCycle;
}

SymbolModel::SymbolModel(std::uint32_t count) : symbols(count), lastSymbol(count - 1)
{
    if (symbols > 16) {
        std::uint32_t tableBits = 3;
        while (symbols > (1u << (tableBits + 2))) ++tableBits;
        tableSize = 1u << tableBits;
        tableShift = kSymbolLengthShift - tableBits;
        // Two extra entries, because the fill in update writes up to index tableSize + 1.
        decoderTable.assign(tableSize + 2, 0);
    }
    distribution.assign(symbols, 0);
    symbolCount.assign(symbols, 1);
    reset();
}

void SymbolModel::reset()
{
    for (auto& c : symbolCount) c = 1;
    totalCount = 0;
    // Makes update arrive at a total equal to the sum of the ones; the short first cycle must be
    // set after it, as update changes the cycle.
    updateCycle = symbols;
    update();
    symbolsUntilUpdate = updateCycle = (symbols + 6) >> 1;
}

void SymbolModel::update()
{
    totalCount += updateCycle;
    if (totalCount > kSymbolMaxCount) {
        totalCount = 0;
        for (auto& c : symbolCount) {
            // Rounding up keeps counts at 1 or more, so no symbol loses its share of the interval.
            c = (c + 1) >> 1;
            totalCount += c;
        }
    }
    std::uint32_t sum = 0;
    const std::uint32_t scale = 0x80000000u / totalCount;
    if (tableSize == 0) {
        for (std::uint32_t k = 0; k < symbols; ++k) {
            distribution[k] = (scale * sum) >> (31 - kSymbolLengthShift);
            sum += symbolCount[k];
        }
    } else {
        // Entry s gets the last symbol that starts in a slot before s. In a fresh 128-symbol model
        // four symbols share a slot, so entry 1 is 3.
        std::uint32_t s = 0;
        for (std::uint32_t k = 0; k < symbols; ++k) {
            distribution[k] = (scale * sum) >> (31 - kSymbolLengthShift);
            sum += symbolCount[k];
            const std::uint32_t w = distribution[k] >> tableShift;
            while (s < w) decoderTable[++s] = k - 1;
        }
        decoderTable[0] = 0;
        while (s <= tableSize) decoderTable[++s] = symbols - 1;
    }
    updateCycle = (5 * updateCycle) >> 2;
    const std::uint32_t maxCycle = (symbols + 6) << 3;
    if (updateCycle > maxCycle) updateCycle = maxCycle;
    symbolsUntilUpdate = updateCycle;
}

// Drops the largest value while high_ is set, else the smallest; the flag flips when v lands in
// the half that loses one. From zeros, adding 10, 20 and 30 leaves 0, 0, 10, 20, 30.
void Median5::add(std::int32_t v)
{
    auto& a = values_;
    if (high_) {
        if (v < a[2]) {
            a[4] = a[3];
            a[3] = a[2];
            if (v < a[0]) {
                a[2] = a[1];
                a[1] = a[0];
                a[0] = v;
            } else if (v < a[1]) {
                a[2] = a[1];
                a[1] = v;
            } else {
                a[2] = v;
            }
        } else {
            if (v < a[3]) {
                a[4] = a[3];
                a[3] = v;
            } else {
                a[4] = v;
            }
            high_ = false;
        }
    } else {
        if (a[2] < v) {
            a[0] = a[1];
            a[1] = a[2];
            if (a[4] < v) {
                a[2] = a[3];
                a[3] = a[4];
                a[4] = v;
            } else if (a[3] < v) {
                a[2] = a[3];
                a[3] = v;
            } else {
                a[2] = v;
            }
        } else {
            if (a[1] < v) {
                a[0] = a[1];
                a[1] = v;
            } else {
                a[0] = v;
            }
            high_ = true;
        }
    }
}

}  // namespace zelt::laz
