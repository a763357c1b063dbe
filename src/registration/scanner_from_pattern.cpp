#include "registration/scanner_from_pattern.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/kd_tree.h"

namespace zelt {

namespace {

constexpr std::size_t kPairSample = 20000;
constexpr std::size_t kCoarsePairs = 2000;
constexpr double kPairReach = 0.1;
// Enough neighbours to hold the nearest across the nearest one.
constexpr int kNeighbours = 9;
constexpr double kSteepest = 60 * M_PI / 180;
constexpr double kNearest = 0.3;
// A scan's pairs seen from its scanner were measured at a misfit of 0.03-0.07 on the generated jobs; points
// spread at random over a room's faces fit no viewpoint better than 0.7.
constexpr double kMostMisfit = 0.3;

double median(std::vector<double>& v)
{
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The mean of the smaller 80 % (the rest: pairs across an edge, a stray point).
double trimmedMean(std::vector<double>& v)
{
    const auto cut = v.begin() + std::ptrdiff_t(v.size() * 8 / 10);
    std::nth_element(v.begin(), cut, v.end());
    double sum = 0;
    for (auto it = v.begin(); it != cut; ++it) sum += *it;
    return cut == v.begin() ? 0 : sum / double(cut - v.begin());
}

// Every k-th pair, so that the coarse search reads a few thousand.
NeighbourPairs thinned(const NeighbourPairs& pairs, std::size_t target)
{
    const std::size_t step = std::max<std::size_t>(1, pairs.size() / std::max<std::size_t>(1, target));
    NeighbourPairs out;
    for (std::size_t i = 0; i < pairs.size(); i += step) {
        out.first.insert(out.first.end(), pairs.first.begin() + std::ptrdiff_t(3 * i), pairs.first.begin() + std::ptrdiff_t(3 * i + 3));
        out.second.insert(out.second.end(), pairs.second.begin() + std::ptrdiff_t(3 * i), pairs.second.begin() + std::ptrdiff_t(3 * i + 3));
    }
    return out;
}

// The least-misfit viewpoint on a grid of (2n + 1)^2 steps around `centre` across and `m` steps of the same
// size above and below it, within [zLow, zHigh].
std::array<double, 3> bestOnGrid(const NeighbourPairs& pairs, const std::array<double, 3>& centre, double step, int n,
                                 int m, double zLow, double zHigh, double& bestScore)
{
    std::array<double, 3> best = centre;
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j)
            for (int k = -m; k <= m; ++k) {
                const std::array<double, 3> c{centre[0] + i * step, centre[1] + j * step, centre[2] + k * step};
                if (c[2] < zLow || c[2] > zHigh) continue;
                const double s = scanGridMisfit(pairsInView(pairs, c), c);
                if (s >= 0 && (bestScore < 0 || s < bestScore)) {
                    bestScore = s;
                    best = c;
                }
            }
    return best;
}

// Steps down from `c` one axis at a time, halving the step when no move lowers the misfit.
std::array<double, 3> descend(const NeighbourPairs& pairs, std::array<double, 3> c, double step, double finest,
                              double zLow, double zHigh, double& score)
{
    score = scanGridMisfit(pairs, c);
    while (step >= finest) {
        bool moved = false;
        for (int axis = 0; axis < 3; ++axis)
            for (const double sign : {-1.0, 1.0}) {
                std::array<double, 3> t = c;
                t[std::size_t(axis)] += sign * step;
                if (t[2] < zLow || t[2] > zHigh) continue;
                const double s = scanGridMisfit(pairs, t);
                if (s >= 0 && s < score) {
                    score = s;
                    c = t;
                    moved = true;
                }
            }
        if (!moved) step /= 2;
    }
    return c;
}

}  // namespace

NeighbourPairs nearestNeighbourPairs(const std::vector<float>& xyz, std::size_t target, double reach)
{
    NeighbourPairs out;
    const std::size_t n = xyz.size() / 3;
    if (n < 2) return out;
    KdTree tree;
    tree.build(xyz.data(), int(n));
    const std::size_t step = std::max<std::size_t>(1, n / std::max<std::size_t>(1, target));
    int indices[kNeighbours];
    float dist2[kNeighbours];
    const float reach2 = float(reach * reach);
    const auto add = [&](const float* p, int q) {
        out.first.insert(out.first.end(), p, p + 3);
        out.second.insert(out.second.end(), &xyz[3 * std::size_t(q)], &xyz[3 * std::size_t(q)] + 3);
    };
    for (std::size_t i = 0; i < n; i += step) {
        const float* p = &xyz[3 * i];
        if (std::isnan(p[0])) continue;
        KnnHeap heap{0, kNeighbours, indices, dist2};
        tree.knn(0, p, kNeighbours, heap);
        // The nearest neighbour, and the nearest across it: one step along each of the grid's two axes (the
        // step across is the longer where the surface is seen at a slant).
        int best = -1, across = -1;
        for (int k = 0; k < heap.count; ++k)
            if (dist2[k] > 1e-10f && dist2[k] < reach2 && (best < 0 || dist2[k] < dist2[best])) best = k;
        if (best < 0) continue;
        const auto offset = [&](int k, int a) { return xyz[3 * std::size_t(indices[k]) + std::size_t(a)] - p[a]; };
        for (int k = 0; k < heap.count; ++k) {
            if (k == best || dist2[k] <= 1e-10f || dist2[k] >= reach2 || (across >= 0 && dist2[k] >= dist2[across])) continue;
            const float dot = offset(k, 0) * offset(best, 0) + offset(k, 1) * offset(best, 1) + offset(k, 2) * offset(best, 2);
            if (dot * dot < 0.25f * dist2[k] * dist2[best]) across = k;
        }
        add(p, indices[best]);
        if (across >= 0) add(p, indices[across]);
    }
    return out;
}

NeighbourPairs pairsInView(const NeighbourPairs& pairs, const std::array<double, 3>& c)
{
    NeighbourPairs out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const float* p = &pairs.first[3 * i];
        const double dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        const double across = std::hypot(dx, dy);
        if (std::hypot(across, dz) < kNearest || std::fabs(std::atan2(dz, across)) > kSteepest) continue;
        out.first.insert(out.first.end(), p, p + 3);
        out.second.insert(out.second.end(), &pairs.second[3 * i], &pairs.second[3 * i] + 3);
    }
    return out;
}

