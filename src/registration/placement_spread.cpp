#include "registration/placement_spread.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace zelt {

namespace {

constexpr double kDegree = M_PI / 180;
// An edge claiming to pin closer than this still leaves the normal matrix solvable.
constexpr double kLeastMetres = 1e-4;
constexpr double kLeastDegrees = 1e-3;

// A pair's squared misfit over its expected one is clipped at this many times the block's typical one when the
// loops' factor is read: a few pairs the solve down-weights as wrong each count as that much and no more, about
// as much as the median lets them, while the rest speak with nearly a mean's certainty.
constexpr double kClippedMisfitSquared = 1.25;
// An edge the loops leave less than this share of its own sigma to misfit by tells nothing of that sigma.
constexpr double kLeastShare = 0.1;

// The mean of min(X, clip) for X the mean of `axes` (one or three) squared unit normals, what a block whose pairs
// misfit as expected reads through the clip: its share below the clip, P(chi2_k <= k clip), and its mean there,
// P(chi2_k+2 <= k clip), in closed form for an odd k.
double clippedMeanOfSquaredNormals(int axes, double clip)
{
    const double y = axes * clip;
    const double below1 = std::erf(std::sqrt(y / 2));
    const double below3 = below1 - std::sqrt(2 * y / M_PI) * std::exp(-y / 2);
    const double below5 = below3 - std::pow(y / 2, 1.5) * std::exp(-y / 2) * 4 / (3 * std::sqrt(M_PI));
    const double share = axes == 1 ? below1 : below3, mean = axes == 1 ? below3 : below5;
    return mean + clip * (1 - share);
}

// The scale s of the squared ratios (each a pair's squared misfit over its expected one) that solves
// mean(min(ratio / s, clip)) = clippedMeanOfSquaredNormals: s is the factor squared. Exact: with the m largest
// ratios clipped, s = (sum of the rest) / (n times that mean - m clip), taken where m is the count s clips.
double clippedScale(std::vector<double> ratios, int axes)
{
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    const double target = double(n) * clippedMeanOfSquaredNormals(axes, kClippedMisfitSquared);
    double rest = 0;
    for (const double r : ratios) rest += r;
    for (std::size_t clipped = 0; clipped < n; ++clipped) {
        if (clipped > 0) rest -= ratios[n - clipped];
        const double left = target - kClippedMisfitSquared * double(clipped);
        if (left <= 0) break;
        const double s = rest / left;
        const bool clipsTheseOnly = ratios[n - clipped - 1] <= kClippedMisfitSquared * s &&
                                    (clipped == 0 || kClippedMisfitSquared * s <= ratios[n - clipped]);
        if (clipsTheseOnly) return s;
    }
    // Most ratios zero: the typical pair misfits by nothing at all.
    return 0;
}

bool validEdge(const SpreadEdge& e, std::size_t n)
{
    return e.a >= 0 && e.b >= 0 && std::size_t(e.a) < n && std::size_t(e.b) < n && e.a != e.b;
}

// Which of the n stations the valid edges join to an anchor (an anchor itself included).
std::vector<std::uint8_t> reachedFromAnchors(std::size_t n, const std::vector<std::uint8_t>& anchor,
                                             const std::vector<SpreadEdge>& edges)
{
    std::vector<std::vector<std::int32_t>> next(n);
    for (const SpreadEdge& e : edges)
        if (validEdge(e, n)) next[std::size_t(e.a)].push_back(e.b), next[std::size_t(e.b)].push_back(e.a);
    std::vector<std::uint8_t> reached(n, 0);
    std::vector<std::int32_t> open;
    for (std::size_t i = 0; i < n; ++i)
        if (anchor[i]) reached[i] = 1, open.push_back(std::int32_t(i));
    while (!open.empty()) {
        const std::int32_t s = open.back();
        open.pop_back();
        for (const std::int32_t t : next[std::size_t(s)])
            if (!reached[std::size_t(t)]) reached[std::size_t(t)] = 1, open.push_back(t);
    }
    return reached;
}

// How an edge's measure (b's shift at its station and its turn, relative to a) moves with each of its two
// stations' shifts and turns: a turn of a about its station carries b by the lever between them.
void edgeJacobians(const std::array<double, 3>& xa, const std::array<double, 3>& xb, bool levelled, Eigen::MatrixXd& ja,
                   Eigen::MatrixXd& jb)
{
    const int turns = levelled ? 1 : 3, width = 3 + turns;
    const Eigen::Vector3d lever(xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]);
    ja = Eigen::MatrixXd::Zero(width, width);
    jb = Eigen::MatrixXd::Identity(width, width);
    ja.topLeftCorner<3, 3>() = -Eigen::Matrix3d::Identity();
    if (levelled) {
        ja(0, 3) = lever.y();
        ja(1, 3) = -lever.x();
    } else {
        Eigen::Matrix3d cross;
        cross << 0, -lever.z(), lever.y(), lever.z(), 0, -lever.x(), -lever.y(), lever.x(), 0;
        ja.block<3, 3>(0, 3) = cross;
    }
    ja.bottomRightCorner(turns, turns) = -Eigen::MatrixXd::Identity(turns, turns);
}

