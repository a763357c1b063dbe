#include "analysis/roads/road_edges.h"
#include "analysis/roads/covered_ground.h"
#include "analysis/roads/edge_smoothing.h"
#include "analysis/roads/junction_edges.h"
#include "analysis/roads/kerb_edge.h"
#include "analysis/roads/kerb_line.h"
#include "analysis/roads/raised_verge.h"
#include "analysis/roads/road_markings.h"
#include "analysis/roads/road_width.h"
#include "analysis/roads/surface_edge.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zelt::roads {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The road's height at the centre line of one station, NaN when too little ground is seen across it.
double centreHeight(const HeightGrid& grid, const Params& p, const Station& s)
{
    std::vector<double> t, h;
    for (int j = 0;; ++j) {
        const double tj = -p.centreReach + j * double(p.cellSize);
        if (tj > p.centreReach + 1e-6) break;
        t.push_back(tj);
        h.push_back(grid.sample(s.x - tj * s.dy, s.y + tj * s.dx).ground);
    }
    std::vector<double> numbers;
    for (double v : h)
        if (!std::isnan(v)) numbers.push_back(v);
    if (numbers.size() < 5) return kNaN;
    const double m = upperMedian(numbers);
    std::vector<double> nt, nh;
    for (std::size_t j = 0; j < h.size(); ++j)
        if (!std::isnan(h[j]) && std::abs(h[j] - m) < 0.3) nt.push_back(t[j]), nh.push_back(h[j]);
    double height = m;
    double a1 = 0, b1 = 0;
    if (nt.size() >= 5 && fitLine(nt, nh, 5, a1, b1)) {
        height = a1;
        std::vector<double> e(nt.size());
        for (std::size_t j = 0; j < nt.size(); ++j) e[j] = std::abs(nh[j] - (a1 + b1 * nt[j]));
        std::vector<double> spread = e;
        const double threshold = std::max(2.5 * upperMedian(spread), 0.05);
        std::vector<double> ft, fh;
        for (std::size_t j = 0; j < nt.size(); ++j)
            if (e[j] < threshold) ft.push_back(nt[j]), fh.push_back(nh[j]);
        double a2 = 0, b2 = 0;
        if (fitLine(ft, fh, 2, a2, b2)) height = a2;
    }
    return height;
}

// Where the carriageway begins on one side (sign +1 left, -1 right) of a centre line drawn on a raised strip
// (the median between a divided road's carriageways): past the sample, no farther out than centreReach, that
// lies a kerb's height (more than edgeRise, less than maxDrop) below the strip's level (the median of the ground
// inward of it), sharply (the strip keeps its level to within half a metre of it: a kerb, not a falling camber)
// and for a metre on. 0 when the ground does not step down so.
int stripEnd(const HeightGrid& grid, const Params& p, const Station& s, int sign)
{
    const double cs = p.cellSize;
    const double nx = -s.dy * sign, ny = s.dx * sign;
    const int run = std::max(2, int(std::lround(1.0 / cs)));
    const int sharp = std::max(1, int(std::lround(0.5 / cs)));
    int last = 0;
    while ((last + 1.5) * cs <= p.centreReach) ++last;
    std::vector<double> g(std::size_t(last + run));
    for (std::size_t k = 0; k < g.size(); ++k) {
        const double d = (double(k) + 0.5) * cs;
        g[k] = grid.sample(s.x + d * nx, s.y + d * ny).ground;
    }
    // The outermost such step: the strip's top need not be level (its two halves may lie apart by more than a
    // kerb's height), and the carriageway lies beyond the last step down.
    std::vector<double> strip;
    int end = 0;
    for (int k = 1; k <= last; ++k) {
        if (!std::isnan(g[std::size_t(k - 1)])) strip.push_back(g[std::size_t(k - 1)]);
        const double v = g[std::size_t(k)];
        if (strip.empty() || std::isnan(v)) continue;
        const double level = upperMedian(strip);
        if (!(level - v > p.edgeRise) || !(level - v < p.maxDrop)) continue;
        bool kerb = false;
        for (int j = std::max(0, k - sharp); j < k; ++j) kerb = kerb || g[std::size_t(j)] >= level - 0.5 * p.edgeRise;
        int numbers = 0;
        bool below = true;
        for (int j = k; j < k + run; ++j) {
            if (std::isnan(g[std::size_t(j)])) continue;
            below = below && g[std::size_t(j)] < level - p.edgeRise;
            ++numbers;
        }
        // The sample on the kerb's face (gap-filled from both levels) still belongs to the strip.
        if (kerb && below && numbers * 4 >= run * 3) end = k + 1;
    }
    return end;
}

