#pragma once
// Numbers for distinct texts (0, 1, 2, ... in the order first met) in one flat table of their 64-bit hashes, for
// the loops that file a hundred thousand names or keys: no node allocated, and none to free, per text. Texts are
// viewed, not copied: each must outlive the table. A text whose hash an earlier, other text holds (rare) is kept
// aside in a map, so every text still has a number of its own.
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/flat_key_table.h"

namespace zelt {

template <class Hash = std::hash<std::string_view>>
class BasicTextNumbers {
public:
    // Room for `texts` texts before the table grows.
    explicit BasicTextNumbers(std::size_t texts = 0) : table_(texts) { texts_.reserve(texts); }

    // The text's number, and whether it was given now.
    std::pair<std::uint32_t, bool> numberOf(std::string_view text)
    {
        const auto [hashNumber, fresh] = table_.numberOf(hashOf(text));
        if (fresh) {
            textOfHash_.push_back(give(text));
            return {textOfHash_.back(), true};
        }
        const std::uint32_t first = textOfHash_[hashNumber];
        if (texts_[first] == text) return {first, false};
        const auto [aside, added] = aside_.try_emplace(text, std::uint32_t(texts_.size()));
        if (added) give(text);
        return {aside->second, added};
    }

    // The text's number, or -1 when it has none.
    long find(std::string_view text) const
    {
        const long hashNumber = table_.find(hashOf(text));
        if (hashNumber < 0) return -1;
        const std::uint32_t first = textOfHash_[std::size_t(hashNumber)];
        if (texts_[first] == text) return long(first);
        const auto aside = aside_.find(text);
        return aside == aside_.end() ? -1 : long(aside->second);
    }

    std::size_t size() const { return texts_.size(); }

private:
    static std::uint64_t hashOf(std::string_view text) { return std::uint64_t(Hash{}(text)); }
    std::uint32_t give(std::string_view text)
    {
        texts_.push_back(text);
        return std::uint32_t(texts_.size() - 1);
    }

    FlatKeyTable<> table_;                   // numbers the hashes in the order first met
    std::vector<std::uint32_t> textOfHash_;  // by the hash's number: the first text of that hash
    std::vector<std::string_view> texts_;    // by the text's number
    std::unordered_map<std::string_view, std::uint32_t> aside_;
};
using TextNumbers = BasicTextNumbers<>;

}  // namespace zelt