// An edge's weights, one per row of its measure: one over its sigmas squared (turns in radians).
Eigen::VectorXd edgeWeights(const SpreadEdge& e, int turns)
{
    const double metres = std::max(e.metres, kLeastMetres);
    const double radians = std::max(e.degrees, kLeastDegrees) * kDegree;
    Eigen::VectorXd weight(3 + turns);
    weight.head<3>().setConstant(1 / (metres * metres));
    weight.tail(turns).setConstant(1 / (radians * radians));
    return weight;
}

// The normal equations of the stations' shifts and turns relative to the anchors, each edge weighted by its
// spread; with `moves` (one per edge, its shift at b's station and its turn), the right-hand side of where those
// moves carry the stations.
struct SpreadSystem {
    std::vector<PlacementSpread> reached;
    std::vector<int> column;
    int turns = 1, width = 4, unknowns = 0;
    Eigen::MatrixXd h;
    Eigen::VectorXd rhs;
};

SpreadSystem spreadSystem(const std::vector<std::array<double, 3>>& stations, const std::vector<std::uint8_t>& anchor,
                          const std::vector<SpreadEdge>& edges, bool levelled,
                          const std::vector<std::array<double, 6>>* moves)
{
    SpreadSystem sys;
    const std::size_t n = std::min(stations.size(), anchor.size());
    std::vector<PlacementSpread>& out = sys.reached;
    out.resize(n);
    const std::size_t valid =
        std::size_t(std::count_if(edges.begin(), edges.end(), [&](const SpreadEdge& e) { return validEdge(e, n); }));
    const std::vector<std::uint8_t> reached = reachedFromAnchors(n, anchor, edges);
    for (std::size_t i = 0; i < n; ++i) out[i].reached = reached[i];
    // The unknowns: each reached free station's shift at its station and its turn (about the vertical, or all
    // three axes).
    sys.turns = levelled ? 1 : 3;
    sys.width = 3 + sys.turns;
    const int turns = sys.turns, width = sys.width;
    sys.column.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (out[i].reached && !anchor[i]) sys.column[i] = sys.unknowns, sys.unknowns += width;
    if (sys.unknowns == 0 || valid == 0) {
        sys.unknowns = 0;
        return sys;
    }
    sys.h = Eigen::MatrixXd::Zero(sys.unknowns, sys.unknowns);
    sys.rhs = Eigen::VectorXd::Zero(sys.unknowns);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const SpreadEdge& e = edges[k];
        if (!validEdge(e, n)) continue;
        const int ca = sys.column[std::size_t(e.a)], cb = sys.column[std::size_t(e.b)];
        if (ca < 0 && cb < 0) continue;
        Eigen::MatrixXd ja, jb;
        edgeJacobians(stations[std::size_t(e.a)], stations[std::size_t(e.b)], levelled, ja, jb);
        const Eigen::VectorXd weight = edgeWeights(e, turns);
        Eigen::VectorXd measured = Eigen::VectorXd::Zero(width);
        if (moves && k < moves->size()) {
            const std::array<double, 6>& move = (*moves)[k];
            measured.head<3>() << move[0], move[1], move[2];
            if (levelled) measured(3) = move[5];
            else measured.tail<3>() << move[3], move[4], move[5];
        }
        const std::pair<int, const Eigen::MatrixXd*> sides[2] = {{ca, &ja}, {cb, &jb}};
        for (const auto& [c1, j1] : sides) {
            if (c1 < 0) continue;
            sys.rhs.segment(c1, width) += j1->transpose() * weight.asDiagonal() * measured;
            for (const auto& [c2, j2] : sides)
                if (c2 >= 0) sys.h.block(c1, c2, width, width) += j1->transpose() * weight.asDiagonal() * *j2;
        }
    }
    return sys;
}

}  // namespace

