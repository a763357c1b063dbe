#include "analysis/roads/kerb_edge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

std::vector<double> ownCellHeights(const HeightGrid& grid, const Station& s, int sign, int samples, double cs, int from,
                                   double level, double crossFall)
{
    std::vector<double> out(std::size_t(samples), std::numeric_limits<double>::quiet_NaN());
    const double nx = -s.dy * sign, ny = s.dx * sign;
    for (int k = from; k < samples; ++k) {
        const double d = (k + 0.5) * cs;
        const std::int32_t cx = grid.cellX(s.x + d * nx), cy = grid.cellY(s.y + d * ny);
        if (const HeightTile* t = heightTileAt(grid, floorDiv(cx, kTile), floorDiv(cy, kTile)))
            out[std::size_t(k)] = t->lowest[std::size_t(indexInTile(cx, cy))] - level - crossFall * (d - from * cs);
    }
    return out;
}

bool riseIsSmearedKerb(const std::vector<double>& own, int k, double low, double edgeRise, double maxAbove, double cs)
{
    // NaN (an empty cell) compares false: a sample without a point of its own is left to the smoothed ground.
    if (!(own[std::size_t(k)] - low <= edgeRise)) return false;
    const int reach = std::max(1, int(std::lround(0.5 / cs)));
    for (int j = k + 1; j <= k + reach && j < int(own.size()); ++j) {
        const double up = own[std::size_t(j)] - low;
        if (up >= 2 * edgeRise && up <= maxAbove) return true;
    }
    return false;
}

}  // namespace zelt::roads
