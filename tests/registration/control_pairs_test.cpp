/*
 * Checks the fit of a motion to point pairs against Eigen's own least-squares solution and against
 * small cases worked by hand. Target points come from moving the source points by a known motion,
 * sometimes with noise or one displaced point added, and the solved result is turned back into a
 * matrix to compare with that motion. The remaining checks pin how the number of pairs, their
 * geometry, their weights and the options decide the freedom, the weak flag and the texts shown to
 * the user.
 */
#include "registration/control_pairs.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zelt {
namespace {

// The right-hand rotation acts first: a 0.2 rad turn about a slanted axis, then 0.7 rad of yaw.
// The result is therefore tilted, and a fit limited to yaw cannot reproduce it.
Eigen::Matrix4d knownMotion(double scale) {
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.topLeftCorner<3, 3>() =
      scale * (Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(0.2, Eigen::Vector3d(1, -1, 0.5).normalized()))
                  .toRotationMatrix();
  m.topRightCorner<3, 1>() = Eigen::Vector3d(120.5, -40.25, 3.0);
  return m;
}

// The fourth coordinate of 1 lets the translation act. It can be dropped afterwards because the
// last matrix row stays 0 0 0 1, even with a scale.
std::vector<Point3d> transformed(const Eigen::Matrix4d& m, const std::vector<Point3d>& points) {
  std::vector<Point3d> out;
  for (const auto& p : points) {
    const Eigen::Vector4d q = m * Eigen::Vector4d(p[0], p[1], p[2], 1);
    out.push_back({q.x(), q.y(), q.z()});
  }
  return out;
}

TEST(ControlPairs, MatchesEigensUmeyamaWithAndWithoutScale) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> normal(0, 10);
  std::vector<Point3d> a;
  // The heights spread about 3 units against 10 in plan, which is still far from flat or
  // collinear, so the fit must not be called weak.
  for (int i = 0; i < 7; ++i) a.push_back({normal(rng), normal(rng), 0.3 * normal(rng)});
  for (bool withScale : {false, true}) {
    SCOPED_TRACE(withScale);
    auto b = transformed(knownMotion(withScale ? 1.001 : 1.0), a);
    // The noise has a standard deviation of 0.0002 * 10 = 0.002 units per coordinate.
    for (auto& p : b)
      for (double& v : p) v += 0.0002 * normal(rng);  // not exact: the fits must agree on a least-squares optimum
    Eigen::Matrix3Xd src(3, a.size()), dst(3, a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      src.col(i) = Eigen::Vector3d(a[i][0], a[i][1], a[i][2]);
      dst.col(i) = Eigen::Vector3d(b[i][0], b[i][1], b[i][2]);
    }
    const Eigen::Matrix4d reference = Eigen::umeyama(src, dst, withScale);
    ControlPairOptions options;
    options.fitScale = withScale;
    ControlPairResult result;
    ASSERT_TRUE(solveControlPairs(a, b, nullptr, options, &result)) << result.error;
    // The tolerance is far below the 0.002 noise, so it holds only if both solvers minimise the
    // same sum of squares; merely landing near the true motion would not pass.
    EXPECT_LT((controlPairTransform(result) - reference).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_EQ(result.dof, 3);
    EXPECT_EQ(result.pairs, 7);
    EXPECT_FALSE(result.weak);
    // A fitted scale absorbs a little of the noise, hence the tolerance. A scale that is not
    // fitted has to stay exactly 1.
    if (withScale)
      EXPECT_NEAR(result.scale, 1.001, 1e-4);
    else
      EXPECT_EQ(result.scale, 1.0);
  }
}

TEST(ControlPairs, FreedomFollowsThePairsAndWeakGeometryIsFlagged) {
  const Eigen::Matrix4d motion = knownMotion(1.0);
  ControlPairOptions options;
  ControlPairResult r;
  ASSERT_TRUE(solveControlPairs({{1, 2, 3}}, {{4, 6, 8}}, nullptr, options, &r));
  EXPECT_EQ(r.dof, 0);
  EXPECT_EQ(r.note, "one pair: a translation only");
  EXPECT_FALSE(r.weak);
  EXPECT_TRUE((controlPairTransform(r).topRightCorner<3, 1>().isApprox(Eigen::Vector3d(3, 4, 5))));

  // In plan the second point lies along +x from the first in the source and along +y in the
  // target, so yaw is 90 degrees and its sine, element (1, 0), is 1. The z differences are 2 - 0
  // and 2 - 1, mean 1.5; the differing slopes stay as residuals because tilt is not solved.
  ASSERT_TRUE(solveControlPairs({{0, 0, 0}, {10, 0, 1}}, {{5, 5, 2}, {5, 15, 2}}, nullptr, options, &r));
  EXPECT_EQ(r.dof, 1);
  EXPECT_EQ(r.note, "two pairs: yaw and position only -- a full rotation needs three");
  EXPECT_NEAR(controlPairTransform(r)(1, 0), 1.0, 1e-12);  // a quarter turn
  EXPECT_NEAR(controlPairTransform(r)(2, 3), 1.5, 1e-12);  // the mean of the z differences

  // Both points stand on one vertical line, so they have no direction in plan to take yaw from.
  // The solve still succeeds and only the flag tells: the note is the same as for any two pairs.
  ASSERT_TRUE(solveControlPairs({{1, 1, 0}, {1, 1, 5}}, {{2, 2, 0}, {2, 2, 5}}, nullptr, options, &r));
  EXPECT_TRUE(r.weak);
  EXPECT_EQ(r.note, "two pairs: yaw and position only -- a full rotation needs three");

  // The third point leaves the line by only 1e-5 over a length of about 2.8. Three pairs still get
  // the full rotation, but flagged as weak.
  const std::vector<Point3d> line = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1e-5}};
  ASSERT_TRUE(solveControlPairs(line, transformed(motion, line), nullptr, options, &r));
  EXPECT_EQ(r.dof, 3);
  EXPECT_TRUE(r.weak);
  EXPECT_EQ(r.note, "the points are nearly collinear: the rotation about their line is barely determined");

  const std::vector<Point3d> spread = {{0, 0, 0}, {10, 0, 0.5}, {0, 8, 1}, {5, 5, 3}};
  ControlPairOptions levelled;
  levelled.levelled = true;
  // Four well-spread pairs would allow a full rotation, so the single degree of freedom here comes
  // from the option alone. A zero at (2, 0) shows that x does not leak into height.
  ASSERT_TRUE(solveControlPairs(spread, transformed(motion, spread), nullptr, levelled, &r));
  EXPECT_EQ(r.dof, 1);
  EXPECT_EQ(r.note, "levelled: yaw and position, the tilt kept");
  EXPECT_EQ(controlPairTransform(r)(2, 0), 0.0);

  ASSERT_TRUE(solveControlPairs(spread, transformed(motion, spread), nullptr, options, &r));
  EXPECT_LT((controlPairTransform(r) - motion).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_LT(r.worst, 1e-9);

  EXPECT_FALSE(solveControlPairs({}, {{1, 2, 3}}, nullptr, options, &r));
  EXPECT_EQ(r.error, "no point pairs");
  // Zero and negative weights both switch a pair off. The list may be shorter than the pairs: two
  // of the four are off here, and the two without an entry stay in.
  const std::vector<double> off = {0, -1};
  EXPECT_TRUE(solveControlPairs(spread, spread, &off, options, &r));  // the rest of the pairs default to 1
  EXPECT_EQ(r.pairs, 2);
  EXPECT_EQ(r.distances[0], 0.0);
  const std::vector<double> allOff = {0, 0, 0, 0};
  EXPECT_FALSE(solveControlPairs(spread, spread, &allOff, options, &r));
  EXPECT_EQ(r.error, "every pair is switched off");
}

