#pragma once
// The place of a text in a list of distinct texts, for a walk that asks for most of them in the list's order
// (the objects of a push as their records came): the text after the last one found is tried first, and a
// table of the whole list, a hash lookup and a cache miss each among a hundred thousand texts, is made and
// asked only for a text met out of turn.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text_numbers.h"

namespace zelt {

template <class Text>
class TextsInTurn {
public:
    // `texts` holds no text twice and outlives this, unchanged.
    explicit TextsInTurn(const std::vector<Text>& texts) : texts_(texts) {}

    // The text's place in the list, or -1.
    long find(std::string_view text)
    {
        if (next_ < texts_.size() && std::string_view(texts_[next_]) == text) return long(next_++);
        if (!table_) {
            table_.emplace(texts_.size());
            for (const Text& t : texts_) table_->numberOf(std::string_view(t));
        }
        const long place = table_->find(text);
        if (place >= 0) next_ = std::size_t(place) + 1;
        return place;
    }

private:
    const std::vector<Text>& texts_;
    std::size_t next_ = 0;
    std::optional<TextNumbers> table_;
};

}  // namespace zelt
