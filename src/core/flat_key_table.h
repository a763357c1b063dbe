#pragma once
// One open-addressed table of 64-bit keys with linear probing, made for the most keys it will hold: a set, or
// numbers for the keys in the order they are first met (0, 1, 2, ...). Flat arrays instead of a node map, for the
// hot loops that file millions of keys (weld cells, cluster cells, vertex pairs, face keys).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelt {

// Where a key's probe starts: the top bits of a multiplicative hash.
struct HashedKeyPlace {
    static constexpr int kLeastBits = 4;
    static std::size_t slot(std::uint64_t key, int bits) { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }
};

// Place gives each key the slot its probe starts from, in a table of 2^bits slots (bits >= Place::kLeastBits).
template <class Place = HashedKeyPlace>
class FlatKeyTable {
public:
    // A table that stays at most half full while it holds up to `keys` keys; it doubles when more come.
    explicit FlatKeyTable(std::size_t keys = 0) { allocate(bitsFor(keys)); }

    // True when the key was not in the table yet (it is now).
    bool insert(std::uint64_t key)
    {
        grow();
        return fileFrom(key, Place::slot(key, bits_));
    }

    // insert for a caller that places its keys itself, so that keys met together sit together: the probe starts
    // at `start` (modulo the capacity), the same start every time for a key. Such a table never grows: it must be
    // made for all its keys.
    bool insertFrom(std::uint64_t key, std::size_t start)
    {
        assert(size_ < growAt_);
        return fileFrom(key, start & mask_);
    }

    // The key's number in the order keys were first met, and whether it was given now. A table numbers its keys
    // when this is asked before any key is filed otherwise.
    std::pair<std::uint32_t, bool> numberOf(std::uint64_t key)
    {
        if (!numbered()) {
            assert(size_ == 0);
            numbers_.assign(keys_.size(), 0);
        }
        if (key == kFree) {
            if (hasFreeKey_) return {freeKeyNumber_, false};
            hasFreeKey_ = true, freeKeyNumber_ = std::uint32_t(size_++);
            return {freeKeyNumber_, true};
        }
        grow();
        std::uint64_t* const keys = keys_.data();
        const std::size_t mask = mask_;
        std::size_t slot = Place::slot(key, bits_);
        for (; keys[slot] != kFree; slot = (slot + 1) & mask)
            if (keys[slot] == key) return {numbers_[slot], false};
        keys[slot] = key;
        numbers_[slot] = std::uint32_t(size_);
        return {std::uint32_t(size_++), true};
    }

    // The key's number, or -1 when it is not held (a table numbered by numberOf).
    long find(std::uint64_t key) const
    {
        assert(numbered() || size_ == 0);
        if (key == kFree) return hasFreeKey_ ? long(freeKeyNumber_) : -1;
        for (std::size_t slot = Place::slot(key, bits_); keys_[slot] != kFree; slot = (slot + 1) & mask_)
            if (keys_[slot] == key) return long(numbers_[slot]);
        return -1;
    }

    // Whether the key is held (a set or a numbered table).
    bool contains(std::uint64_t key) const
    {
        if (key == kFree) return hasFreeKey_;
        for (std::size_t slot = Place::slot(key, bits_); keys_[slot] != kFree; slot = (slot + 1) & mask_)
            if (keys_[slot] == key) return true;
        return false;
    }

    // Asks the caches for the slots where the key's probe starts, ahead of a lookup.
    void prefetch(std::uint64_t key) const
    {
        const std::size_t slot = Place::slot(key, bits_);
        __builtin_prefetch(keys_.data() + slot);
        if (numbered()) __builtin_prefetch(numbers_.data() + slot);
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return keys_.size(); }

    // Empties the table, keeping its size.
    void clear()
    {
        std::fill(keys_.begin(), keys_.end(), kFree);
        hasFreeKey_ = false;
        size_ = 0;
    }

private:
    static constexpr std::uint64_t kFree = ~std::uint64_t(0);  // marks a free slot; that key itself is held aside

    static int bitsFor(std::size_t keys)
    {
        int bits = Place::kLeastBits;
        while ((std::size_t(1) << bits) < 2 * keys) ++bits;
        return bits;
    }

    bool numbered() const { return !numbers_.empty(); }

    // Files the key probing from slot: true when it is new.
    bool fileFrom(std::uint64_t key, std::size_t slot)
    {
        if (key == kFree) {
            if (hasFreeKey_) return false;
            hasFreeKey_ = true, freeKeyNumber_ = std::uint32_t(size_++);
            return true;
        }
        std::uint64_t* const keys = keys_.data();  // locals: a key's store could otherwise alias the members
        const std::size_t mask = mask_;
        for (; keys[slot] != kFree; slot = (slot + 1) & mask)
            if (keys[slot] == key) return false;
        keys[slot] = key;
        if (numbered()) numbers_[slot] = std::uint32_t(size_);
        ++size_;
        return true;
    }

    void allocate(int bits, bool withNumbers = false)
    {
        bits_ = bits;
        mask_ = (std::size_t(1) << bits) - 1;
        growAt_ = (mask_ + 1) / 2;
        keys_.assign(mask_ + 1, kFree);
        if (withNumbers) numbers_.assign(mask_ + 1, 0);
    }

    // Doubles the table before the key that would fill it past half.
    void grow()
    {
        if (size_ < growAt_) return;
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<std::uint32_t> numbers = std::move(numbers_);
        allocate(bits_ + 1, !numbers.empty());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == kFree) continue;
            std::size_t slot = Place::slot(keys[i], bits_);
            while (keys_[slot] != kFree) slot = (slot + 1) & mask_;
            keys_[slot] = keys[i];
            if (numbered()) numbers_[slot] = numbers[i];
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> numbers_;  // beside keys_, for a numbered table
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    std::size_t growAt_ = 0;  // the size at which the next new key doubles the table
    int bits_ = 0;
    bool hasFreeKey_ = false;
    std::uint32_t freeKeyNumber_ = 0;
};

// A value per 64-bit key beside a numbered table, the keys kept in the order first met: the flat counterpart of a
// hash map that only grows (or is emptied whole), for maps over millions of ids.
template <class Value>
class FlatKeyMap {
public:
    explicit FlatKeyMap(std::size_t keys = 0) : table_(keys) {}

    // The key's value, made (value-initialised) when the key is new.
    Value& operator[](std::uint64_t key)
    {
        const auto [number, fresh] = table_.numberOf(key);
        if (fresh) keys_.push_back(key), values_.emplace_back();
        return values_[number];
    }
    // The key's value, or null when it is not held.
    const Value* find(std::uint64_t key) const
    {
        const long number = table_.find(key);
        return number < 0 ? nullptr : &values_[std::size_t(number)];
    }
    bool contains(std::uint64_t key) const { return table_.contains(key); }
    std::size_t size() const { return keys_.size(); }
    const std::vector<std::uint64_t>& keys() const { return keys_; }  // in the order first met
    void clear()
    {
        table_.clear();
        keys_.clear();
        values_.clear();
    }

private:
    FlatKeyTable<> table_;
    std::vector<std::uint64_t> keys_;
    std::vector<Value> values_;
};

}  // namespace zelt
