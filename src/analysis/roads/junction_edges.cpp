#include "analysis/roads/junction_edges.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelt::roads {

namespace {

// A kerb return or a flared mouth widens a road by a few metres; a raw edge farther out is the other road's
// side seen along it, not the mouth's.
constexpr double kMaxWidening = 3.0;
// A mouth's widening has faded by the end of the junction's reach; a raw edge still this much wider there or just
// beyond is a lay-by, a yard or another road running alongside, which the smoothed edge rightly leaves out.
constexpr double kFadedBy = 1.0;

// A centre line turning by more than this at one point is a street corner, not a bend of one road.
constexpr double kCornerTurn = 60.0 * 3.14159265358979323846 / 180.0;

}  // namespace

std::vector<std::array<double, 2>> streetCorners(const CentreNetwork& net)
{
    std::vector<std::array<double, 2>> corners;
    for (const CentreChain& chain : net.chains) {
        const Polyline& q = chain.points;
        for (std::size_t k = 1; k + 1 < q.size(); ++k) {
            const double ax = q[k].x - q[k - 1].x, ay = q[k].y - q[k - 1].y;
            const double bx = q[k + 1].x - q[k].x, by = q[k + 1].y - q[k].y;
            if (std::abs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) > kCornerTurn) corners.push_back({q[k].x, q[k].y});
        }
    }
    return corners;
}

void markStationsNear(const std::vector<Station>& stations, const std::vector<std::array<double, 2>>& points,
                      const Params& p, std::vector<std::uint8_t>& marks)
{
    for (std::size_t i = 0; i < stations.size(); ++i)
        for (const auto& m : points)
            if (std::hypot(stations[i].x - m[0], stations[i].y - m[1]) < p.junctionReach) marks[i] = 1;
}

void followJunctionWidening(const std::vector<double>& raw, const std::vector<std::uint8_t>& atJunction,
                            const Params& p, std::vector<double>& smooth)
{
    const std::size_t n = raw.size();
    // The median of three: a single wild pick does not widen the road.
    std::vector<double> median(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::array<double, 3> window{raw[i == 0 ? 0 : i - 1], raw[i], raw[std::min(n - 1, i + 1)]};
        std::sort(window.begin(), window.end());
        median[i] = window[1];
    }
    auto stillWide = [&](std::size_t i) { return median[i] > smooth[i] + kFadedBy; };
    std::vector<std::uint8_t> widen(atJunction.begin(), atJunction.end());
    // Each run of stations at a junction: the junction lies at the chain's end when the run reaches it, else about
    // the run's middle. The half of a run still wide at its outer end or beyond it is left alone.
    for (std::size_t a = 0; a < n;) {
        if (!atJunction[a]) {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b + 1 < n && atJunction[b + 1]) ++b;
        const std::size_t middle = (a + b) / 2;
        if (a > 0 && (stillWide(a - 1) || stillWide(a)))
            std::fill(widen.begin() + long(a), widen.begin() + long(b + 1 == n ? b : middle) + 1, 0);
        if (b + 1 < n && (stillWide(b + 1) || stillWide(b)))
            std::fill(widen.begin() + long(a == 0 ? a : middle), widen.begin() + long(b) + 1, 0);
        a = b + 1;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (widen[i] && median[i] > smooth[i] && median[i] - smooth[i] <= kMaxWidening)
            smooth[i] = std::min(median[i], double(p.maxHalfWidth));
}

}  // namespace zelt::roads
