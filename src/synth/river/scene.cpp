/*
 * Turns species codes into names and site positions into indices of the nearest grid node, with a
 * fallback for input out of range.
 */
#include "synth/river/scene.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

const char* plantSpeciesName(int code)
{
    static const char* const names[9] = {"broadleaf", "eucalyptus", "palm",   "shade_tree", "street_tree",
                                         "citrus",    "bush",       "bamboo", "dead_tree"};
    return code >= 0 && code <= 8 ? names[code] : "dead_tree";
}

std::uint64_t Scene::cellIndex(double x, double y) const
{
    // Non-finite coordinates land on the first node instead of outside the grid.
    const double gx = std::isfinite(x) ? std::clamp(x / cell, -1.0, double(nx)) : 0.0;
    const double gy = std::isfinite(y) ? std::clamp(y / cell, -1.0, double(ny)) : 0.0;
    // With a cell of 0.25, x = 0.9 gives 3.6 and so node 4. The earlier clamp keeps huge values
    // within what lround can return; the inner max keeps the bounds in order when the grid is
    // empty.
    const long i = std::clamp(std::lround(gx), 0L, long(std::max(nx - 1, 0)));
    const long j = std::clamp(std::lround(gy), 0L, long(std::max(ny - 1, 0)));
    return std::uint64_t(j) * std::uint64_t(nx) + std::uint64_t(i);
}

}  // namespace zelt::synth::river
