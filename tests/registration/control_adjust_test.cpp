/*
 * Checks the least-squares fit of scan clouds to surveyed control points on synthetic data whose
 * answer is known. Surveyed positions are computed by carrying picks through a true pose, then the
 * clouds start away from that pose or one survey value is spoiled. adjustToControlPoints moves the
 * poses in nodes, writes a residual into the observations it uses and fills a report, so the tests
 * read all three after the call.
 */
#include "registration/control_adjust.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// The tilt about x acts first, then the yaw about z, then the shift. With tiltDeg 0 the cloud's z
// axis stays vertical.
Pose4d makePose(double yawDeg, double tiltDeg, const Eigen::Vector3d& t) {
  Pose4d p = Pose4d::Identity();
  p.topLeftCorner<3, 3>() = (Eigen::AngleAxisd(yawDeg * M_PI / 180, Eigen::Vector3d::UnitZ()) *
                             Eigen::AngleAxisd(tiltDeg * M_PI / 180, Eigen::Vector3d::UnitX()))
                                .toRotationMatrix();
  p.topRightCorner<3, 1>() = t;
  return p;
}

// No noise is added: the surveyed position is exactly truth times pick, so the residual vanishes
// at the true pose and sigma acts purely as a weight.
ControlObservation observe(int node, const Pose4d& truth, const Eigen::Vector3d& pick, double sigma) {
  const Eigen::Vector3d s = truth.topLeftCorner<3, 3>() * pick + truth.topRightCorner<3, 1>();
  ControlObservation o;
  o.node = node;
  o.pick = {pick.x(), pick.y(), pick.z()};
  o.surveyed = {s.x(), s.y(), s.z()};
  o.sigmaH = o.sigmaV = sigma;
  return o;
}

ControlAdjustOptions defaults() {
  ControlAdjustOptions o;
  o.levelled = false;
  o.sigmaConnection = 0.01;
  o.rotationScale = 20;
  o.iterations = 60;
  o.huber = true;
  o.huberK = 3;
  return o;
}

TEST(ControlAdjust, AFreeCloudLandsOnThreeSurveyedPoints) {
  const Pose4d truth = makePose(35, 1.5, {1000.5, 2000.25, 50});
  auto nodes = pg::makeNodes(2);
  nodes[0].pose = makePose(30, 0, {999, 2001, 49.5});  // a metre and five degrees off
  nodes[0].centre = {2, 3, 0};
  nodes[1].pose = makePose(10, 0, {1, 2, 3});  // untouched: stays
  std::vector<pg::Edge> edges;
  // The three picks do not lie on one line; otherwise a turn about that line would stay
  // undetermined.
  std::vector<ControlObservation> obs = {observe(0, truth, {0, 0, 0}, 0.003), observe(0, truth, {8, 1, 0.5}, 0.003),
                                         observe(0, truth, {2, 9, 2}, 0.003)};
  ControlObservation ignored = observe(0, truth, {5, 5, 5}, 0.003);
  // A zero sigma takes the whole observation out. The 10 m error would show in cpWorst if it still
  // counted.
  ignored.sigmaV = 0;
  ignored.surveyed[0] += 10;
  obs.push_back(ignored);
  ControlAdjustReport report;
  ASSERT_TRUE(adjustToControlPoints(nodes, edges, obs, defaults(), &report)) << report.error;
  EXPECT_EQ(report.controlPoints, 3);
  EXPECT_EQ(report.moved, 1);
  EXPECT_LT(report.cpWorst, 0.001);
  EXPECT_LT((nodes[0].pose - truth).cwiseAbs().maxCoeff(), 1e-4);
  EXPECT_TRUE(nodes[1].pose.isApprox(makePose(10, 0, {1, 2, 3}), 1e-14));
  EXPECT_EQ(obs[3].residual[0], 0.0);
  EXPECT_GT(report.costBefore, report.costAfter);
}

