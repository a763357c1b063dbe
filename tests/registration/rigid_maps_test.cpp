/*
 * Checks the conversion between twists and rigid poses, an in-place dense Cholesky solver and two
 * Jacobi eigenvalue routines. Twists go through se3Exp and back through se3Log, with the half turn
 * tested apart because its axis has two valid signs. The solver and the eigenvalue routines run on
 * random matrices from fixed seeds and are held against Eigen or against the equation they must
 * satisfy. Small hand-made matrices cover the refusals and the exact results.
 */
#include "registration/rigid_maps.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zelt {
namespace {

// Takes the largest absolute difference over the six components, so one bound holds for the shift
// and the rotation alike.
double twistDistance(const Twist6& a, const Twist6& b) {
  double d = 0;
  for (int i = 0; i < 6; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// Puts the shift first and the rotation vector last, the order in which the half-turn test reads
// t[3] to t[5]. The axis may have any non-zero length because it is normalized before the angle
// scales it.
Twist6 twistWithAngle(const Eigen::Vector3d& axis, double angle, const Eigen::Vector3d& rho) {
  const Eigen::Vector3d w = axis.normalized() * angle;
  return {rho.x(), rho.y(), rho.z(), w.x(), w.y(), w.z()};
}

TEST(RigidMaps, LogOfExpReturnsTheTwistAwayFromAHalfTurn) {
  const Eigen::Vector3d axes[] = {{1, 0, 0}, {0, 0, 1}, {0.3, -0.7, 0.2}, {-1, 2, 5}};
  const Eigen::Vector3d rho(0.7, -2.5, 11.0);
  for (const auto& axis : axes) {
    // The angles stay below pi: a longer turn gives the same pose as a shorter one about the
    // opposite axis, so its twist could not be told from the pose. Zero and 1e-10 cover the range
    // where dividing by the angle fails or loses digits.
    for (double angle : {0.0, 1e-10, 0.01, 0.5, 1.5, 2.5, 3.0}) {
      SCOPED_TRACE(angle);
      const Twist6 t = twistWithAngle(axis, angle, rho);
      // Rounding grows with the size of the shift, so the bound does too: rho is about 11.3 long,
      // which allows about 1.1e-11.
      EXPECT_LT(twistDistance(se3Log(se3Exp(t)), t), 1e-12 * std::max(1.0, rho.norm()));
    }
    // The half-turn branch is less exact there; it still lands within 1e-4.
    for (double angle : {M_PI - 1e-3, M_PI - 1e-5}) {
      const Twist6 t = twistWithAngle(axis, angle, rho);
      EXPECT_LT(twistDistance(se3Log(se3Exp(t)), t), 1e-4) << angle;
    }
  }
  // A precision of 0 demands the exact identity, not one within rounding.
  EXPECT_TRUE(se3Exp(Twist6{}).isApprox(Pose4d::Identity(), 0));
}

TEST(RigidMaps, AnExactHalfTurnGivesPiAlongItsAxis) {
  for (const Eigen::Vector3d& axis : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1),
                                     Eigen::Vector3d(1, 1, 0).normalized(), Eigen::Vector3d(1, -2, 3).normalized()}) {
    Pose4d pose = Pose4d::Identity();
    pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(M_PI, axis).toRotationMatrix();
    const Twist6 t = se3Log(pose);
    const Eigen::Vector3d w(t[3], t[4], t[5]);
    EXPECT_NEAR(w.norm(), M_PI, 1e-7);  // acos at -1 turns the rounding of the trace into 1e-8
    // Turning by pi about an axis or about its opposite gives the same matrix, so either sign is
    // accepted.
    EXPECT_NEAR(std::fabs(w.normalized().dot(axis)), 1.0, 1e-9);
  }
  // This matrix holds a half turn about x without rounding: its rotation trace is -1, the cosine
  // is (-1 - 1) / 2 = -1, and acos gives M_PI itself. The comparisons can therefore be exact, and
  // they also fix the sign to +x.
  const Pose4d aboutX = Eigen::Vector4d(1, -1, -1, 1).asDiagonal().toDenseMatrix();
  const Twist6 t = se3Log(aboutX);
  EXPECT_EQ(t[3], M_PI);
  EXPECT_EQ(t[4], 0.0);
  EXPECT_EQ(t[5], 0.0);
}

TEST(RigidMaps, CholeskyRefusesANonPositivePivotAndSolvesExactly) {
  double zero[9] = {}, b0[3] = {1, 2, 3};
  EXPECT_FALSE(denseCholeskySolve(zero, b0, 3));
  // The first pivot, 1, is fine here; the refusal has to come from the second one, -1.
  double negative[4] = {1, 0, 0, -1}, b1[2] = {1, 1};
  EXPECT_FALSE(denseCholeskySolve(negative, b1, 2));
  // A positive pivot can still be refused: 1e-300 counts as zero, and dividing by it would give a
  // huge solution.
  double tiny[1] = {1e-300}, b2[1] = {1};
  EXPECT_FALSE(denseCholeskySolve(tiny, b2, 1));
  // The solution replaces the right-hand side, so b3 ends as 1/2, 1/4 and 1/8.
  double diag[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8}, b3[3] = {1, 1, 1};
  ASSERT_TRUE(denseCholeskySolve(diag, b3, 3));
  EXPECT_DOUBLE_EQ(b3[0], 0.5);
  EXPECT_DOUBLE_EQ(b3[1], 0.25);
  EXPECT_DOUBLE_EQ(b3[2], 0.125);

  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal;
  Eigen::MatrixXd m(6, 6);
  for (int i = 0; i < 36; ++i) m(i / 6, i % 6) = normal(rng);
  // The product alone has no negative eigenvalues; adding the identity lifts them all to at least
  // 1, so the factorization must succeed.
  const Eigen::MatrixXd spd = m * m.transpose() + Eigen::MatrixXd::Identity(6, 6);
  const Eigen::VectorXd rhs = Eigen::VectorXd::LinSpaced(6, -1, 2);
  double a[36], b[6];
  for (int i = 0; i < 36; ++i) a[i] = spd(i / 6, i % 6);
  for (int i = 0; i < 6; ++i) b[i] = rhs(i);
  ASSERT_TRUE(denseCholeskySolve(a, b, 6));
  const Eigen::VectorXd expected = spd.llt().solve(rhs);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], expected(i), 1e-10);
}

