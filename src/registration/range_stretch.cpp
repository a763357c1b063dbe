#include "registration/range_stretch.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "registration/icp_cloud.h"
#include "registration/nearest_within.h"
#include "registration/pair_fit_spread.h"
#include "registration/rigid_pose.h"
#include "registration/voxel_sampling.h"

namespace zelt {

namespace {

// About this many of b's points are matched: the scale is one number, a few thousand residuals tell it well.
constexpr std::size_t kMatchedCap = 6000;
constexpr int kLeastMatched = 100;
// The share of the ranges' own variation along the normals a shift and a turn may explain before the scale
// cannot be told from them.
constexpr double kLeastOwnShare = 0.02;
// The fit is made this many times, each after leaving out the rows beyond this many sigmas of the last one's.
constexpr int kFitPasses = 3;
constexpr double kKeptSigmas = 2.5;

}  // namespace

std::vector<float> stretchSample(const std::vector<float>& xyz)
{
    const IcpParams icp;
    std::vector<float> out;
    voxelSample(xyz, icp.fineVoxel, icp.maxPoints, out);
    return out;
}

PairStretch measurePairStretch(const StretchPairInput& pair, bool levelled, double reach, double residual)
{
    PairStretch out;
    if (!pair.pointsA || !pair.normalsA || !pair.treeA || !pair.pointsB) return out;
    const std::vector<float>& b = *pair.pointsB;
    const std::size_t count = b.size() / 3;
    if (count == 0 || pair.normalsA->size() < pair.pointsA->size()) return out;
    // The unknowns: the scale, then b's shift at its scanner and its turn (about the vertical, or all three).
    const int turns = levelled ? 1 : 3, width = 4 + turns;
    // Each matched point's row: its range along a's normal from b's scanner, a shift's and a turn's share, and
    // its residual last.
    const Eigen::Vector3d station(pair.stationB[0], pair.stationB[1], pair.stationB[2]);
    const std::size_t step = std::max<std::size_t>(1, count / kMatchedCap);
    std::vector<Eigen::VectorXd> rows;
    Eigen::VectorXd row(width + 1);
    for (std::size_t i = 0; i < count; i += step) {
        int index = -1;
        float dist2 = 0;
        if (!nearestWithin(*pair.treeA, &b[3 * i], float(reach * reach), index, dist2)) continue;
        const float* q = &(*pair.pointsA)[3 * std::size_t(index)];
        const float* nq = &(*pair.normalsA)[3 * std::size_t(index)];
        const Eigen::Vector3d p(b[3 * i], b[3 * i + 1], b[3 * i + 2]), n(nq[0], nq[1], nq[2]);
        const double r = n.dot(p - Eigen::Vector3d(q[0], q[1], q[2]));
        if (!(std::abs(r) <= residual)) continue;
        const Eigen::Vector3d lever = p - station, turn = lever.cross(n);
        row(0) = n.dot(lever);
        row.segment<3>(1) = n;
        if (levelled) row(4) = turn.z();
        else row.segment<3>(4) = turn;
        row(width) = r;
        rows.push_back(row);
    }
    // Points on an edge or a corner lie on a plane of neither side: their residuals do not follow the fit's,
    // so the fit is made again without the rows it leaves farthest off.
    std::vector<std::uint8_t> kept(rows.size(), 1);
    Eigen::MatrixXd m;
    Eigen::VectorXd x;
    double fitSquares = 0;
    int fitMatched = 0;
    for (int pass = 0; pass < kFitPasses; ++pass) {
        Eigen::MatrixXd sums = Eigen::MatrixXd::Zero(width + 1, width + 1);
        int matched = 0;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (kept[k]) sums += rows[k] * rows[k].transpose(), ++matched;
        if (matched < kLeastMatched) return out;
        m = sums.topLeftCorner(width, width);
        x = m.ldlt().solve(sums.col(width).head(width));
        double squares = 0;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (kept[k]) squares += std::pow(rows[k](width) - rows[k].head(width).dot(x), 2);
        fitSquares = squares, fitMatched = matched;
        const double limit = kKeptSigmas * std::sqrt(squares / matched);
        for (std::size_t k = 0; k < rows.size(); ++k) kept[k] = std::abs(rows[k](width) - rows[k].head(width).dot(x)) <= limit;
    }
    // The ranges' own variation along the normals once a shift and a turn took what they can.
    const Eigen::LDLT<Eigen::MatrixXd> rigidFactor(m.bottomRightCorner(width - 1, width - 1));
    if (rigidFactor.info() != Eigen::Success) return out;
    const Eigen::VectorXd cross = m.block(1, 0, width - 1, 1);
    const Eigen::VectorXd perScale = rigidFactor.solve(cross);
    const double own = m(0, 0) - cross.dot(perScale);
    if (!(own > kLeastOwnShare * m(0, 0))) return out;
    out.measured = std::isfinite(x(0));
    out.scale = out.measured ? x(0) : 0;
    out.scaleSigma = out.measured ? std::sqrt(fitSquares / std::max(fitMatched - width, 1) / own) : 0;
    // A rigid fit of b takes out of the residual what a shift and a turn can: per unit of scale, minus the
    // least-squares move that explains the ranges along the normals.
    for (int k = 0; k < 3; ++k) out.movePerScale[std::size_t(k)] = -perScale(k);
    if (levelled) out.movePerScale[5] = -perScale(3);
    else
        for (int k = 0; k < 3; ++k) out.movePerScale[std::size_t(3 + k)] = -perScale(3 + k);
    return out;
}

PairStretch measurePairStretchBothWays(const StretchPairInput& aToB, const StretchPairInput& bToA, bool levelled)
{
    PairStretch out = measurePairStretch(aToB, levelled);
    if (!out.measured) return out;
    const PairStretch back = measurePairStretch(bToA, levelled);
    if (!back.measured) return out;
    out.scale = (out.scale - back.scale) / 2;
    out.scaleSigma = std::hypot(out.scaleSigma, back.scaleSigma) / 2;
    return out;
}

namespace {

bool validEdge(const StretchEdge& e, std::size_t stations, bool weighted)
{
    return e.stretch.measured && e.a >= 0 && e.b >= 0 && std::size_t(e.a) < stations && std::size_t(e.b) < stations &&
           e.a != e.b && (!weighted || e.stretch.scaleSigma > 0);
}

}  // namespace

std::vector<double> stationRangeScales(std::size_t stations, const std::vector<StretchEdge>& edges, bool weighted)
{
    std::vector<double> scales(stations, 0);
    std::vector<std::vector<std::size_t>> next(stations);
    const auto valid = [&](const StretchEdge& e) { return validEdge(e, stations, weighted); };
    // The weights are taken relative to the surest pair's: the mean's own term stays of their order.
    double surest = 0;
    for (const StretchEdge& e : edges)
        if (weighted && valid(e)) surest = std::max(surest, 1 / (e.stretch.scaleSigma * e.stretch.scaleSigma));
    const auto weight = [&](const StretchEdge& e) {
        return weighted ? 1 / (e.stretch.scaleSigma * e.stretch.scaleSigma) / surest : 1.0;
    };
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (valid(edges[k])) next[std::size_t(edges[k].a)].push_back(k), next[std::size_t(edges[k].b)].push_back(k);
    std::vector<int> group(stations, -1);
    for (std::size_t first = 0; first < stations; ++first) {
        if (group[first] >= 0 || next[first].empty()) continue;
        std::vector<std::size_t> members{first};
        group[first] = int(first);
        for (std::size_t m = 0; m < members.size(); ++m)
            for (const std::size_t k : next[members[m]]) {
                const std::size_t other = std::size_t(edges[k].a) == members[m] ? std::size_t(edges[k].b) : std::size_t(edges[k].a);
                if (group[other] < 0) group[other] = int(first), members.push_back(other);
            }
        // Least squares over the group's differences, its mean held at zero (the term 1/n of every pair).
        const std::size_t n = members.size();
        std::vector<int> local(stations, -1);
        for (std::size_t m = 0; m < n; ++m) local[members[m]] = int(m);
        Eigen::MatrixXd l = Eigen::MatrixXd::Constant(Eigen::Index(n), Eigen::Index(n), 1.0 / double(n));
        Eigen::VectorXd rhs = Eigen::VectorXd::Zero(Eigen::Index(n));
        for (const StretchEdge& e : edges) {
            if (!valid(e) || group[std::size_t(e.a)] != int(first)) continue;
            const int a = local[std::size_t(e.a)], b = local[std::size_t(e.b)];
            const double w = weight(e);
            l(a, a) += w, l(b, b) += w, l(a, b) -= w, l(b, a) -= w;
            rhs(b) += w * e.stretch.scale, rhs(a) -= w * e.stretch.scale;
        }
        const Eigen::VectorXd s = l.ldlt().solve(rhs);
        for (std::size_t m = 0; m < n; ++m) scales[members[m]] = std::isfinite(s(Eigen::Index(m))) ? s(Eigen::Index(m)) : 0;
    }
    return scales;
}

std::vector<StretchEdge> pairsClosingTheirLoops(std::size_t stations, std::vector<StretchEdge> edges)
{
    const std::size_t valid = std::size_t(
        std::count_if(edges.begin(), edges.end(), [&](const StretchEdge& e) { return validEdge(e, stations, true); }));
    for (std::size_t left = 0; kPairsPerLeftOut * (left + 1) <= valid; ++left) {
        const std::vector<double> scales = stationRangeScales(stations, edges, true);
        std::vector<double> off;
        std::size_t worst = edges.size();
        double worstOff = 0;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const StretchEdge& e = edges[k];
            if (!validEdge(e, stations, true)) continue;
            off.push_back(std::abs(e.stretch.scale - scales[std::size_t(e.b)] + scales[std::size_t(e.a)]) / e.stretch.scaleSigma);
            if (off.back() > worstOff) worstOff = off.back(), worst = k;
        }
        if (off.empty()) break;
        std::nth_element(off.begin(), off.begin() + long(off.size() / 2), off.end());
        if (!(worstOff > kMostOffLoops * std::max(off[off.size() / 2], 1.0))) break;
        edges[worst].stretch.measured = false;
    }
    return edges;
}

