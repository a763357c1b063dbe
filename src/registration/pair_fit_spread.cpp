#include "registration/pair_fit_spread.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace zelt {

namespace {

constexpr double kDegree = M_PI / 180;
// A pair without a fit's information is not taken to pin its stations closer than two neighbouring scans
// started at their truth fit (a few millimetres).
constexpr double kUnmeasuredFloorMetres = 0.002;
constexpr double kUnmeasuredFloorDegrees = 0.01;

// The largest eigenvalue of a symmetric block, 0 when it has none.
double largestEigenvalue(const Eigen::MatrixXd& block)
{
    if (block.size() == 0) return 0;
    return std::max(0.0, Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(block, Eigen::EigenvaluesOnly).eigenvalues().maxCoeff());
}

}  // namespace

PairSpreadSigma pairFitSpread(const PairFit& fit, bool levelled)
{
    PairSpreadSigma out;
    out.metres = std::max(fit.residualMetres, kUnmeasuredFloorMetres);
    out.degrees = std::max(fit.residualDegrees, kUnmeasuredFloorDegrees);
    out.fitMetres = out.metres;
    if (fit.matched <= 0 || !(fit.rmseMetres > 0)) return out;
    // Levelled: the turn about the vertical and the three shifts; else all six.
    const int first = levelled ? 2 : 0, turns = 3 - first, width = 6 - first;
    Eigen::MatrixXd h(width, width);
    for (int r = 0; r < width; ++r)
        for (int c = 0; c < width; ++c) h(r, c) = fit.information[std::size_t((first + r) * 6 + first + c)];
    h /= double(fit.matched);  // per point: how the points spread, whatever their number
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(h);
    if (eigen.info() != Eigen::Success || !(eigen.eigenvalues().minCoeff() > 1e-9 * std::max(1.0, eigen.eigenvalues().maxCoeff())))
        return out;
    // The covariance per unit residual; its worst direction of shift and of turn.
    const Eigen::MatrixXd covariance = eigen.eigenvectors() * eigen.eigenvalues().cwiseInverse().asDiagonal() *
                                       eigen.eigenvectors().transpose();
    const double sigma = kFitResidualShare * fit.rmseMetres;
    const double shift = sigma * std::sqrt(largestEigenvalue(covariance.bottomRightCorner(3, 3)));
    const double turn = sigma * std::sqrt(largestEigenvalue(covariance.topLeftCorner(turns, turns)));
    out.metres = std::hypot(shift, kRangeDisagreement * fit.stationDistance);
    out.fitMetres = shift;
    out.degrees = turn / kDegree;
    out.fromFit = true;
    return out;
}

}  // namespace zelt