// The intensity of the road's surface at each station: the median across the centre profile, then a running
// median along the chain so that a painted line or a patch does not set it; NaN where nothing tells.
// On a raised strip the surface is the carriageways', read over the first 2 m beyond the strip's edges.
std::vector<double> roadIntensity(const HeightGrid& grid, const Params& p, const std::vector<Station>& stations,
                                  const std::vector<std::array<int, 2>>& strip)
{
    const std::size_t n = stations.size();
    std::vector<double> across(n, kNaN), out(n, kNaN);
    if (!grid.hasIntensity || !(p.intensityContrast > 0)) return out;
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
        const Station& s = stations[i];
        v.clear();
        if (strip[i][0] > 0) {
            const int reach = int(std::lround(2.0 / double(p.cellSize)));
            for (int side = 0; side < 2; ++side)
                for (int k = strip[i][std::size_t(side)]; k < strip[i][std::size_t(side)] + reach; ++k) {
                    const double d = (k + 0.5) * double(p.cellSize), sign = side == 0 ? 1 : -1;
                    const float a = grid.sample(s.x - d * sign * s.dy, s.y + d * sign * s.dx).intensity;
                    if (!std::isnan(a)) v.push_back(a);
                }
        } else {
            for (int j = 0;; ++j) {
                const double tj = -p.centreReach + j * double(p.cellSize);
                if (tj > p.centreReach + 1e-6) break;
                const float a = grid.sample(s.x - tj * s.dy, s.y + tj * s.dx).intensity;
                if (!std::isnan(a)) v.push_back(a);
            }
        }
        if (v.size() >= 5) across[i] = upperMedian(v);
    }
    const long b = smoothingHalfWindow(p);
    for (std::size_t i = 0; i < n; ++i) {
        v.clear();
        for (std::size_t k = std::size_t(std::max(0L, long(i) - b)); k <= std::min(n - 1, i + std::size_t(b)); ++k)
            if (!std::isnan(across[k])) v.push_back(across[k]);
        if (!v.empty()) out[i] = upperMedian(v);
    }
    return out;
}