double rangeScaleDisagreement(const std::vector<double>& scales, const std::vector<StretchEdge>& edges, bool weighted)
{
    double left = 0, weights = 0, spread = 0;
    int stations = 0;
    for (const StretchEdge& e : edges) {
        if (!validEdge(e, scales.size(), weighted)) continue;
        const double w = weighted ? 1 / (e.stretch.scaleSigma * e.stretch.scaleSigma) : 1.0;
        left += w * std::pow(scales[std::size_t(e.b)] - scales[std::size_t(e.a)] - e.stretch.scale, 2);
        weights += w;
    }
    for (const double s : scales)
        if (s != 0) spread += s * s, ++stations;
    if (!(weights > 0) || stations == 0 || !(spread > 0)) return 0;
    return std::sqrt(left / weights) / std::sqrt(spread / stations);
}

RangeStretchTold rangeStretchTold(std::size_t stations, const std::vector<StretchEdge>& edges)
{
    RangeStretchTold out;
    // Against zero scales and against the stations' scales, each pair counted by its own sigma.
    const std::vector<double> scales = stationRangeScales(stations, edges, true);
    out.disagreement = rangeScaleDisagreement(scales, edges, true);
    double againstNone = 0, againstScales = 0, weights = 0;
    int pairs = 0;
    std::vector<std::uint8_t> seen(stations, 0);
    std::vector<double> sigmas;
    for (const StretchEdge& e : edges) {
        if (!validEdge(e, stations, true)) continue;
        const double sigma = e.stretch.scaleSigma;
        againstNone += std::pow(e.stretch.scale / sigma, 2);
        weights += 1 / (sigma * sigma);
        againstScales += std::pow((e.stretch.scale - scales[std::size_t(e.b)] + scales[std::size_t(e.a)]) / sigma, 2);
        seen[std::size_t(e.a)] = seen[std::size_t(e.b)] = 1;
        sigmas.push_back(sigma);
        ++pairs;
    }
    // The unknowns are the stations' scales less one mean per set of stations joined by the pairs.
    int unknowns = 0;
    for (const std::uint8_t s : seen) unknowns += s;
    std::vector<std::size_t> group(stations);
    for (std::size_t i = 0; i < stations; ++i) group[i] = i;
    const auto root = [&](std::size_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    for (const StretchEdge& e : edges)
        if (validEdge(e, stations, true)) group[root(std::size_t(e.a))] = root(std::size_t(e.b));
    for (std::size_t i = 0; i < stations; ++i) unknowns -= seen[i] && root(i) == i;
    const int loops = pairs - unknowns;
    if (pairs == 0) return out;
    out.pairScale = std::sqrt(againstNone / weights);
    if (unknowns == 0 || loops <= 0) return out;
    out.noise = std::sqrt(std::max(againstScales / loops, 1.0));
    out.told = (againstNone - againstScales) / unknowns / (out.noise * out.noise);
    std::nth_element(sigmas.begin(), sigmas.begin() + long(sigmas.size() / 2), sigmas.end());
    if (out.noise * sigmas[sigmas.size() / 2] > kRangeDisagreement) return out;
    // Scales the pairs tell but whose loops do not close are no stretch either: small, they are none.
    if (out.told > kLeastStretchTold && out.disagreement <= kMostScaleDisagreement) out.verdict = BlockStretchVerdict::stretched;
    else if (out.pairScale <= kMostUnstretchedScale) out.verdict = BlockStretchVerdict::none;
    return out;
}

std::array<double, 6> pairStretchMove(const PairStretch& stretch, double scaleA, const std::array<double, 3>& stationA,
                                      const std::array<double, 3>& stationB)
{
    std::array<double, 6> move{};
    if (!stretch.measured) return move;
    for (std::size_t k = 0; k < 6; ++k) move[k] = stretch.scale * stretch.movePerScale[k];
    for (std::size_t k = 0; k < 3; ++k) move[k] += scaleA * (stationB[k] - stationA[k]);
    return move;
}

PoseMatrix stretchMoveUndone(const std::array<double, 6>& move, const std::array<double, 3>& station)
{
    const std::array<double, 9> r = rotationFromVector({-move[3], -move[4], -move[5]});
    PoseMatrix out = kIdentityPose;
    for (std::size_t row = 0; row < 3; ++row) {
        double t = station[row];
        for (std::size_t col = 0; col < 3; ++col) {
            out[4 * col + row] = r[3 * row + col];
            t -= r[3 * row + col] * (station[col] + move[col]);
        }
        out[12 + row] = t;
    }
    return out;
}

}  // namespace zelt
