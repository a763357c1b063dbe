/*
 * Converts rigid poses to six-number twists and back, solves dense positive definite systems, and
 * finds the eigenvectors of small symmetric matrices. se3Exp and se3Log share one order, the
 * translation part first and the rotation vector after it, and both switch to series near zero
 * angle. The two eigen functions copy their input and pass the copy to one Jacobi routine, whereas
 * the Cholesky solver works in the caller's arrays.
 */
#include "registration/rigid_maps.h"

#include <Eigen/Cholesky>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// The matrix whose product with a vector u is the cross product of w and u.
Eigen::Matrix3d skew(const Eigen::Vector3d& w) {
  Eigen::Matrix3d k;
  k << 0, -w.z(), w.y(), w.z(), 0, -w.x(), -w.y(), w.x(), 0;
  return k;
}

// One cyclic Jacobi method on a row-major n x n array (n <= 4), then an exchange sort ascending.
void jacobi(double* a, int n, double* values, double* v, int sweeps, double threshold) {
  for (int i = 0; i < n * n; ++i) v[i] = (i / n == i % n) ? 1.0 : 0.0;
  for (int sweep = 0; sweep < sweeps; ++sweep) {
    double off = 0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    // The sum holds squares, so a threshold of 1e-24 means off-diagonal entries of about 1e-12,
    // whatever the scale of the matrix.
    if (off < threshold) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (std::fabs(apq) < 1e-30) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
        // The smaller root of the two, so a rotation never exceeds 45 degrees. Equal diagonal
        // entries give theta 0, t 1 and c = s = 0.707.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {  // rows p, q
          const double xp = a[p * n + k], xq = a[q * n + k];
          a[p * n + k] = c * xp - s * xq;
          a[q * n + k] = c * xq + s * xp;
        }
        for (int k = 0; k < n; ++k) {  // columns p, q
          const double xp = a[k * n + p], xq = a[k * n + q];
          a[k * n + p] = c * xp - s * xq;
          a[k * n + q] = c * xq + s * xp;
        }
        // Only the column half is applied to v, which makes its columns the eigenvectors.
        for (int k = 0; k < n; ++k) {
          const double xp = v[k * n + p], xq = v[k * n + q];
          v[k * n + p] = c * xp - s * xq;
          v[k * n + q] = c * xq + s * xp;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) values[i] = a[i * n + i];
  // Each value moves together with its column, so that the pairs stay matched.
  for (int p = 0; p < n; ++p)
    for (int q = p + 1; q < n; ++q)
      if (values[q] < values[p]) {
        std::swap(values[p], values[q]);
        for (int k = 0; k < n; ++k) std::swap(v[k * n + p], v[k * n + q]);
      }
}

}  // namespace

Pose4d se3Exp(const Twist6& x) {
  const Eigen::Vector3d rho(x[0], x[1], x[2]), w(x[3], x[4], x[5]);
  const double theta = w.norm();
  const Eigen::Matrix3d k = skew(w), k2 = k * k, id = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d r, v;
  // The general formulas divide by powers of theta, so tiny angles take the first terms of the
  // series.
  if (theta < 1e-9) {
    r = id + k + 0.5 * k2;
    v = id + 0.5 * k + k2 / 6.0;
  } else {
    const double s = std::sin(theta), c = std::cos(theta), t2 = theta * theta;
    r = id + (s / theta) * k + ((1 - c) / t2) * k2;
    v = id + ((1 - c) / t2) * k + ((theta - s) / (t2 * theta)) * k2;
  }
  Pose4d pose = Pose4d::Identity();
  pose.topLeftCorner<3, 3>() = r;
  pose.topRightCorner<3, 1>() = v * rho;
  return pose;
}

