/*
 * Hashes 64-bit keys into open-addressing tables: the key's product picks a first slot, and
 * probing steps on, wrapping at the end, to the key or a free slot. The tables never grow, so
 * `expected` must cover all distinct keys; at most half full, they end each probe.
 */
#include "analysis/key_tables.h"

namespace zelt::hgrid {

namespace {

// A power of two at least twice `expected`, and the shift that takes a product's top bits as a slot.
std::pair<std::size_t, int> tableSize(std::size_t expected)
{
    // For 100 expected keys the capacity doubles from 16 to 256 while the shift falls from 60 to
    // 56, leaving 8 bits, exactly 256 slots.
    std::size_t capacity = 16;
    int shift = 60;
    while (capacity < 2 * expected) capacity *= 2, --shift;
    return {capacity, shift};
}

std::uint64_t slotOf(std::uint64_t key, int shift) { return (key * 0x9E3779B97F4A7C15ull) >> shift; }

}  // namespace

KeySet::KeySet(std::size_t expected)
{
    const auto [capacity, shift] = tableSize(expected);
    keys_.assign(capacity, 0);
    used_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = shift;
}

bool KeySet::insert(std::uint64_t key)
{
    std::uint64_t slot = slotOf(key, shift_);
    while (used_[slot]) {
        if (keys_[slot] == key) return false;
        slot = (slot + 1) & mask_;
    }
    used_[slot] = 1;
    keys_[slot] = key;
    return true;
}

KeyNumbers::KeyNumbers(std::size_t expected)
{
    const auto [capacity, shift] = tableSize(expected);
    keys_.assign(capacity, 0);
    numbers_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = shift;
}

std::pair<std::uint32_t, bool> KeyNumbers::numberOf(std::uint64_t key)
{
    std::uint64_t slot = slotOf(key, shift_);
    while (numbers_[slot]) {
        if (keys_[slot] == key) return {numbers_[slot] - 1, false};
        slot = (slot + 1) & mask_;
    }
    keys_[slot] = key;
    // Stored one higher than returned, so 0 can mark a free slot.
    numbers_[slot] = ++count_;
    return {count_ - 1, true};
}

}  // namespace zelt::hgrid
