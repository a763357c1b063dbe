#pragma once
// Rigid-motion maps and small dense solvers shared by the multi-cloud solvers (pose graph, control points).
#include <Eigen/Core>
#include <Eigen/LU>

#include <array>

namespace zelt {

using Pose4d = Eigen::Matrix4d;           // column-major, translation in column 3
using Twist6 = std::array<double, 6>;     // (rho x, y, z, omega x, y, z): translation part, rotation vector

Pose4d se3Exp(const Twist6& twist);
Twist6 se3Log(const Pose4d& pose);
Pose4d translationMatrix(double x, double y, double z);

// Solves A x = b in place (x left in b, the Cholesky factor in A's lower triangle; A row-major n x n, only the
// lower triangle and the diagonal read). False when A is not positive definite; b must then be discarded.
bool denseCholeskySolve(double* a, double* b, int n);

// Cyclic Jacobi: eigenvalues ascending, vectors[k] the unit eigenvector of values[k].
void jacobiEigen3(const Eigen::Matrix3d& m, std::array<double, 3>& values, std::array<Eigen::Vector3d, 3>& vectors);
// n x n row-major symmetric matrix (n up to 4); vectors row-major with column k the eigenvector of values[k].
void jacobiEigenN(const double* m, int n, double* values, double* vectors);

}  // namespace zelt