Twist6 se3Log(const Pose4d& pose) {
  const Eigen::Matrix3d r = pose.topLeftCorner<3, 3>();
  // Rounding can push the cosine just past 1, where acos would return NaN.
  const double theta = std::acos(std::max(-1.0, std::min(1.0, (r.trace() - 1) / 2)));
  const Eigen::Vector3d vee(r(2, 1) - r(1, 2), r(0, 2) - r(2, 0), r(1, 0) - r(0, 1));
  Eigen::Vector3d w;
  if (theta < 1e-9) {
    w = 0.5 * vee;
  } else if (theta > 3.1414926535) {
    // Near half a turn both vee and the sine vanish, so the axis is read from the diagonal and one
    // column of r. Starting from the largest diagonal entry keeps the divisor well away from zero:
    // diag(-1, -1, 1) gives the z axis.
    Eigen::Vector3d axis;
    const auto half = [&](int a) { return (r(a, a) + 1) / 2; };
    if (r(0, 0) >= r(1, 1) && r(0, 0) >= r(2, 2)) {
      const double d = half(0), dq = std::sqrt(std::max(d, 1e-12));
      axis = {std::sqrt(std::max(d, 0.0)), r(1, 0) / (2 * dq), r(2, 0) / (2 * dq)};
    } else if (r(1, 1) >= r(2, 2)) {
      const double d = half(1), dq = std::sqrt(std::max(d, 1e-12));
      axis = {r(0, 1) / (2 * dq), std::sqrt(std::max(d, 0.0)), r(2, 1) / (2 * dq)};
    } else {
      const double d = half(2), dq = std::sqrt(std::max(d, 1e-12));
      axis = {r(0, 2) / (2 * dq), r(1, 2) / (2 * dq), std::sqrt(std::max(d, 0.0))};
    }
    axis.normalize();
    // The symmetric part of r cannot tell an axis from its opposite; what is left of vee decides
    // the sign.
    if (axis.dot(vee) < 0) axis = -axis;
    w = theta * axis;
  } else {
    w = theta / (2 * std::sin(theta)) * vee;
  }
  const Eigen::Matrix3d k = skew(w);
  // 1/12 is the limit of the general expression as theta goes to zero.
  const double beta =
      theta < 1e-9 ? 1.0 / 12 : 1 / (theta * theta) - (1 + std::cos(theta)) / (2 * theta * std::sin(theta));
  const Eigen::Matrix3d vinv = Eigen::Matrix3d::Identity() - 0.5 * k + beta * k * k;
  const Eigen::Vector3d rho = vinv * pose.topRightCorner<3, 1>();
  return {rho.x(), rho.y(), rho.z(), w.x(), w.y(), w.z()};
}

Pose4d translationMatrix(double x, double y, double z) {
  Pose4d t = Pose4d::Identity();
  t(0, 3) = x;
  t(1, 3) = y;
  t(2, 3) = z;
  return t;
}

// Solves A x = b, leaving x in b and the factor in a. On false, b is unchanged but a may already
// be overwritten.
bool denseCholeskySolve(double* a, double* b, int n) {
  if (n <= 0) return true;
  // The row-major array read column-major is A's transpose: its upper triangle holds A's lower one, so Eigen's
  // blocked in-place factor of that upper triangle leaves L = U^T in A's lower triangle, as the callers expect.
  Eigen::Map<Eigen::MatrixXd> transposed(a, n, n);
  Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Upper> factor(transposed);
  if (factor.info() != Eigen::Success) return false;
  // A pivot too small to divide by safely counts as not positive definite.
  for (int i = 0; i < n; ++i)
    if (!(transposed(i, i) * transposed(i, i) > 1e-300)) return false;
  Eigen::Map<Eigen::VectorXd> x(b, n);
  factor.solveInPlace(x);
  return true;
}

void jacobiEigen3(const Eigen::Matrix3d& m, std::array<double, 3>& values, std::array<Eigen::Vector3d, 3>& vectors) {
  double a[9], v[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r * 3 + c] = m(r, c);
  jacobi(a, 3, values.data(), v, 30, 1e-24);
  // The eigenvectors are the columns of v, so vectors[k] belongs to values[k], smallest first.
  for (int k = 0; k < 3; ++k) vectors[k] = Eigen::Vector3d(v[0 * 3 + k], v[1 * 3 + k], v[2 * 3 + k]);
}

void jacobiEigenN(const double* m, int n, double* values, double* vectors) {
  // Sixteen entries hold a 4 x 4 matrix, so a larger n would overrun the copy.
  double a[16];
  std::copy(m, m + n * n, a);
  jacobi(a, n, values, vectors, 50, 1e-26);
}

}  // namespace zelt
