#pragma once
// The ending of a counted English word: none for one, "s" for any other count ("1 pair", "0 pairs", "3 pairs").
// Words whose plural is not theirs plus "s", and words that agree with a count, take the two-word form:
// plural(n, "entry", "entries"), plural(n, "it was", "they were").
#include <concepts>

namespace zelt {

template <std::integral Count>
constexpr const char* plural(Count n, const char* one, const char* other)
{
    return n == 1 ? one : other;
}

template <std::integral Count>
constexpr const char* plural(Count n)
{
    return plural(n, "", "s");
}

}  // namespace zelt
