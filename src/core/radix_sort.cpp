#include "core/radix_sort.h"

#include <array>

namespace zelt {

void radixSortByKey(std::vector<KeyedIndex>& items)
{
    constexpr int kBits = 11;
    constexpr int kDigits = (64 + kBits - 1) / kBits;
    constexpr std::size_t kBuckets = std::size_t(1) << kBits;
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<std::array<std::uint32_t, kBuckets>> counts(kDigits);
    for (auto& c : counts) c.fill(0);
    for (const KeyedIndex& item : items)
        for (int d = 0; d < kDigits; ++d) ++counts[std::size_t(d)][(item.key >> (d * kBits)) & (kBuckets - 1)];
    std::vector<KeyedIndex> scratch(n);
    std::vector<KeyedIndex>* from = &items;
    std::vector<KeyedIndex>* to = &scratch;
    for (int d = 0; d < kDigits; ++d) {
        auto& count = counts[std::size_t(d)];
        const std::uint64_t first = ((*from)[0].key >> (d * kBits)) & (kBuckets - 1);
        if (count[first] == n) continue;  // every key has this digit
        std::uint32_t offset = 0;
        for (auto& c : count) {
            const std::uint32_t here = c;
            c = offset;
            offset += here;
        }
        for (const KeyedIndex& item : *from) (*to)[count[(item.key >> (d * kBits)) & (kBuckets - 1)]++] = item;
        std::swap(from, to);
    }
    if (from != &items) items.swap(scratch);
}

}  // namespace zelt
