#pragma once
// Text wrapped at its blanks only. The library's own wrapping may also break after a full stop or a comma, which
// cuts a file name such as "job.json" in two; paragraphs that name files are drawn with this instead.
#include <functional>
#include <string_view>
#include <vector>

namespace zelt::ui {

// The lines of `text` no wider than `width` by `measure`, broken at spaces (the spaces at a break dropped); a word
// wider than the width has a line of its own.
std::vector<std::string_view> wrapAtBlanks(std::string_view text, float width,
                                           const std::function<float(std::string_view)>& measure);
// A line too wide for `width` whose last sentence is the one to read (the advice after what happened): `head`, the
// start to draw cut short, and `tail`, the last sentence, drawn whole after it. Empty when the line fits, has one
// sentence, or its last sentence leaves no room for the first `keepHead` characters beside it.
struct LastSentenceCut {
    std::string_view head, tail;
};
LastSentenceCut cutKeepingLastSentence(std::string_view line, float width, std::size_t keepHead,
                                       const std::function<float(std::string_view)>& measure);
// The paragraph wrapped at the blanks to the room left on the line, as one item.
void textWrappedAtBlanks(std::string_view text);

}  // namespace zelt::ui
