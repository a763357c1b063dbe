#pragma once
// Sequential reads from a chunk held in memory, refusing to step past its end.
#include <cstddef>
#include <cstdint>

#include "cloud/laz/laz_bytes.h"

namespace zelt::laz {

struct Cursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    std::size_t left() const { return size - pos; }
    // Points `p` at the next n bytes and steps over them; false (nothing taken) when fewer are left.
    bool take(std::size_t n, const std::uint8_t*& p)
    {
        if (n > left()) return false;
        p = data + pos;
        pos += n;
        return true;
    }
    bool take32(std::uint32_t& v)
    {
        const std::uint8_t* p;
        if (!take(4, p)) return false;
        v = get32(p);
        return true;
    }
};

}  // namespace zelt::laz
