#pragma once
// The ending of a counted English word: none for one, "s" for any other count ("1 pair", "0 pairs", "3 pairs").
#include <concepts>

namespace zelt {

template <std::integral Count>
constexpr const char* plural(Count n)
{
    return n == 1 ? "" : "s";
}

}  // namespace zelt