// The pose graph hands the solver only the lower triangle it keeps; the factor comes back in that triangle.
TEST(RigidMaps, CholeskyReadsOnlyTheLowerTriangleAndLeavesItsFactorThere) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> normal;
  for (const int n : {7, 300}) {
    Eigen::MatrixXd m(n, n);
    for (int i = 0; i < n * n; ++i) m(i / n, i % n) = normal(rng);
    const Eigen::MatrixXd spd = m * m.transpose() + Eigen::MatrixXd::Identity(n, n);
    const Eigen::VectorXd rhs = Eigen::VectorXd::LinSpaced(n, -1, 2);
    std::vector<double> a(std::size_t(n) * n), b(rhs.data(), rhs.data() + n);
    // NaN above the diagonal exposes a stray read: it would spread into the solution or the
    // factor, and the comparisons below fail on NaN.
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) a[std::size_t(r) * n + c] = c <= r ? spd(r, c) : std::nan("");
    ASSERT_TRUE(denseCholeskySolve(a.data(), b.data(), n)) << n;
    EXPECT_LT((spd * Eigen::Map<Eigen::VectorXd>(b.data(), n) - rhs).norm(), 1e-9 * rhs.norm()) << n;
    // Starts from zero and copies only the lower triangle, so the NaNs stay out of the product
    // that must rebuild the matrix.
    Eigen::MatrixXd lower = Eigen::MatrixXd::Zero(n, n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c) lower(r, c) = a[std::size_t(r) * n + c];
    EXPECT_LT((lower * lower.transpose() - spd).norm(), 1e-9 * spd.norm()) << n;
  }
}

TEST(RigidMaps, JacobiMatchesEigensSelfAdjointSolver) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> normal;
  for (int n : {3, 4}) {
    for (int trial = 0; trial < 20; ++trial) {
      Eigen::MatrixXd m(n, n);
      for (int i = 0; i < n * n; ++i) m(i / n, i % n) = normal(rng);
      const Eigen::MatrixXd sym = m + m.transpose();
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> reference(sym);
      double rowMajor[16], values[4], vectors[16];
      for (int i = 0; i < n * n; ++i) rowMajor[i] = sym(i / n, i % n);
      jacobiEigenN(rowMajor, n, values, vectors);
      for (int k = 0; k < n; ++k) {
        // Eigen sorts eigenvalues in increasing order, so this also requires that order of
        // jacobiEigenN.
        EXPECT_NEAR(values[k], reference.eigenvalues()(k), 1e-9);
        Eigen::VectorXd v(n);
        // The vectors come back row by row, with eigenvector k in column k.
        for (int r = 0; r < n; ++r) v(r) = vectors[r * n + k];
        // An eigenvector's sign is arbitrary, so only the size of the dot product counts.
        EXPECT_NEAR(std::fabs(v.dot(reference.eigenvectors().col(k))), 1.0, 1e-9);
      }
      if (n == 3) {
        std::array<double, 3> v3;
        std::array<Eigen::Vector3d, 3> e3;
        jacobiEigen3(sym, v3, e3);
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(v3[k], reference.eigenvalues()(k), 1e-9);
          EXPECT_NEAR(std::fabs(e3[k].dot(reference.eigenvectors().col(k))), 1.0, 1e-9);
        }
      }
    }
  }
  std::array<double, 3> values;
  std::array<Eigen::Vector3d, 3> vectors;
  // With 2 repeated, any two perpendicular directions in the xy plane are valid eigenvectors, so
  // only the single eigenvalue 1 is checked. It stands last on the diagonal and must come out
  // first, together with its vector.
  jacobiEigen3(Eigen::Vector3d(2, 2, 1).asDiagonal(), values, vectors);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(vectors[0], Eigen::Vector3d(0, 0, 1));
}

}  // namespace
}  // namespace zelt
