#include "analysis/roads/covered_ground.h"
#include "analysis/roads/edge_smoothing.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

namespace {

// How far along the road a covered sample looks for road at its offset, before it and after it: a crown's
// width, or a wall's shadow.
constexpr double kBridgeReach = 10.0;
// Refits of the run of centre heights through the heights not standing above it.
constexpr int kEnvelopeRounds = 4;

}  // namespace

void dropCoveredCentreHeights(std::vector<double>& centre, const Params& p)
{
    const long n = long(centre.size());
    const long b = smoothingHalfWindow(p);
    const std::vector<double> given = centre;
    std::vector<double> t, h, keptT, keptH;
    for (long i = 0; i < n; ++i) {
        if (std::isnan(given[std::size_t(i)])) continue;
        t.clear(), h.clear();
        for (long j = std::max(0L, i - b); j <= std::min(n - 1, i + b); ++j)
            if (j != i && !std::isnan(given[std::size_t(j)])) t.push_back(double(j - i)), h.push_back(given[std::size_t(j)]);
        // The road's run of heights here: a line through the neighbours, refitted through those not standing
        // above it, so that it settles on the road even where most neighbours read a crown; a slope along the
        // road or the chain's end does not count against the station.
        double a = 0, slope = 0;
        if (!fitLine(t, h, 5, a, slope)) continue;
        for (int round = 0; round < kEnvelopeRounds; ++round) {
            keptT.clear(), keptH.clear();
            for (std::size_t j = 0; j < t.size(); ++j)
                if (h[j] - (a + slope * t[j]) < p.maxAbove) keptT.push_back(t[j]), keptH.push_back(h[j]);
            if (keptT.size() == t.size() || !fitLine(keptT, keptH, 5, a, slope)) break;
            t.swap(keptT), h.swap(keptH);
        }
        // From a height this far above its road the road's own ground would read as fallen away.
        if (given[std::size_t(i)] - a > p.maxDrop) centre[std::size_t(i)] = std::numeric_limits<double>::quiet_NaN();
    }
}

void bridgeCoveredSamples(std::vector<std::vector<double>>& costs, const std::vector<std::vector<std::uint8_t>>& covered,
                          const Params& p)
{
    const std::size_t n = costs.size();
    if (n < 3) return;
    const std::size_t samples = costs[0].size();
    const std::size_t reach = std::size_t(std::max(1L, std::lround(kBridgeReach / double(p.stationStep))));
    auto seenRoad = [&](std::size_t i, std::size_t k) { return !covered[i][k] && costs[i][k] == 0; };
    // Per sample, the nearest station at or before each station where the sample was seen as road (or none).
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> lastRoad(samples, kNone);
    std::vector<std::vector<std::size_t>> before(n, std::vector<std::size_t>(samples, kNone));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < samples; ++k) {
            if (seenRoad(i, k)) lastRoad[k] = i;
            before[i][k] = lastRoad[k];
        }
    std::vector<std::size_t> nextRoad(samples, kNone);
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t k = 0; k < samples; ++k) {
            if (seenRoad(i, k)) nextRoad[k] = i;
            if (!covered[i][k] || before[i][k] == kNone || nextRoad[k] == kNone) continue;
            if (i - before[i][k] <= reach && nextRoad[k] - i <= reach) costs[i][k] = 0;
        }
}

std::vector<double> carryCoveredEdges(const std::vector<int>& edge, const std::vector<std::vector<double>>& costs,
                                      const std::vector<std::vector<std::uint8_t>>& covered, const Params& p)
{
    const std::size_t n = edge.size();
    const double cs = p.cellSize;
    std::vector<double> width(n);
    // Per station: the edge seen, or hidden (the road's samples ran into cover just beyond it), or neither (road
    // or nothing beyond it: a yard, a junction), which is left as chosen and carries nothing.
    std::vector<std::uint8_t> seen(n, 0), hidden(n, 0);
    const long window = std::max(1L, std::lround(p.outsideWindow / cs));
    for (std::size_t i = 0; i < n; ++i) {
        width[i] = (edge[i] + 0.5) * cs;
        const std::size_t from = std::size_t(edge[i]) + 1, to = std::min(covered[i].size(), from + std::size_t(window));
        for (std::size_t k = from; k < to && !seen[i]; ++k) seen[i] = !covered[i][k] && costs[i][k] == 1;
        hidden[i] = !seen[i] && from < covered[i].size() && covered[i][from];
    }
    // Shorter stretches inside the chain are the bridging's: the samples under them already carry the road from
    // both sides.
    const std::size_t shortest = std::size_t(std::max(1L, std::lround(2 * kBridgeReach / double(p.stationStep))));
    // The width on either side of a stretch: the median of the nearest seen edges there, as many as half the
    // smoothing's window holds, so that one stray edge does not set it.
    const std::size_t half = std::size_t(smoothingHalfWindow(p));
    std::vector<double> near;
    auto seenWidth = [&](std::size_t from, long step) {
        near.clear();
        for (long i = long(from); i >= 0 && i < long(n) && near.size() < half; i += step)
            if (seen[std::size_t(i)]) near.push_back(width[std::size_t(i)]);
        if (near.empty()) return std::numeric_limits<double>::quiet_NaN();
        return upperMedian(near);
    };
    const std::vector<double> given = width;
    for (std::size_t a = 0; a < n;) {
        if (!hidden[a]) {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b < n && hidden[b]) ++b;
        // The bridging needs road on both sides of a cover: at a chain's end it spans none of it, and a stretch
        // longer than its reach is carried.
        if (b - a >= shortest || ((a == 0 || b == n) && 2 * (b - a) >= shortest)) {
            const double before = a > 0 ? seenWidth(a - 1, -1) : std::numeric_limits<double>::quiet_NaN();
            const double after = b < n ? seenWidth(b, 1) : std::numeric_limits<double>::quiet_NaN();
            for (std::size_t i = a; i < b; ++i) {
                const double t = double(i - a + 1) / double(b - a + 1);
                width[i] = std::isnan(before) ? after : std::isnan(after) ? before : before + (after - before) * t;
                if (std::isnan(width[i])) width[i] = given[i];
            }
        }
        a = b;
    }
    return width;
}

}  // namespace zelt::roads
