#pragma once
// Numbers for distinct keys (0, 1, 2, ... in the order first met) in one flat table of their 64-bit hashes, for
// the loops that file a hundred thousand names, keys or records: no node allocated, and none to free, per key.
// The keys are kept by number in a vector the numbering owns (a view such as std::string_view is kept as a view:
// what it views must outlive the numbering). A key whose hash an earlier, other key holds (rare) is kept aside
// under that hash, so every key still has a number of its own; nothing points into the keys' vector, which moves
// as it grows.
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/flat_key_table.h"

namespace zelt {

// Equality of two values by their bytes, for a value laid out with no padding (a padding byte would tell equal
// values apart).
template <class T>
struct SameBytes {
    static_assert(std::is_trivially_copyable_v<T>);
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) == 0; }
};

template <class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class KeyNumbers {
public:
    // Room for `keys` keys before the table grows.
    explicit KeyNumbers(std::size_t keys = 0) : table_(keys) { keys_.reserve(keys); }

    // The key's number, and whether it was given now.
    std::pair<std::uint32_t, bool> numberOf(const Key& key) { return numberOf(key, hashOf(key)); }
    // numberOf for a caller that worked out the key's hash (Hash{}(key)) ahead.
    std::pair<std::uint32_t, bool> numberOf(const Key& key, std::uint64_t hash)
    {
        const auto [hashNumber, fresh] = table_.numberOf(hash);
        if (fresh) {
            firstOfHash_.push_back(give(key));
            return {firstOfHash_.back(), true};
        }
        const long known = numberAmong(key, hash, firstOfHash_[hashNumber]);
        if (known >= 0) return {std::uint32_t(known), false};
        aside_.emplace(hash, std::uint32_t(keys_.size()));
        return {give(key), true};
    }

    // The key's number, or -1 when it has none.
    long find(const Key& key) const
    {
        const std::uint64_t hash = hashOf(key);
        const long hashNumber = table_.find(hash);
        return hashNumber < 0 ? -1 : numberAmong(key, hash, firstOfHash_[std::size_t(hashNumber)]);
    }

    std::size_t size() const { return keys_.size(); }
    // The keys by number.
    const std::vector<Key>& keys() const { return keys_; }
    // The keys by number, handed over: the numbering is left empty.
    std::vector<Key> takeKeys()
    {
        std::vector<Key> keys = std::move(keys_);
        *this = KeyNumbers();
        return keys;
    }

private:
    static std::uint64_t hashOf(const Key& key) { return std::uint64_t(Hash{}(key)); }
    std::uint32_t give(const Key& key)
    {
        keys_.push_back(key);
        return std::uint32_t(keys_.size() - 1);
    }
    // The number of `key`, whose hash's first key is `first`, or -1.
    long numberAmong(const Key& key, std::uint64_t hash, std::uint32_t first) const
    {
        if (Equal{}(keys_[first], key)) return long(first);
        if (aside_.empty()) return -1;
        const auto [begin, end] = aside_.equal_range(hash);
        for (auto it = begin; it != end; ++it)
            if (Equal{}(keys_[it->second], key)) return long(it->second);
        return -1;
    }

    FlatKeyTable<> table_;                    // numbers the hashes in the order first met
    std::vector<std::uint32_t> firstOfHash_;  // by the hash's number: the first key of that hash
    std::vector<Key> keys_;                   // by the key's number
    std::unordered_multimap<std::uint64_t, std::uint32_t> aside_;  // the later keys of a hash held: their numbers
};

}  // namespace zelt
