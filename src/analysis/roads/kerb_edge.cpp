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

int kerbStepTop(const std::vector<double>& f, int k, double low, double edgeRise, double maxAbove, double cs)
{
    const int n = int(f.size());
    if (k < 1 || k >= n || !(f[std::size_t(k)] - low > edgeRise) || f[std::size_t(k - 1)] - low > edgeRise) return -1;
    const int reach = std::max(1, int(std::lround(0.5 / cs)));
    auto up = [&](int j) { return f[std::size_t(j)] - low; };
    int top = -1;
    // Sharp: a kerb's height over the last road sample itself, not only over a dip further in.
    for (int j = k; j <= k + reach && j < n && top < 0; ++j)
        if (f[std::size_t(j)] - f[std::size_t(k - 1)] >= 2 * edgeRise) top = j;
    if (top < 0 || up(top) > maxAbove) return -1;
    // Up the rest of the spread step to where it levels off.
    while (top + 1 < n && top < k + reach && up(top + 1) <= maxAbove && up(top + 1) - up(top) > 0.5 * edgeRise) ++top;
    for (int j = top + 1; j <= top + reach && j < n; ++j)
        if (up(j) <= maxAbove && up(j) - up(top) > 0.5 * edgeRise) return -1;
    return top;
}

bool riseIsSpreadKerbStep(const std::vector<double>& f, const std::vector<double>& own, int k, double low,
                          double edgeRise, double maxAbove, double cs)
{
    if (own[std::size_t(k)] - low > edgeRise) return false;  // a point of its own up there: the kerb itself
    const int top = kerbStepTop(f, k, low, edgeRise, maxAbove, cs);
    return top > k && f[std::size_t(k)] - low <= 0.5 * (f[std::size_t(top)] - low);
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
        return riseIsKerbFace(f, own, j, low, edgeRise, maxAbove, cs) ? j : 0;
    }
    return 0;
}

bool riseIsKerbFace(const std::vector<double>& f, const std::vector<double>& own, int k, double low, double edgeRise,
                    double maxAbove, double cs)
{
    const double up = own[std::size_t(k)] - low;
    // A point of its own decides: a bank that rises as far does so only further out.
    if (!std::isnan(up)) return up >= 2 * edgeRise && up <= maxAbove;
    return kerbStepTop(f, k, low, edgeRise, maxAbove, cs) >= 0;
}

}  // namespace zelt::roads
