#pragma once
// One weighted point-to-plane Gauss-Newton step of the ICP core, with its small solver and the pose increment
// that turns about the source's centre.
#include <array>
#include <cstdint>
#include <vector>

#include "registration/icp_cloud.h"

namespace zelt {

using Pose4 = std::array<double, 16>;  // 4 x 4, column-major, maps source coordinates into the reference frame

// What one level of a registration reads; nothing is owned.
struct IcpStepInput {
    const std::vector<float>* refXyz = nullptr;
    const std::vector<float>* refNormals = nullptr;
    const VoxelHash* refHash = nullptr;
    const std::vector<float>* srcXyz = nullptr;
    const std::vector<float>* srcNormals = nullptr;
    bool oriented = false;
    const IcpParams* params = nullptr;
    std::array<double, 3> c0{0, 0, 0};
    std::array<double, 9> r0{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
    int threads = 1;  // chunks of the step's loop
};

struct IcpStepStats {
    std::uint64_t corr = 0;
    std::uint64_t tight = 0;
    std::uint64_t plane = 0;
    double rmse = 0;
    double translationStep = 0;
    double rotationStep = 0;
};

// Moves `pose` by one step; false (pose unchanged) without 30 correspondences or a positive definite system.
bool icpStep(const IcpStepInput& in, Pose4& pose, bool fourDof, double gate, double huber, double horizontalWeight,
             IcpStepStats& stats);
// Cholesky solve of the row-major n x n system; false as soon as a pivot is at most 1e-18.
bool icpCholeskySolve(const double* a, const double* b, int n, double* x);
// x -> R(w)(x - c) + c + t.
Pose4 icpIncrement(const std::array<double, 3>& w, const std::array<double, 3>& t, const std::array<double, 3>& c);
Pose4 poseMultiply(const Pose4& a, const Pose4& b);
Pose4 poseInverse(const Pose4& a);
// Rotation angle of the pose in radians (acos of (trace - 1) / 2, clamped).
double poseAngle(const Pose4& a);

}  // namespace zelt
