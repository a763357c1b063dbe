#pragma once
// Refine V2: all clouds of a bundle moved at once so that the matching surfaces of connected clouds lie on each
// other, in damped and step-limited Gauss-Newton rounds over the surfaces' point-to-plane samples.
#include <Eigen/Core>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/refine_surfaces.h"
#include "registration/refine_v2_records.h"

namespace zelt::pr {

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
