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

int kerbAfterSurfaceChange(const std::vector<double>& f, const std::vector<double>& own, int change, double edgeRise,
                           double maxAbove, double cs)
{
    const int n = int(f.size());
    if (change < 1 || change >= n) return 0;
    const int window = std::max(1, int(std::lround(2.0 / cs))), reach = std::max(1, int(std::lround(0.75 / cs)));
    double low = f[std::size_t(change)];
    for (int j = std::max(0, change - window); j <= change; ++j) low = std::min(low, f[std::size_t(j)]);
    for (int j = change + 1; j <= change + reach && j < n; ++j) {
        if (f[std::size_t(j)] - low <= edgeRise) continue;
        // A kerb's face is sharp: the cell where the ground rises already stands a kerb's height up (a bank
        // that rises as far does so only further out).
        const double up = own[std::size_t(j)] - low;
        return up >= 2 * edgeRise && up <= maxAbove ? j : 0;
    }
    return 0;
}

}  // namespace zelt::roads
