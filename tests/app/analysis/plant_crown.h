#pragma once
// The plants the vegetation tests grow beside their ground: a crown as a cloud of points in a grid.
#include <cstdint>

namespace zelt::test {

// A crown: every point of a 0.2 m grid inside the ellipsoid of radius `r` round (cx, cy) from `bottom` to `top`,
// each handed to add(x, y, z); returns how many there were.
template <class Add>
std::uint64_t plantCrown(double cx, double cy, double r, double bottom, double top, Add&& add)
{
    const double mid = (bottom + top) / 2, half = (top - bottom) / 2;
    std::uint64_t n = 0;
    for (double x = -r; x <= r; x += 0.2)
        for (double y = -r; y <= r; y += 0.2)
            for (double z = bottom; z <= top; z += 0.2)
                if ((x * x + y * y) / (r * r) + (z - mid) * (z - mid) / (half * half) <= 1) add(cx + x, cy + y, z), ++n;
    return n;
}

}  // namespace zelt::test
