#pragma once
// Open-addressed tables of 64-bit keys (weld cells, micrometre points, vertex pairs), each made for the most keys
// it will hold.
#include <cstdint>
#include <utility>
#include <vector>

namespace zelt::hgrid {

// A set of 64-bit keys in one open-addressed table, made for at most `expected` keys.
class KeySet {
public:
    explicit KeySet(std::size_t expected);
    // True when the key was not in the set yet.
    bool insert(std::uint64_t key);

private:
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint8_t> used_;
    std::uint64_t mask_ = 0;
    int shift_ = 64;
};

// Numbers for 64-bit keys in the order they are first met: 0, 1, 2, ...; made for at most `expected` keys.
class KeyNumbers {
public:
    explicit KeyNumbers(std::size_t expected);
    // The key's number, and whether it was given now.
    std::pair<std::uint32_t, bool> numberOf(std::uint64_t key);
    std::uint32_t size() const { return count_; }

private:
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> numbers_;  // number + 1; 0 is an empty slot
    std::uint64_t mask_ = 0;
    int shift_ = 64;
    std::uint32_t count_ = 0;
};

}  // namespace zelt::hgrid
