#pragma once
// The pose of the pairwise registration (a row-major rotation and a translation, mapping p to R p + t) and the
// small arithmetic every stage of the pipeline shares.
#include <array>
#include <cstddef>
#include <vector>

namespace zelt {

struct RigidPose {
    std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};  // r00, r01, r02, r10, ... row by row
    std::array<double, 3> t{0, 0, 0};
};

RigidPose invertPose(const RigidPose& pose);
// A∘B: B first, then A.
RigidPose composePoses(const RigidPose& a, const RigidPose& b);
// True when the rotation between the poses is below maxAngle (radians) and their translations are nearer than
// maxDistance (metres); both strict.
bool posesClose(const RigidPose& a, const RigidPose& b, double maxAngle, double maxDistance);
// The rotation angle of the pose in degrees, acos((trace - 1) / 2) with the cosine clamped to [-1, 1].
double poseAngleDegrees(const RigidPose& pose);
// The length of the pose's translation.
double poseShift(const RigidPose& pose);
// The pose turning by `rotation` (row-major) with no translation.
RigidPose rotationPose(const std::array<double, 9>& rotation);

// Moves every point (3 floats each) of `xyz` by the pose into `out` (double arithmetic, stored as floats).
void transformXyz(const std::vector<float>& xyz, const RigidPose& pose, std::vector<float>& out);
// Every k-th point (k at least 1) of `xyz`, in order.
void strideSample(const std::vector<float>& xyz, std::size_t k, std::vector<float>& out);

// Rodrigues' formula for the rotation vector w (row-major result); first order below |w| = 1e-12.
std::array<double, 9> rotationFromVector(const std::array<double, 3>& w);

// Cyclic Jacobi eigen-solver of a symmetric n x n row-major matrix `a` (destroyed). Eigenvalues come out in
// diagonal order (not sorted); eigenvector i is column i of `vectors` (entry [row * n + i]).
void jacobiEigenSym(double* a, double* vectors, double* values, int n);

}  // namespace zelt