TEST(ControlAdjust, BendsADriftingChainOntoItsControlPoints) {
  std::vector<Pose4d> truth;
  for (int i = 0; i < 5; ++i) truth.push_back(makePose(15.0 * i, 0, {10.0 * i, 0, 0}));
  auto nodes = pg::makeNodes(5);
  nodes[0].fixed = true;
  nodes[0].pose = truth[0];
  std::vector<pg::Edge> edges;
  for (int i = 0; i + 1 < 5; ++i) {
    pg::Edge e;
    e.from = i;
    e.to = i + 1;
    // The drift is multiplied on the right, so it points along cloud i + 1's own x axis, at 15,
    // 30, 45 and 60 degrees in the world.
    e.relPose = truth[i].inverse() * truth[i + 1] * translationMatrix(0.025, 0, 0);  // 2.5 cm drift an edge
    edges.push_back(e);
    // Chaining the drifted edges makes each connection fit perfectly at the start; the whole
    // misfit sits at the far control points.
    nodes[i + 1].pose = nodes[i].pose * e.relPose;
    nodes[i + 1].centre = {0, 2, 0};
  }
  const auto relBefore = edges[2].relPose;
  std::vector<ControlObservation> obs;
  // Clouds 1 to 3 have no control points and can be corrected through their edges alone.
  for (int node : {0, 4})
    for (const Eigen::Vector3d& pick : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5, 1, 1), Eigen::Vector3d(1, 6, 2)})
      obs.push_back(observe(node, truth[node], pick, 0.005));
  const double before = (nodes[4].pose.topRightCorner<3, 1>() - truth[4].topRightCorner<3, 1>()).norm();
  // Four 2.5 cm steps fanning out by 15 degrees add up to about 0.096 m, not 0.1 m.
  EXPECT_GT(before, 0.09);
  ControlAdjustReport report;
  ASSERT_TRUE(adjustToControlPoints(nodes, edges, obs, defaults(), &report)) << report.error;
  EXPECT_EQ(report.edges, 4);
  EXPECT_EQ(report.moved, 4);
  for (const auto& o : obs) {
    EXPECT_LT(std::hypot(o.residual[0], o.residual[1]), 2 * o.sigmaH);
    EXPECT_LT(std::fabs(o.residual[2]), 2 * o.sigmaV);
  }
  EXPECT_GT(report.edgeWorstT, 0.01);  // the connections took the bend
  // Exact equality: the adjustment moves poses and leaves the measured connections as they were.
  EXPECT_TRUE(edges[2].relPose == relBefore);
  EXPECT_TRUE(nodes[0].pose.isApprox(truth[0], 1e-12));

  // Levelled: the iterations turn the clouds about z only.
  auto levelledNodes = nodes;
  levelledNodes[2].pose = levelledNodes[2].pose * makePose(0, 0.5, {0, 0, 0});
  // This column is the direction of the cloud's own z axis. A turn about that axis keeps it, while
  // a turn about the world's z would swing it once the cloud is tilted.
  const Eigen::Vector3d zBefore = levelledNodes[2].pose.block<3, 1>(0, 2);
  ControlAdjustOptions levelled = defaults();
  levelled.levelled = true;
  ASSERT_TRUE(adjustToControlPoints(levelledNodes, edges, obs, levelled, &report));
  EXPECT_LT((levelledNodes[2].pose.block<3, 1>(0, 2) - zBefore).norm(), 1e-12);
}

TEST(ControlAdjust, HuberLetsTheGoodPointsDominateAFarMiss) {
  const Pose4d truth = makePose(20, 0, {50, 60, 5});
  std::vector<ControlObservation> obs;
  for (const Eigen::Vector3d& pick : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(9, 0, 1), Eigen::Vector3d(0, 9, 2),
                                     Eigen::Vector3d(9, 9, 0), Eigen::Vector3d(4, 4, 3)})
    obs.push_back(observe(0, truth, pick, 0.01));
  obs[4].surveyed[0] += 0.5;  // 50 sigma off
  double worstGood[2];
  for (bool huber : {false, true}) {
    auto nodes = pg::makeNodes(1);
    // Both runs start at the truth, so the good points' residuals come purely from the pull of the
    // spoiled one. Without Huber its 0.5 m is shared by five points, shifting the cloud about 0.1
    // m.
    nodes[0].pose = truth;
    std::vector<pg::Edge> edges;
    ControlAdjustOptions options = defaults();
    options.huber = huber;
    ControlAdjustReport report;
    ASSERT_TRUE(adjustToControlPoints(nodes, edges, obs, options, &report));
    EXPECT_EQ(report.cpWorstIndex, 4);
    worstGood[huber] = 0;
    for (int k = 0; k < 4; ++k)
      worstGood[huber] = std::max(worstGood[huber], std::hypot(obs[k].residual[0], obs[k].residual[1]));
  }
  EXPECT_LT(worstGood[1], 0.5 * worstGood[0]);
}

TEST(ControlAdjust, RefusesWithoutCloudsControlPointsOrAFreeCloud) {
  std::vector<pg::Node> none;
  std::vector<pg::Edge> edges;
  std::vector<ControlObservation> obs = {observe(0, Pose4d::Identity(), {1, 2, 3}, 0.01)};
  ControlAdjustReport report;
  EXPECT_FALSE(adjustToControlPoints(none, edges, obs, defaults(), &report));
  EXPECT_EQ(report.error, "no clouds");
  auto nodes = pg::makeNodes(2);
  // Node 5 does not exist among two clouds and the other observation has sigma 0, so neither is
  // usable.
  std::vector<ControlObservation> bad = {observe(5, Pose4d::Identity(), {1, 2, 3}, 0.01), observe(0, Pose4d::Identity(), {1, 2, 3}, 0)};
  EXPECT_FALSE(adjustToControlPoints(nodes, edges, bad, defaults(), &report));
  EXPECT_EQ(report.error, "no control point picked in a cloud");
  // Cloud 1 is still free, but no edge or control point reaches it, so it does not count as a
  // cloud to adjust.
  nodes[0].fixed = true;
  EXPECT_FALSE(adjustToControlPoints(nodes, edges, obs, defaults(), &report));
  EXPECT_EQ(report.error, "every cloud is fixed");
}

}  // namespace
}  // namespace zelt
