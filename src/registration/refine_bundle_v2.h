#pragma once
// Refine V2: all clouds of a bundle moved at once so that the matching surfaces of connected clouds lie on each
// other, in damped and step-limited Gauss-Newton rounds over the surfaces' point-to-plane samples.
#include <Eigen/Core>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/refine_progress.h"
#include "registration/refine_surfaces.h"

namespace zelt::pr {

struct CloudOut {
    std::uint64_t id = 0;
    std::int32_t planes = 0;
    std::int32_t matches = 0;
    std::uint64_t samples = 0;
    double rmsBefore = 0;
    double rmsAfter = 0;
    double moved = 0;
    double turned = 0;  // degrees
    std::string freeDirections;
    Eigen::Matrix4d correction = Eigen::Matrix4d::Identity();  // new pose = correction x current pose
    std::int32_t complexSurfaces = 0;
    std::uint64_t complexPoints = 0;
    std::uint64_t complexSamples = 0;
};

struct Result {
    std::vector<CloudOut> clouds;
    double rmsBefore = 0;
    double rmsAfter = 0;
    std::uint64_t samplesBefore = 0;
    std::uint64_t samplesAfter = 0;
    std::int32_t matches = 0;
    std::uint64_t complexSamples = 0;
    std::int32_t rounds = 0;
    double seconds = 0;
    std::string message;
};

bool refineBundleV2(std::vector<CloudIn>& clouds, const Params& params, Progress* progress, Result* result);

// RMS of the samples' residuals, overall and per cloud (each sample counts for both of its clouds).
double sampleRms(std::int32_t cloudCount, const std::vector<Sample>& samples, std::vector<double>& perCloudRms,
                 std::vector<std::uint64_t>& perCloudCount);

// Solves A x = b in place (x replaces b; A's lower triangle becomes its Cholesky factor); A is n x n, row-major.
bool choleskySolve(std::vector<double>& a, int n, std::vector<double>& b);

// The rotation by |w| radians about w / |w|; the identity when |w| < 1e-15.
Eigen::Matrix3d axisAngleMatrix(const Eigen::Vector3d& w);

// The free directions of a cloud from the 3 x 3 block of the normal matrix over its shift unknowns.
std::string freeDirectionsText(const Eigen::Matrix3d& shiftBlock);

}  // namespace zelt::pr