double scanGridMisfit(const NeighbourPairs& pairs, const std::array<double, 3>& c)
{
    std::vector<double> oblique, logStep;
    oblique.reserve(pairs.size());
    logStep.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const float* p = &pairs.first[3 * i];
        const float* q = &pairs.second[3 * i];
        const double ux = p[0] - c[0], uy = p[1] - c[1], uz = p[2] - c[2];
        const double vx = q[0] - c[0], vy = q[1] - c[1], vz = q[2] - c[2];
        const double hu = std::sqrt(ux * ux + uy * uy), hv = std::sqrt(vx * vx + vy * vy);
        if (hu < 1e-9 || hv < 1e-9) continue;
        // Both steps are a fraction of a degree to a few degrees: their tangents stand for them.
        const double azimuthDot = ux * vx + uy * vy, elevationDot = hu * hv + uz * vz;
        if (azimuthDot <= 0 || elevationDot <= 0) continue;
        const double azimuthStep = std::fabs(ux * vy - uy * vx) / azimuthDot;
        const double elevationStep = std::fabs(vz * hu - uz * hv) / elevationDot;
        const double larger = std::max(azimuthStep, elevationStep);
        if (!(larger > 0)) continue;
        oblique.push_back(std::min(azimuthStep, elevationStep) / larger);
        logStep.push_back(std::log(larger));
    }
    if (oblique.size() < 200) return -1;
    const double mid = median(logStep);
    for (double& v : logStep) v = (v - mid) * (v - mid);
    return trimmedMean(oblique) + std::sqrt(trimmedMean(logStep));
}

bool scannerFromPointPattern(const std::vector<float>& xyz, const std::array<double, 3>& floorStation,
                             std::array<double, 3>& out)
{
    if (std::isnan(floorStation[0])) return false;
    const NeighbourPairs pairs = nearestNeighbourPairs(xyz, kPairSample, kPairReach);
    if (pairs.size() < 500) return false;
    const NeighbourPairs coarse = thinned(pairs, kCoarsePairs);
    const double zLow = floorStation[2] - 0.5, zHigh = floorStation[2] + 3.5;
    double score = -1;
    // Up the vertical through the floor station, across at the height found, and up again.
    std::array<double, 3> c = bestOnGrid(coarse, {floorStation[0], floorStation[1], floorStation[2] + 1.5}, 0.25, 0, 8,
                                         zLow, zHigh, score);
    c = bestOnGrid(coarse, c, 0.25, 4, 0, zLow, zHigh, score);
    c = bestOnGrid(coarse, c, 0.25, 0, 8, zLow, zHigh, score);
    if (score < 0) return false;
    // The pairs read stay those in view from the last best viewpoint, so that none drops out as the search moves.
    // The few pairs to a centimetre, all of them to a millimetre.
    c = descend(pairsInView(coarse, c), c, 0.1, 0.01, zLow, zHigh, score);
    c = descend(pairsInView(pairs, c), c, 0.01, 0.001, zLow, zHigh, score);
    c = descend(pairsInView(pairs, c), c, 0.004, 0.001, zLow, zHigh, score);
    if (score > kMostMisfit) return false;
    out = c;
    return true;
}

}  // namespace zelt
