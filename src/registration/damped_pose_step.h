#pragma once
// One damped Gauss-Newton (Levenberg-Marquardt) update of a set of poses, shared by the pose-graph solve and the
// control-point adjustment: the normal equations are built by the caller, the damping, the solve, the trial poses
// and the acceptance are here.
#include <functional>
#include <vector>

#include "registration/rigid_maps.h"

namespace zelt {

struct DampedStepLimits {
    int attempts = 6;              // damping levels tried before the step gives up
    double minStep = 1e-8;         // an accepted step whose largest twist entry is below this has converged
    double minRelativeFall = 1e-10;  // ... or whose cost fell by less than this share
};

struct DampedStep {
    bool accepted = false;
    bool converged = false;
};

// h (dim x dim, row-major) dx = -g; pose i moves by the twist at 6 * block[i] (block[i] < 0: it stays). A rejected
// level raises lambda (x10 when the damped matrix is not positive definite, x5 when the cost rose); an accepted one
// lowers it (/3, at least 1e-9) and replaces poses and cost.
DampedStep dampedPoseStep(const std::vector<double>& h, const std::vector<double>& g, const std::vector<int>& block,
                          std::vector<Pose4d>& poses, double& cost, double& lambda, const DampedStepLimits& limits,
                          const std::function<double(const std::vector<Pose4d>&)>& costOf);

}  // namespace zelt
