#pragma once
// Adaptive probability models of the LAZ arithmetic coder: a binary model and a multi-symbol model whose
// counts are rescaled periodically, plus the running median of five that predicts coordinate differences.
#include <cstdint>
#include <memory>
#include <vector>

namespace zelt::laz {

inline constexpr std::uint32_t kBitLengthShift = 13;
inline constexpr std::uint32_t kBitMaxCount = 1u << kBitLengthShift;
inline constexpr std::uint32_t kSymbolLengthShift = 15;
inline constexpr std::uint32_t kSymbolMaxCount = 1u << kSymbolLengthShift;

struct BitModel {
    BitModel() { reset(); }
    void reset();
    void update();

    std::uint32_t bit0Count = 1;
    std::uint32_t bitCount = 2;
    std::uint32_t bit0Prob = 1u << (kBitLengthShift - 1);
    std::uint32_t bitsUntilUpdate = 4;
    std::uint32_t updateCycle = 4;
};

struct SymbolModel {
    explicit SymbolModel(std::uint32_t count);
    void reset();
    void update();

    std::uint32_t symbols;
    std::uint32_t lastSymbol;
    std::uint32_t tableSize = 0;   // 0: no lookup table, the decoder bisects the distribution
    std::uint32_t tableShift = 0;
    std::uint32_t totalCount = 0;
    std::uint32_t updateCycle = 0;
    std::uint32_t symbolsUntilUpdate = 0;
    std::vector<std::uint32_t> distribution;
    std::vector<std::uint32_t> symbolCount;
    std::vector<std::uint32_t> decoderTable;
};

// Symbol models chosen by a context value, each made when its context first occurs: most files use a few.
class LazyModels {
public:
    LazyModels(std::uint32_t contexts, std::uint32_t symbols) : symbols_(symbols), models_(contexts) {}
    SymbolModel& operator[](std::uint32_t i)
    {
        auto& m = models_[i];
        if (!m) m = std::make_unique<SymbolModel>(symbols_);
        return *m;
    }

private:
    std::uint32_t symbols_;
    std::vector<std::unique_ptr<SymbolModel>> models_;
};

// Median of the last five values, kept as a sorted window that alternately drops its low or high end.
class Median5 {
public:
    void reset()
    {
        for (auto& v : values_) v = 0;
        high_ = true;
    }
    std::int32_t get() const { return values_[2]; }
    void add(std::int32_t v);

private:
    std::int32_t values_[5] = {0, 0, 0, 0, 0};
    bool high_ = true;
};

}  // namespace zelt::laz
