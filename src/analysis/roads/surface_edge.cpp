/*
 * Judges one station by its samples alone, in order of cost: the bounds, then the two verdicts at
 * the change, then the heights beyond it.
 */
#include "analysis/roads/surface_edge.h"

#include <algorithm>
#include <cmath>

namespace zelt::roads {

bool surfaceEndsOnLevelGround(const std::vector<double>& f, const std::vector<std::uint8_t>& byHeights,
                              const std::vector<double>& cost, int change, int from, double edgeRise, int riseWindow,
                              double cs)
{
    // A metre in samples, at least one: with cs 0.25 level is 4, so a change at 10 needs f[14].
    const int n = int(f.size()), level = std::max(1, int(std::lround(1.0 / cs)));
    if (change <= from || change + level >= n) return false;
    if (cost[std::size_t(change - 1)] != 0 || !byHeights[std::size_t(change)]) return false;
    double low = f[std::size_t(change)];
    for (int j = std::max(0, change - riseWindow); j <= change; ++j) low = std::min(low, f[std::size_t(j)]);
    // low stays fixed while j moves outward, so a gentle slope counts by its total climb.
    for (int j = change; j <= change + level; ++j)
        if (f[std::size_t(j)] - low > edgeRise) return false;
    return true;
}

}  // namespace zelt::roads