std::vector<PlacementSpread> placementSpread(const std::vector<std::array<double, 3>>& stations,
                                             const std::vector<std::uint8_t>& anchor,
                                             const std::vector<SpreadEdge>& edges, bool levelled)
{
    const SpreadSystem sys = spreadSystem(stations, anchor, edges, levelled, nullptr);
    std::vector<PlacementSpread> out = sys.reached;
    if (sys.unknowns == 0) return out;
    const Eigen::LDLT<Eigen::MatrixXd> factor(sys.h);
    if (factor.info() != Eigen::Success) return out;
    const Eigen::MatrixXd covariance = factor.solve(Eigen::MatrixXd::Identity(sys.unknowns, sys.unknowns));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int c = sys.column[i];
        if (c < 0) continue;
        const Eigen::MatrixXd block = covariance.block(c, c, sys.width, sys.width);
        out[i].metres = std::sqrt(std::max(0.0, block.topLeftCorner<3, 3>().trace()));
        out[i].degrees = std::sqrt(std::max(0.0, block.bottomRightCorner(sys.turns, sys.turns).trace())) / kDegree;
    }
    return out;
}

std::vector<PlacementSpread> placementMoves(const std::vector<std::array<double, 3>>& stations,
                                            const std::vector<std::uint8_t>& anchor, const std::vector<SpreadEdge>& edges,
                                            const std::vector<std::array<double, 6>>& moves, bool levelled)
{
    const SpreadSystem sys = spreadSystem(stations, anchor, edges, levelled, &moves);
    std::vector<PlacementSpread> out = sys.reached;
    if (sys.unknowns == 0) return out;
    const Eigen::LDLT<Eigen::MatrixXd> factor(sys.h);
    if (factor.info() != Eigen::Success) return out;
    const Eigen::VectorXd x = factor.solve(sys.rhs);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int c = sys.column[i];
        if (c < 0) continue;
        out[i].metres = x.segment<3>(c).norm();
        out[i].degrees = x.segment(c + 3, sys.turns).norm() / kDegree;
    }
    return out;
}

std::vector<SpreadEdge> expectedMisfits(const std::vector<std::array<double, 3>>& stations,
                                        const std::vector<std::uint8_t>& anchor, const std::vector<SpreadEdge>& edges,
                                        const std::vector<SpreadEdge>& solveEdges, bool levelled)
{
    std::vector<SpreadEdge> out(edges.size());
    for (std::size_t k = 0; k < edges.size(); ++k) out[k] = {edges[k].a, edges[k].b, 0, 0};
    const std::size_t n = std::min(stations.size(), anchor.size());
    const SpreadSystem sys = spreadSystem(stations, anchor, edges, levelled, nullptr);
    if (sys.unknowns == 0 || solveEdges.size() != edges.size()) return out;
    const int turns = sys.turns, width = sys.width, unknowns = sys.unknowns;
    // Each edge's rows: how its measure moves with its stations (j, nonzero only in the columns of its two
    // stations), the solve's weights w and the fits' variances v.
    struct Rows {
        std::size_t edge;
        int columns[2];
        Eigen::MatrixXd j[2];
        Eigen::VectorXd w, v;
    };
    std::vector<Rows> rows;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const SpreadEdge& e = edges[k];
        if (!validEdge(e, n) || !sys.reached[std::size_t(e.a)].reached) continue;
        Rows r{k, {sys.column[std::size_t(e.a)], sys.column[std::size_t(e.b)]}, {}, edgeWeights(solveEdges[k], turns),
               edgeWeights(e, turns).cwiseInverse()};
        edgeJacobians(stations[std::size_t(e.a)], stations[std::size_t(e.b)], levelled, r.j[0], r.j[1]);
        rows.push_back(std::move(r));
    }
    // The solve takes each measure's misfit out as far as its weights and the loops let it: what it leaves is
    // L = I - j N^-1 j' W times the measures' noise (N = j' W j), whose covariance the fits' own sigmas V give.
    // Only the diagonal of L V L' is wanted: with P = j N^-1 j' it is V - 2 diag(P) W V + diag(P D P), D = W^2 V,
    // and P D P = j (N^-1 S N^-1) j' with S = j' D j. The stations' unknowns stay a few a station where the
    // measures' rows are four to six a pair, so nothing of the rows' size is ever held square.
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(unknowns, unknowns);
    for (const Rows& r : rows)
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                if (r.columns[s] >= 0 && r.columns[t] >= 0)
                    normal.block(r.columns[s], r.columns[t], width, width) += r.j[s].transpose() * r.w.asDiagonal() * r.j[t];
    const Eigen::LDLT<Eigen::MatrixXd> factor(normal);
    if (factor.info() != Eigen::Success) return out;
    const Eigen::MatrixXd inverse = factor.solve(Eigen::MatrixXd::Identity(unknowns, unknowns));
    // S N^-1, S summed a pair's blocks at a time (S is as sparse as the pairs).
    Eigen::MatrixXd noiseThenInverse = Eigen::MatrixXd::Zero(unknowns, unknowns);
    for (const Rows& r : rows) {
        const Eigen::VectorXd d = r.w.cwiseProduct(r.w).cwiseProduct(r.v);
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                if (r.columns[s] >= 0 && r.columns[t] >= 0)
                    noiseThenInverse.middleRows(r.columns[s], width) +=
                        (r.j[s].transpose() * d.asDiagonal() * r.j[t]) * inverse.middleRows(r.columns[t], width);
    }
    for (const Rows& r : rows) {
        Eigen::VectorXd p = Eigen::VectorXd::Zero(width), pdp = Eigen::VectorXd::Zero(width);
        for (int s = 0; s < 2; ++s) {
            if (r.columns[s] < 0) continue;
            for (int t = 0; t < 2; ++t) {
                if (r.columns[t] < 0) continue;
                const Eigen::MatrixXd inner = inverse.middleRows(r.columns[s], width) *
                                              noiseThenInverse.middleCols(r.columns[t], width);
                p += (r.j[s] * inverse.block(r.columns[s], r.columns[t], width, width))
                         .cwiseProduct(r.j[t])
                         .rowwise()
                         .sum();
                pdp += (r.j[s] * inner).cwiseProduct(r.j[t]).rowwise().sum();
            }
        }
        const Eigen::VectorXd v = r.v - 2 * p.cwiseProduct(r.w).cwiseProduct(r.v) + pdp;
        out[r.edge].metres = std::sqrt(std::max(0.0, v.head<3>().sum()));
        out[r.edge].degrees = std::sqrt(std::max(0.0, v.tail(turns).sum())) / kDegree;
    }
    return out;
}