// The half-widths of one side of a chain (sign +1 left, -1 right).
std::vector<double> sideEdges(const HeightGrid& grid, const Params& p, const std::vector<Station>& stations,
                              const std::vector<double>& centre, const std::vector<double>& surface,
                              const std::vector<std::array<int, 2>>& strip, const std::vector<double>& weights,
                              const std::vector<std::uint8_t>& atJunction, int sign)
{
    const double cs = p.cellSize;
    const int N = std::max(4, int(p.maxHalfWidth / p.cellSize));
    const int cv = int(std::max(1L, std::lround(p.riseWindow / cs)));
    const int wo = int(std::max(1L, std::lround(p.outsideWindow / cs)));
    const std::size_t n = stations.size();
    const std::size_t samples = static_cast<std::size_t>(N);
    std::vector<std::vector<float>> unary(n, std::vector<float>(samples));
    std::vector<std::vector<double>> costs(n);
    std::vector<std::vector<std::uint8_t>> covered(n, std::vector<std::uint8_t>(samples));
    const double coverHeight = std::max(p.maxAbove, p.objectHeight);
    std::vector<std::vector<std::uint8_t>> raised(n);
    std::vector<std::vector<double>> riseHeight(n, std::vector<double>(samples));
    std::vector<double> riseLow(samples);
    std::vector<double> g(samples), u(samples), q(samples), intensity(samples), r(samples), f(samples), cost(samples), C(samples), R(samples);
    std::vector<int> start(n);
    for (std::size_t i = 0; i < n; ++i) start[i] = strip[i][sign > 0 ? 0 : 1];
    std::vector<KerbProfile> kerbProfiles(n);
    // Per station where an unsealed lane's even surface ends, -1 when it does not show.
    std::vector<int> laneEnd(n, -1);
    // Per station the sample whose outer side is the road's edge, -1 when none: the last sample of a painted edge
    // line on the carriageway, or the last asphalt sample where the surface alone ends the road on level ground.
    std::vector<int> outerSide(n, -1);
    std::vector<std::uint8_t> byHeights(samples);
    const std::vector<SurfaceChange> change = surfaceChanges(grid, p, stations, surface, start, N, sign);
    for (std::size_t i = 0; i < n; ++i) {
        const Station& s = stations[i];
        const double nx = -s.dy * sign, ny = s.dx * sign;
        for (int k = 0; k < N; ++k) {
            const double d = (k + 0.5) * cs;
            const HeightGrid::Sample smp = grid.sample(s.x + d * nx, s.y + d * ny);
            g[std::size_t(k)] = smp.ground, u[std::size_t(k)] = smp.upper, q[std::size_t(k)] = smp.roughness;
            intensity[std::size_t(k)] = smp.intensity;
        }
        // A centre line on a raised strip: the strip (samples before k0) is road, as the road's area takes it in,
        // and the carriageway beyond is measured from its own level and cross fall, not the strip's top.
        const int k0 = strip[i][sign > 0 ? 0 : 1];
        double base = centre[i];
        if (k0 > 0) {
            std::vector<double> level;
            for (int k = k0; k < std::min(N, k0 + int(std::lround(1.0 / cs))); ++k)
                if (!std::isnan(g[std::size_t(k)])) level.push_back(g[std::size_t(k)]);
            if (!level.empty()) base = upperMedian(level);
        }
        const double d0 = k0 * cs;
        std::vector<double> fitD, fitH;
        for (int k = k0; k < N; ++k) {
            const double d = (k + 0.5) * cs - d0;
            // Ground far above the road (leaves or a wall over it, no ground seen) tells nothing of its cross fall.
            if (d < 2 && !std::isnan(g[std::size_t(k)]) && g[std::size_t(k)] - base <= coverHeight)
                fitD.push_back(d), fitH.push_back(g[std::size_t(k)] - base);
        }
        double a = 0, b = 0;
        if (fitD.size() < 5 || !fitLine(fitD, fitH, 5, a, b)) b = 0;
        b = std::clamp(b, -0.1, 0.1);
        double lastNumber = 0;
        for (int k = 0; k < N; ++k) {
            const double d = (k + 0.5) * cs - d0;
            r[std::size_t(k)] = std::isnan(g[std::size_t(k)]) ? kNaN : k < k0 ? 0.0 : g[std::size_t(k)] - base - b * d;
            if (!std::isnan(r[std::size_t(k)])) lastNumber = r[std::size_t(k)];
            f[std::size_t(k)] = lastNumber;
        }
        // The surface: a kerbless road ends where its asphalt does, however flat the verge beside it. The first
        // sample unlike the road is where the surface changes; a rise seen just before it, over surface like the
        // road's, is the smear of the kerb beyond into the sparse cells before it, not the kerb itself.
        // (A NaN on either side compares false both ways: neither unlike nor alike.)
        // A painted edge line there is on the carriageway: its samples are road.
        const std::vector<double> own = ownCellHeights(grid, s, sign, N, cs, k0, base, b);
        kerbProfiles[i] = kerbProfile(grid, s, sign, N, k0, base, surface[i], p);
        const int firstUnlike = change[i].first;
        const int kerb = kerbAfterSurfaceChange(f, own, firstUnlike, p.edgeRise, p.maxAbove, cs);
        const int lineEnd = std::max(firstUnlike + change[i].lineWidth, kerb);
        if (change[i].lineWidth > 0 && lineEnd == firstUnlike + change[i].lineWidth) outerSide[i] = lineEnd - 1;
        auto onLine = [&](std::size_t k) { return int(k) >= firstUnlike && int(k) < lineEnd; };
        auto unlikeRoad = [&](std::size_t k) {
            return !onLine(k) && (std::abs(intensity[k] - surface[i]) > p.intensityContrast ||
                                  (int(k) >= change[i].shoulderStart && int(k) < change[i].shoulderEnd));
        };
        auto likeRoad = [&](std::size_t k) { return std::abs(intensity[k] - surface[i]) <= p.intensityContrast; };
        const int smear = int(std::lround(0.5 / cs));
        std::fill(riseLow.begin(), riseLow.end(), kNaN);
        std::fill(byHeights.begin(), byHeights.end(), 0);
        for (int k = 0; k < N; ++k) {
            const std::size_t K = std::size_t(k);
            if (std::isnan(g[K])) {
                cost[K] = p.missingCost;
                continue;
            }
            if (k < k0) {
                cost[K] = 0;
                continue;
            }
            double low = f[K];
            for (int j = std::max(0, k - cv); j <= k; ++j) low = std::min(low, f[std::size_t(j)]);
            // The rise into this sample from the one inward of it: a centred difference would already see the
            // kerb from the last road sample before it and end the road a sample short of the kerb.
            const double slope = k == 0 ? (f[1] - f[0]) / cs : (f[K] - f[K - 1]) / cs;
            // (A shoulder's start is read along the chain, not at this station: no kerb smear is told from it.)
            const bool smeared = change[i].shoulderEnd == 0 && k < firstUnlike && k >= firstUnlike - smear && likeRoad(K);
            // A rise over a cell whose own point lies at the road's level, or one to no more than half the height
            // of a sharp kerb's step just beyond it, is the kerb beyond, spread into this sample.
            const bool smearedKerb = riseIsSmearedKerb(own, k, low, p.edgeRise, p.maxAbove, cs) ||
                                     riseIsSpreadKerbStep(f, own, k, low, p.edgeRise, p.maxAbove, cs);
            const bool rises = (f[K] - low > p.edgeRise || slope > p.maxSlope) && !smearedKerb;
            const bool notRoadByHeights = (rises && !smeared) || r[K] > p.maxAbove || r[K] < -p.maxDrop ||
                                          (p.objectHeight > 0 && u[K] - g[K] < p.objectHeight) ||
                                          (p.maxRoughness > 0 && q[K] > p.maxRoughness);
            byHeights[K] = !notRoadByHeights;
            cost[K] = unlikeRoad(K) || notRoadByHeights ? 1 : 0;
            if (f[K] - low > p.edgeRise && !smeared && !smearedKerb && r[K] <= coverHeight) riseLow[K] = low;
        }
        if (outerSide[i] < 0 && surfaceEndsOnLevelGround(f, byHeights, cost, firstUnlike, k0, p.edgeRise, cv, cs))
            outerSide[i] = firstUnlike - 1;
        costs[i] = cost;
        laneEnd[i] = laneSurfaceEnd(intensity, surface[i], cost, k0, p);
        raised[i] = raisedVerge(f, riseLow, p.edgeRise);
        for (std::size_t k = 0; k < samples; ++k) riseHeight[i][k] = f[k] - riseLow[k];
        // No ground at the road's level: only what stands over it (a crown, a wall) or nothing was seen there.
        for (int k = 0; k < N; ++k)
            covered[i][std::size_t(k)] = std::isnan(g[std::size_t(k)]) || (k >= k0 && r[std::size_t(k)] > coverHeight);
    }
    carryRoadWidth(costs, riseHeight, atJunction, p);
    std::vector<std::uint8_t> painted(n);
    for (std::size_t i = 0; i < n; ++i) painted[i] = change[i].lineWidth > 0;
    endLanesAtTheirSurface(costs, laneEnd, painted, p);
    bridgeCoveredSamples(costs, covered, p);
    for (std::size_t i = 0; i < n; ++i) {
        double sumC = 0, sumR = 0;
        // Road just outside an edge is road at the road's level: a raised verge beyond a rise does not count.
        for (int k = 0; k < N; ++k) {
            const std::size_t K = std::size_t(k);
            sumC += costs[i][K], sumR += raised[i][K] ? 0 : 1 - costs[i][K], C[K] = sumC, R[K] = sumR;
        }
        for (int k = 0; k < N; ++k)
            unary[i][std::size_t(k)] = float(p.outsideWeight * (R[std::size_t(std::min(k + wo, N - 1))] - R[std::size_t(k)]) +
                                             p.insideWeight * C[std::size_t(k)]);
    }
    // The edge for all stations at once: the least total of unary costs and sideways moves.
    const float pen = float(p.stepPenalty * p.cellSize);
    std::vector<std::vector<std::int32_t>> back(n, std::vector<std::int32_t>(samples));
    std::vector<float> A = unary[0], B(samples);
    for (std::size_t i = 1; i < n; ++i) {
        B = A;
        std::vector<std::int32_t>& arg = back[i];
        for (int k = 0; k < N; ++k) arg[std::size_t(k)] = k;
        for (int k = 1; k < N; ++k)
            if (B[std::size_t(k - 1)] + pen < B[std::size_t(k)]) B[std::size_t(k)] = B[std::size_t(k - 1)] + pen, arg[std::size_t(k)] = arg[std::size_t(k - 1)];
        for (int k = N - 2; k >= 0; --k)
            if (B[std::size_t(k + 1)] + pen < B[std::size_t(k)]) B[std::size_t(k)] = B[std::size_t(k + 1)] + pen, arg[std::size_t(k)] = arg[std::size_t(k + 1)];
        for (int k = 0; k < N; ++k) A[std::size_t(k)] = unary[i][std::size_t(k)] + B[std::size_t(k)];
    }
    std::vector<int> edge(n);
    edge[n - 1] = int(std::min_element(A.begin(), A.end()) - A.begin());
    for (std::size_t i = n - 1; i > 0; --i) edge[i - 1] = back[i][std::size_t(edge[i])];
    std::vector<double> raw = carryKerbLine(carryCoveredEdges(edge, costs, covered, p), edge, costs, kerbProfiles, p);
    // A road that ends on a painted line takes the whole line in: the asphalt reaches at least to the line's outer
    // side, not to the middle of the last sample on it. Where the surface alone changes on level ground, or a
    // lane's even surface ends, the side lies between the two samples, on average at their boundary.
    for (std::size_t i = 0; i < n; ++i)
        if ((edge[i] == outerSide[i] || edge[i] == laneEnd[i] - 1) && raw[i] == (edge[i] + 0.5) * cs) raw[i] += 0.5 * cs;
    std::vector<double> smooth = smoothProfile(raw, weights, p);
    followJunctionWidening(raw, atJunction, p, smooth);
    for (double& v : smooth) v = std::clamp(v, 0.5, double(p.maxHalfWidth));
    return smooth;
}

}  // namespace

