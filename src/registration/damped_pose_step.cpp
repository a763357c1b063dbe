/*
 * Solves the same normal equations at rising damping until a trial lowers the cost or
 * limits.attempts runs out. Each attempt goes from the undamped h and g through the solve to a
 * trial copy of the poses, which costOf then judges. Poses and cost change only on acceptance,
 * while lambda changes after each attempt and carries over to the caller's next call.
 */
#include "registration/damped_pose_step.h"

#include <algorithm>
#include <cmath>

namespace zelt {

DampedStep dampedPoseStep(const std::vector<double>& h, const std::vector<double>& g, const std::vector<int>& block,
                          std::vector<Pose4d>& poses, double& cost, double& lambda, const DampedStepLimits& limits,
                          const std::function<double(const std::vector<Pose4d>&)>& costOf)
{
    const int dim = static_cast<int>(g.size());
    DampedStep step;
    std::vector<double> a, b(static_cast<std::size_t>(dim));
    for (int attempt = 0; attempt < limits.attempts && !step.accepted; ++attempt) {
        a = h;
        for (int i = 0; i < dim; ++i) {
            double& d = a[static_cast<std::size_t>(i) * dim + i];
            // The tiny absolute terms keep an unknown with a zero diagonal solvable: d = 0 with
            // lambda = 0 still becomes 1e-12.
            d = d + (d + 1e-9) * lambda + 1e-12;
        }
        for (int i = 0; i < dim; ++i) b[i] = -g[i];
        if (!denseCholeskySolve(a.data(), b.data(), dim)) {
            lambda *= 10;
            continue;
        }
        std::vector<Pose4d> candidate = poses;
        double largest = 0;
        for (std::size_t i = 0; i < poses.size(); ++i) {
            if (block[i] < 0) continue;
            Twist6 dx;
            for (int j = 0; j < 6; ++j) {
                dx[j] = b[6 * block[i] + j];
                largest = std::max(largest, std::fabs(dx[j]));
            }
            candidate[i] = poses[i] * se3Exp(dx);
        }
        const double newCost = costOf(candidate);
        // A NaN cost fails this test too and is handled as a rise.
        if (newCost < cost) {
            step.accepted = true;
            step.converged = largest < limits.minStep || (cost - newCost) / std::max(cost, 1e-300) < limits.minRelativeFall;
            poses.swap(candidate);
            cost = newCost;
            lambda = std::max(lambda / 3, 1e-9);
        } else {
            lambda *= 5;
        }
    }
    return step;
}

}  // namespace zelt