TEST(ControlPairs, RobustRoundsFollowTheGoodPairsAndReportTheOutlier) {
  const Eigen::Matrix4d motion = knownMotion(1.0);
  const std::vector<Point3d> a = {{0, 0, 0}, {10, 0, 0}, {0, 10, 1}, {10, 10, 2}, {5, 2, 4}, {2, 7, 0.5}, {8, 4, 1}};
  auto b = transformed(motion, a);
  // Only the target of pair 3 is displaced, by 1 unit along x, so a fit that ignores it leaves a
  // residual near 1 there and almost none elsewhere.
  b[3][0] += 1.0;
  ControlPairOptions options;
  options.robustRounds = 5;
  ControlPairResult r;
  ASSERT_TRUE(solveControlPairs(a, b, nullptr, options, &r));
  EXPECT_EQ(r.worstIndex, 3);
  EXPECT_GT(r.distances[3], 0.9);
  for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_LT(r.distances[i], 0.03) << i;  // the outlier keeps a weight of about 0.05
  options.robustRounds = 0;
  ASSERT_TRUE(solveControlPairs(a, b, nullptr, options, &r));
  double worstGood = 0;  // without re-weighting the outlier drags the fit
  for (int i : {0, 1, 2, 4, 5, 6}) worstGood = std::max(worstGood, r.distances[i]);
  EXPECT_GT(worstGood, 0.1);
}

}  // namespace
}  // namespace zelt
