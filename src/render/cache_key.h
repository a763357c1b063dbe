#pragma once
// Pieces of the cache keys that decide whether a frame's geometry must be rebuilt: FNV-1a over a value's
// bytes, a multiplicative mixer and a double's exact bit pattern.
#include <cstdint>
#include <cstring>

#include "core/checksum.h"

namespace zelt::cachekey {

inline constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ull;

template <class T>
void hashValue(std::uint64_t& h, const T& v)
{
    h = fnv1a64(&v, sizeof v, h);
}

inline std::uint64_t bitsOf(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

}  // namespace zelt::cachekey
