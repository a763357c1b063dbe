#pragma once
// Stable sort of indices by 64-bit keys (least significant digit first), for the large key arrays where a
// comparison sort's n log n and its branches cost more than a few passes over the data.
#include <cstdint>
#include <vector>

namespace zelt {

struct KeyedIndex {
    std::uint64_t key = 0;
    std::uint32_t index = 0;
};

// Sorts by key; equal keys keep their order. Digits that every key shares cost no pass.
void radixSortByKey(std::vector<KeyedIndex>& items);

}  // namespace zelt