SpreadFromLoops spreadFromLoops(const std::vector<SpreadEdge>& edges, const std::vector<SpreadEdge>& expected,
                                const std::vector<SpreadEdge>& misfits, bool levelled)
{
    SpreadFromLoops out;
    std::vector<double> shifts, turns;
    for (std::size_t k = 0; k < edges.size() && k < expected.size() && k < misfits.size(); ++k) {
        // A pair the loops leave next to nothing of its own sigma (a chain's) tells nothing of it.
        if (expected[k].metres > kLeastShare * std::max(edges[k].metres, kLeastMetres))
            shifts.push_back(std::pow(misfits[k].metres / expected[k].metres, 2));
        if (expected[k].degrees > kLeastShare * std::max(edges[k].degrees, kLeastDegrees))
            turns.push_back(std::pow(misfits[k].degrees / expected[k].degrees, 2));
    }
    const auto least = [](const std::vector<double>& told) {
        return told.size() >= kLeastPairsToTighten ? kTightestFromLoops : 1.0;
    };
    if (!shifts.empty()) out.metres = std::max(std::sqrt(clippedScale(shifts, 3)), least(shifts));
    if (!turns.empty()) out.degrees = std::max(std::sqrt(clippedScale(turns, levelled ? 1 : 3)), least(turns));
    return out;
}

std::vector<SpreadEdge> edgesAsTheLoopsTell(std::vector<SpreadEdge> edges, const SpreadFromLoops& loops)
{
    for (SpreadEdge& e : edges) e.metres *= loops.metres, e.degrees *= loops.degrees;
    return edges;
}

bool pinnedLooserThanSolved(const PlacementSpread& spread)
{
    return kSpreadSigmas * spread.metres > kSolvedWithinMetres || kSpreadSigmas * spread.degrees > kSolvedWithinDegrees;
}

bool stretchedLooserThanSolved(const PlacementSpread& fitSpread, const PlacementSpread& stretch)
{
    return kStretchedFitSigmas * fitSpread.metres + stretch.metres > kSolvedWithinMetres ||
           kStretchedFitSigmas * fitSpread.degrees + stretch.degrees > kSolvedWithinDegrees;
}

}  // namespace zelt
