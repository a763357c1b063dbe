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

bool validEdge(const SpreadEdge& e, std::size_t n)
{
    return e.a >= 0 && e.b >= 0 && std::size_t(e.a) < n && std::size_t(e.b) < n && e.a != e.b;
}

}  // namespace

std::vector<PlacementSpread> placementSpread(const std::vector<std::array<double, 3>>& stations,
                                             const std::vector<std::uint8_t>& anchor,
                                             const std::vector<SpreadEdge>& edges, bool levelled)
{
    const std::size_t n = std::min(stations.size(), anchor.size());
    std::vector<PlacementSpread> out(n);
    std::vector<std::vector<std::int32_t>> next(n);
    std::size_t valid = 0;
    for (const SpreadEdge& e : edges) {
        if (!validEdge(e, n)) continue;
        next[std::size_t(e.a)].push_back(e.b);
        next[std::size_t(e.b)].push_back(e.a);
        ++valid;
    }
    std::vector<std::int32_t> open;
    for (std::size_t i = 0; i < n; ++i)
        if (anchor[i]) out[i].reached = true, open.push_back(std::int32_t(i));
    while (!open.empty()) {
        const std::int32_t s = open.back();
        open.pop_back();
        for (const std::int32_t t : next[std::size_t(s)])
            if (!out[std::size_t(t)].reached) out[std::size_t(t)].reached = true, open.push_back(t);
    }
    // The unknowns: each reached free station's shift at its station and its turn (about the vertical, or all
    // three axes).
    const int turns = levelled ? 1 : 3, width = 3 + turns;
    std::vector<int> column(n, -1);
    int unknowns = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (out[i].reached && !anchor[i]) column[i] = unknowns, unknowns += width;
    if (unknowns == 0 || valid == 0) return out;

    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(unknowns, unknowns);
    for (const SpreadEdge& e : edges) {
        if (!validEdge(e, n)) continue;
        const int ca = column[std::size_t(e.a)], cb = column[std::size_t(e.b)];
        if (ca < 0 && cb < 0) continue;
        const std::array<double, 3>& xa = stations[std::size_t(e.a)];
        const std::array<double, 3>& xb = stations[std::size_t(e.b)];
        const Eigen::Vector3d lever(xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]);
        // The edge measures b's place and turn relative to a's: a turn of a about its station carries b by the
        // lever between them.
        Eigen::MatrixXd ja = Eigen::MatrixXd::Zero(width, width), jb = Eigen::MatrixXd::Identity(width, width);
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
        const double metres = std::max(e.metres, kLeastMetres);
        const double radians = std::max(e.degrees, kLeastDegrees) * kDegree;
        Eigen::VectorXd weight(width);
        weight.head<3>().setConstant(1 / (metres * metres));
        weight.tail(turns).setConstant(1 / (radians * radians));
        const std::pair<int, const Eigen::MatrixXd*> sides[2] = {{ca, &ja}, {cb, &jb}};
        for (const auto& [c1, j1] : sides)
            for (const auto& [c2, j2] : sides)
                if (c1 >= 0 && c2 >= 0)
                    h.block(c1, c2, width, width) += j1->transpose() * weight.asDiagonal() * *j2;
    }
    const Eigen::LDLT<Eigen::MatrixXd> factor(h);
    if (factor.info() != Eigen::Success) return out;
    const Eigen::MatrixXd covariance = factor.solve(Eigen::MatrixXd::Identity(unknowns, unknowns));
    for (std::size_t i = 0; i < n; ++i) {
        const int c = column[i];
        if (c < 0) continue;
        const Eigen::MatrixXd block = covariance.block(c, c, width, width);
        out[i].metres = std::sqrt(std::max(0.0, block.topLeftCorner<3, 3>().trace()));
        out[i].degrees = std::sqrt(std::max(0.0, block.bottomRightCorner(turns, turns).trace())) / kDegree;
    }
    return out;
}

bool pinnedLooserThanSolved(const PlacementSpread& spread)
{
    return kSpreadSigmas * spread.metres > kSolvedWithinMetres || kSpreadSigmas * spread.degrees > kSolvedWithinDegrees;
}

}  // namespace zelt