bool findEdges(const CentreNetwork& net, const HeightGrid& grid, const Params& p, std::vector<ChainEdges>& edges,
               Result& result, Progress* progress)
{
    edges.assign(net.chains.size(), {});
    const std::vector<std::array<double, 2>> corners = streetCorners(net);
    if (progress) progress->stage.store(2), progress->total.store(std::int32_t(net.chains.size())), progress->done.store(0);
    for (std::size_t c = 0; c < net.chains.size(); ++c) {
        if (cancelRequested(progress)) return result.cancelled = true;
        const std::vector<Station>& stations = net.stations[c];
        if (stations.size() < 2) continue;
        std::vector<double> centre(stations.size());
        std::size_t first = stations.size(), last = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) centre[i] = centreHeight(grid, p, stations[i]);
        dropCoveredCentreHeights(centre, p);
        for (std::size_t i = 0; i < stations.size(); ++i)
            if (!std::isnan(centre[i])) first = std::min(first, i), last = i;
        if (first == stations.size()) continue;
        for (std::size_t i = 0; i < first; ++i) centre[i] = centre[first];
        for (std::size_t i = last + 1; i < stations.size(); ++i) centre[i] = centre[last];
        for (std::size_t i = first; i < last;) {
            std::size_t j = i + 1;
            while (std::isnan(centre[j])) ++j;
            for (std::size_t k = i + 1; k < j; ++k) centre[k] = centre[i] + (centre[j] - centre[i]) * double(k - i) / double(j - i);
            i = j;
        }
        std::vector<double> weights(stations.size(), 1.0);
        std::vector<std::uint8_t> atJunction(stations.size(), 0);
        int far = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const auto& j : net.junctions) nearest = std::min(nearest, std::hypot(stations[i].x - j[0], stations[i].y - j[1]));
            if (nearest < p.junctionReach) weights[i] = p.junctionWeight, atJunction[i] = 1;
            else ++far;
        }
        if (far < 5) std::fill(weights.begin(), weights.end(), 1.0);
        markStationsNear(stations, corners, p, atJunction);
        // Stations whose centre line runs on a raised strip: the ground steps down a kerb on both sides.
        std::vector<std::array<int, 2>> strip(stations.size(), {0, 0});
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const int left = stripEnd(grid, p, stations[i], 1);
            const int right = left > 0 ? stripEnd(grid, p, stations[i], -1) : 0;
            if (left > 0 && right > 0) strip[i] = {left, right};
        }
        const std::vector<double> surface = roadIntensity(grid, p, stations, strip);
        edges[c].left = sideEdges(grid, p, stations, centre, surface, strip, weights, atJunction, 1);
        edges[c].right = sideEdges(grid, p, stations, centre, surface, strip, weights, atJunction, -1);
        if (progress) progress->done.fetch_add(1);
    }
    return true;
}

}  // namespace zelt::roads
