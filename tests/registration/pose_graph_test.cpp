#include "registration/pose_graph.h"

#include "open3d_side.h"
#include "support/test_paths.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

namespace zelt::pg {
namespace {

Pose4d makePose(double yawDeg, double tiltDeg, const Eigen::Vector3d& t) {
  Pose4d p = Pose4d::Identity();
  p.topLeftCorner<3, 3>() = (Eigen::AngleAxisd(yawDeg * M_PI / 180, Eigen::Vector3d::UnitZ()) *
                             Eigen::AngleAxisd(tiltDeg * M_PI / 180, Eigen::Vector3d(1, 1, 0).normalized()))
                                .toRotationMatrix();
  p.topRightCorner<3, 1>() = t;
  return p;
}

double angleDeg(const Pose4d& a, const Pose4d& b) {
  const Eigen::Matrix3d r = a.topLeftCorner<3, 3>().transpose() * b.topLeftCorner<3, 3>();
  return std::acos(std::max(-1.0, std::min(1.0, (r.trace() - 1) / 2))) * 180 / M_PI;
}
double shift(const Pose4d& a, const Pose4d& b) { return (a.topRightCorner<3, 1>() - b.topRightCorner<3, 1>()).norm(); }

Edge makeEdge(int from, int to, const std::vector<Pose4d>& truth, const Pose4d& error = Pose4d::Identity()) {
  Edge e;
  e.from = from;
  e.to = to;
  e.relPose = truth[from].inverse() * truth[to] * error;
  return e;
}

TEST(PoseGraphRecords, DefaultsAreTheDocumentedOnes) {
  const auto nodes = makeNodes(3);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(nodes[1].pose.isIdentity(0));
  EXPECT_TRUE(nodes[1].centre.isZero(0));
  EXPECT_FALSE(nodes[1].fixed);
  EXPECT_FALSE(nodes[1].reached);
  EXPECT_EQ(nodes[1].component, -1);
  const Edge e;
  EXPECT_EQ(e.from, 0);
  EXPECT_EQ(e.to, 0);
  EXPECT_EQ(e.weight, 1.0);
  EXPECT_TRUE(e.enabled);
  EXPECT_FALSE(e.rejected);
  EXPECT_TRUE(e.spread.isZero(0));
  const Options o;
  EXPECT_FALSE(o.levelled);
  EXPECT_EQ(o.iterations, 30);
  EXPECT_EQ(o.kernel, 1);
  EXPECT_EQ(o.kernelScale, 0.2);
  EXPECT_EQ(o.rotationScale, 20.0);
  EXPECT_TRUE(o.treeStart);
  EXPECT_EQ(o.rejectFloor, 0.15);
  EXPECT_EQ(o.rejectRotationDeg, 1.0);
  EXPECT_EQ(o.rejectFactor, 3.0);
  EXPECT_EQ(o.rejectRounds, 4);
  EXPECT_FALSE(o.useSpread);
  EXPECT_FALSE(o.consensus);
  EXPECT_EQ(o.consensusTrials, 300);
  EXPECT_EQ(o.consensusTranslation, 0.3);
  EXPECT_EQ(o.consensusRotationDeg, 2.0);
  EXPECT_EQ(o.spreadFloor, 0.05);
}

TEST(PoseGraphSolve, RefusesWithoutCloudsFixedCloudOrUsableEdge) {
  std::vector<Node> none;
  std::vector<Edge> edges(1);
  Report report;
  EXPECT_FALSE(solve(none, edges, {}, &report));
  EXPECT_EQ(report.error, "no clouds");

  auto nodes = makeNodes(2);
  nodes[1].pose = makePose(30, 0, {1, 2, 3});
  nodes[1].centre = {5, 5, 0};
  const Pose4d before = nodes[1].pose;
  edges[0].from = 0;
  edges[0].to = 1;
  edges[0].relPose = makePose(10, 0, {1, 0, 0});
  const Pose4d rel = edges[0].relPose;
  EXPECT_FALSE(solve(nodes, edges, {}, &report));
  EXPECT_EQ(report.error, "no fixed cloud");
  EXPECT_TRUE(nodes[1].pose.isApprox(before, 1e-14));
  EXPECT_TRUE(edges[0].relPose == rel);

  // Edges naming themselves, a cloud out of range, a weight of 0 or a pose that is not finite are never used.
  nodes[0].fixed = true;
  std::vector<Edge> bad(4);
  bad[0].from = bad[0].to = 1;
  bad[1].from = 0, bad[1].to = 2;
  bad[2].from = 0, bad[2].to = 1, bad[2].weight = 0;
  bad[3].from = 0, bad[3].to = 1, bad[3].relPose(0, 3) = NAN;
  EXPECT_FALSE(solve(nodes, bad, {}, &report));
  EXPECT_EQ(report.error, "no usable edge between the clouds");
  for (const Edge& e : bad) EXPECT_FALSE(e.enabled);
  EXPECT_TRUE(nodes[1].pose.isApprox(before, 1e-14));
}

TEST(PoseGraphSolve, TwoCloudsEndAtTheFixedPoseTimesTheEdge) {
  auto nodes = makeNodes(3);
  nodes[0].fixed = true;
  nodes[0].pose = makePose(15, 2, {10, -4, 1});
  nodes[1].centre = {3, 4, 1};
  nodes[2].pose = makePose(5, 0, {7, 7, 7});  // no edges: left where it is
  std::vector<Edge> edges(1);
  edges[0].to = 1;
  edges[0].relPose = makePose(-40, 1, {5, 2, 0.3});
  Report report;
  ASSERT_TRUE(solve(nodes, edges, {}, &report)) << report.error;
  EXPECT_TRUE(nodes[1].pose.isApprox(nodes[0].pose * edges[0].relPose, 1e-10));
  EXPECT_EQ(report.moved, 1);
  EXPECT_EQ(report.edges, 1);
  EXPECT_EQ(report.notConnected, 1);
  EXPECT_LT(edges[0].residualT, 1e-9);
  EXPECT_TRUE(nodes[2].pose.isApprox(makePose(5, 0, {7, 7, 7}), 1e-14));
  EXPECT_FALSE(nodes[2].reached);
  EXPECT_EQ(nodes[2].component, -1);
  EXPECT_EQ(nodes[1].component, 0);
}

TEST(PoseGraphSolve, ALoopThatDoesNotCloseSharesItsMisfitAndLevelledKeepsTheTilt) {
  const std::vector<Pose4d> truth = {makePose(0, 0, {0, 0, 0}), makePose(90, 0, {10, 0, 0}), makePose(180, 0, {10, 10, 0})};
  for (bool levelled : {false, true}) {
    SCOPED_TRACE(levelled);
    auto nodes = makeNodes(3);
    nodes[0].fixed = true;
    std::vector<Edge> edges = {makeEdge(0, 1, truth), makeEdge(1, 2, truth), makeEdge(2, 0, truth, makePose(0, 0, {0.06, 0, 0}))};
    // Tilted clouds: the levelled solve only turns them about their own z axis.
    edges[0].relPose = edges[0].relPose * makePose(0, 0.5, {0, 0, 0});
    Options options;
    options.levelled = levelled;
    options.kernelScale = 0;
    Report report;
    ASSERT_TRUE(solve(nodes, edges, options, &report)) << report.error;
    EXPECT_EQ(report.rejected, 0);
    if (levelled) {
      // The tree start set cloud 1 from its edge; the iterations keep its tilt (the z axis stays put).
      const Pose4d start = nodes[0].pose * edges[0].relPose;
      EXPECT_NEAR((nodes[1].pose.block<3, 1>(0, 2) - start.block<3, 1>(0, 2)).norm(), 0, 1e-12);
    } else {
      // Equal weights: no edge keeps the whole 6 cm.
      for (const Edge& e : edges) EXPECT_LT(e.residualT, 0.045);
    }
    EXPECT_GT(report.costBefore, report.costAfter);
  }
}

TEST(PoseGraphSolve, APartWithoutAFixedCloudIsPinnedAtItsHub) {
  std::vector<Pose4d> truth;
  for (int i = 0; i < 6; ++i) truth.push_back(makePose(20 * i, 0, {3.0 * i, 0, 0}));
  auto nodes = makeNodes(6);
  for (int i = 0; i < 6; ++i) nodes[i].pose = truth[i];
  nodes[0].fixed = true;
  std::vector<Edge> edges = {makeEdge(0, 1, truth), makeEdge(1, 2, truth), makeEdge(3, 4, truth), makeEdge(4, 5, truth)};
  Report report;
  ASSERT_TRUE(solve(nodes, edges, {}, &report)) << report.error;
  EXPECT_EQ(report.pinned, 1);
  EXPECT_EQ(report.fixed, 2);
  EXPECT_TRUE(nodes[4].fixed);  // two edges: the hub
  EXPECT_EQ(nodes[0].component, 0);
  EXPECT_EQ(nodes[2].component, 0);
  EXPECT_EQ(nodes[3].component, 1);
  EXPECT_EQ(nodes[5].component, 1);
  EXPECT_EQ(report.moved, 4);
  for (int i = 0; i < 6; ++i) EXPECT_LT(shift(nodes[i].pose, truth[i]), 1e-9);
}

TEST(PoseGraphSolve, ASpreadMatrixLetsAnEdgeGiveWayAlongItsWeakDirection) {
  const std::vector<Pose4d> truth = {makePose(0, 0, {0, 0, 0}), makePose(0, 0, {10, 0, 0}), makePose(0, 0, {5, 5, 0})};
  for (bool useSpread : {false, true}) {
    SCOPED_TRACE(useSpread);
    auto nodes = makeNodes(3);
    nodes[0].fixed = true;
    // Edge 0-1 is 10 cm off along x, the direction its overlap does not pin down; the path over cloud 2 is exact.
    std::vector<Edge> edges = {makeEdge(0, 1, truth, translationMatrix(0.1, 0, 0)), makeEdge(0, 2, truth), makeEdge(2, 1, truth)};
    edges[0].spread = Eigen::Vector3d(0, 1, 1).asDiagonal();
    Options options;
    options.useSpread = useSpread;
    options.kernelScale = 0;
    Report report;
    ASSERT_TRUE(solve(nodes, edges, options, &report)) << report.error;
    const double along = std::fabs(nodes[1].pose(0, 3) - 10);
    if (useSpread) {
      EXPECT_LT(along, 0.01);  // the floor 0.05 leaves it a little pull
      EXPECT_NEAR(edges[0].residualWeighted, std::sqrt(0.05) * edges[0].residualT, 1e-6);
    } else {
      EXPECT_GT(along, 0.02);
      EXPECT_NEAR(edges[0].residualWeighted, edges[0].residualT, 1e-12);
    }
  }
}

// Six rooms in a row, the first fixed. Five fits join them right and break a tenth of a percent of the scanners'
// free space; five more agree with one another on the last three rooms lying 5 m further along, as look-alike
// rooms let them, and break 2 %. With the shares measured, the smaller right set outweighs the larger wrong one;
// without them every agreeing edge counts alike and the larger set wins.
TEST(PoseGraphConsensus, FitsThatBreakLittleFreeSpaceOutweighMoreFitsThatBreakMore) {
  std::vector<Pose4d> truth, shifted;
  for (int i = 0; i < 6; ++i) {
    truth.push_back(makePose(20.0 * i, 0, {3.0 * i, 0.5 * i, 0}));
    shifted.push_back(i < 3 ? truth.back() : Pose4d(makePose(0, 0, {5, 0, 0}) * truth.back()));
  }
  std::vector<Edge> edges;
  for (int i = 0; i < 5; ++i) edges.push_back(makeEdge(i, i + 1, truth));
  for (const auto& [from, to] : {std::pair{0, 3}, {0, 4}, {1, 4}, {2, 5}, {1, 5}}) {
    Edge e;
    e.from = from, e.to = to;
    e.relPose = truth[from].inverse() * shifted[to];
    edges.push_back(e);
  }
  for (const bool measured : {true, false}) {
    SCOPED_TRACE(measured ? "shares measured" : "no shares");
    auto nodes = makeNodes(6);
    nodes[0].fixed = true;
    nodes[0].pose = truth[0];
    auto trial = edges;
    if (measured)
      for (std::size_t e = 0; e < trial.size(); ++e) trial[e].freeSpace = e < 5 ? 0.001 : 0.02;
    Options options;
    options.consensus = true;
    Report report;
    ASSERT_TRUE(solve(nodes, trial, options, &report)) << report.error;
    const std::vector<Pose4d>& kept = measured ? truth : shifted;
    for (int i = 1; i < 6; ++i) EXPECT_LT(shift(nodes[i].pose, kept[i]), 1e-6) << i;
    EXPECT_EQ(report.consensusKept, measured ? 5 : 9);
  }
}

// Seven rooms: 0-1-2 fit cleanly (the first fixed; 0-2 also by a fit breaking 4 %), 3-4-5 fit cleanly among
// themselves, and the two groups are joined only by two fits that agree with each other on the second group lying
// 4 m along, as look-alike rooms let them, and break 6 % and 13 % of a scanner's free space. Room 6 has no clean
// fit: it joins room 0 by one breaking 5 %. Refusing breaking joins, the two joins go and the second group is held
// at a hub of its own, right among itself; without it the group is solved 4 m off. A third join that breaks
// nothing makes the groups one, and one breaking join alone, or two that meet one room of a group, tell nothing:
// nothing is refused then.
TEST(PoseGraphConsensus, GroupsThatFitCleanlyAmongThemselvesAreNotJoinedByFitsThatBreakTheFreeSpace) {
  std::vector<Pose4d> truth, along;
  for (int i = 0; i < 7; ++i) {
    truth.push_back(makePose(15.0 * i, 0, {3.0 * i, 0.5 * i, 0}));
    along.push_back(i >= 3 && i <= 5 ? Pose4d(makePose(0, 0, {4, 0, 0}) * truth.back()) : truth.back());
  }
  const auto edge = [&](int from, int to, double share) {
    Edge e;
    e.from = from, e.to = to;
    e.relPose = along[from].inverse() * along[to];
    e.freeSpace = share;
    return e;
  };
  struct Case {
    const char* name;
    bool refuse;
    double cleanJoin;  // the share of a third join 2-5, none when negative
    int secondJoinFrom;  // the room of the first group the second breaking join (to room 4) meets, -1 none
    int refused;
  };
  for (const Case& c : {Case{"rule off", false, -1, 1, 0}, Case{"rule on", true, -1, 1, 2},
                        Case{"one clean join", true, 0.001, 1, 0}, Case{"a lone breaking join", true, -1, -1, 0},
                        Case{"two joins meeting one room", true, -1, 2, 0}}) {
    SCOPED_TRACE(c.name);
    auto nodes = makeNodes(7);
    for (int i = 0; i < 7; ++i) nodes[i].pose = truth[i];
    nodes[0].fixed = true;
    // Within the groups (a breaking one among them), room 6's, then the joins.
    std::vector<Edge> edges = {edge(0, 1, 0.001), edge(1, 2, 0.002), edge(0, 2, 0.04), edge(3, 4, 0.001),
                               edge(4, 5, 0.001), edge(0, 6, 0.05),  edge(2, 3, 0.06)};
    if (c.secondJoinFrom >= 0) edges.push_back(edge(c.secondJoinFrom, 4, 0.13));
    if (c.cleanJoin >= 0) edges.push_back(edge(2, 5, c.cleanJoin));
    Options options;
    options.consensus = true;
    options.refuseBreakingJoins = c.refuse;
    Report report;
    ASSERT_TRUE(solve(nodes, edges, options, &report)) << report.error;
    EXPECT_EQ(report.breakingJoinsRefused, c.refused);
    for (std::size_t e = 0; e < edges.size(); ++e) EXPECT_EQ(edges[e].enabled, e < 6 || c.refused == 0) << e;
    for (const int i : {1, 2, 6}) EXPECT_LT(shift(nodes[i].pose, truth[i]), 1e-6) << i;
    EXPECT_EQ(report.pinned, c.refused > 0 ? 1 : 0);
    EXPECT_EQ(nodes[4].component != nodes[0].component, c.refused > 0);
    for (const int i : {3, 5}) {
      const Pose4d& hub = c.refused > 0 ? nodes[4].pose : nodes[0].pose;
      const Pose4d& hubTruth = c.refused > 0 ? along[4] : along[0];
      EXPECT_LT(shift(nodes[i].pose, hub * hubTruth.inverse() * along[i]), 1e-6) << i;
    }
  }
}

// Six rooms: 0-1-2 fit cleanly (the first fixed), 3-4-5 too. Three joins agree on the second group lying 4 m
// along, as look-alike rooms let them, and break 5 % to 13 % of a scanner's free space; two right joins break
// 1.5 % (a scanner in a doorway sees both ways) and so weigh less in the consensus, which drops them. The
// three are then refused as breaking joins: the two right ones, dropped only for disagreeing with them, join the
// second group to the fixed cloud where it belongs.
TEST(PoseGraphConsensus, EdgesDroppedForDisagreeingWithRefusedJoinsAreWeighedAgain) {
  std::vector<Pose4d> truth, along;
  for (int i = 0; i < 6; ++i) {
    truth.push_back(makePose(15.0 * i, 0, {3.0 * i, 0.5 * i, 0}));
    along.push_back(i >= 3 ? Pose4d(makePose(0, 0, {4, 0, 0}) * truth.back()) : truth.back());
  }
  const auto edge = [](int from, int to, double share, const std::vector<Pose4d>& poses) {
    Edge e;
    e.from = from, e.to = to;
    e.relPose = poses[from].inverse() * poses[to];
    e.freeSpace = share;
    return e;
  };
  auto nodes = makeNodes(6);
  for (int i = 0; i < 6; ++i) nodes[i].pose = truth[i];
  nodes[0].fixed = true;
  std::vector<Edge> edges = {edge(0, 1, 0.001, truth), edge(1, 2, 0.002, truth), edge(3, 4, 0.001, truth),
                             edge(4, 5, 0.001, truth), edge(2, 3, 0.06, along),  edge(1, 4, 0.13, along),
                             edge(2, 5, 0.05, along),  edge(0, 3, 0.015, truth), edge(2, 4, 0.015, truth)};
  Options options;
  options.consensus = true;
  options.refuseBreakingJoins = true;
  Report report;
  ASSERT_TRUE(solve(nodes, edges, options, &report)) << report.error;
  EXPECT_EQ(report.breakingJoinsRefused, 3);
  EXPECT_EQ(report.consensusKept, 6);
  EXPECT_EQ(report.pinned, 0);
  for (std::size_t e = 0; e < edges.size(); ++e) EXPECT_EQ(edges[e].enabled, e < 4 || e > 6) << e;
  for (int i = 1; i < 6; ++i) EXPECT_LT(shift(nodes[i].pose, truth[i]), 1e-6) << i;
}

// A 5 x 10 grid of clouds with noisy neighbour edges: the consensus and the solve recover it.
struct NoisyGrid {
  std::vector<Pose4d> truth;
  std::vector<Edge> edges;
  std::vector<int> outliers;
  explicit NoisyGrid(bool withOutliers) {
    std::mt19937_64 rng(99);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(-180, 180);
    for (int i = 0; i < 50; ++i) truth.push_back(makePose(uniform(rng), 0.3 * normal(rng), {3.0 * (i % 10), 3.0 * (i / 10), 0.2 * normal(rng)}));
    const auto noise = [&] {
      const double t = 0.01 / std::sqrt(3.0), r = 0.1 / std::sqrt(3.0) * M_PI / 180;
      Twist6 x{t * normal(rng), t * normal(rng), t * normal(rng), r * normal(rng), r * normal(rng), r * normal(rng)};
      return se3Exp(x);
    };
    for (int i = 0; i < 50; ++i) {
      const int x = i % 10, y = i / 10;
      if (x < 9) edges.push_back(makeEdge(i, i + 1, truth, noise()));
      if (y < 4) edges.push_back(makeEdge(i, i + 10, truth, noise()));
      if (x < 9 && y < 4) edges.push_back(makeEdge(i, i + 11, truth, noise()));
      if (x > 0 && y < 4) edges.push_back(makeEdge(i, i + 9, truth, noise()));
    }
    if (withOutliers) {
      for (int k : {7, 40, 90}) {
        edges[k].relPose = edges[k].relPose * makePose(10, 0, {0.6, 0.8, 0});
        outliers.push_back(k);
      }
    }
  }
};

TEST(PoseGraphSolve, ANoisyGridWithOutliersSolvesWithinThreeCentimetres) {
  NoisyGrid grid(true);
  auto nodes = makeNodes(50);
  nodes[24].fixed = true;
  nodes[24].pose = grid.truth[24];
  for (int i = 0; i < 50; ++i) nodes[i].centre = {1, 1, 0};
  Options options;
  options.consensus = true;
  Report report;
  auto edges = grid.edges;
  ASSERT_TRUE(solve(nodes, edges, options, &report)) << report.error;
  double worstT = 0, worstR = 0;
  for (int i = 0; i < 50; ++i) {
    worstT = std::max(worstT, shift(nodes[i].pose, grid.truth[i]));
    worstR = std::max(worstR, angleDeg(nodes[i].pose, grid.truth[i]));
  }
  std::printf("worst %.4f m %.4f deg it %d rounds %d dropped %d rejected %d cost %g -> %g\n", worstT, worstR, report.iterations, report.rounds, report.consensusDropped, report.rejected, report.costBefore, report.costAfter);
  // The 0.1-degree turns of the edges, over levers up to 15 m, leave 2-3 cm: this draw without its outliers,
  // solved by plain least squares with rotation weighted by the noise's own ratio (5.7 m), ends 2.3 cm off at its
  // worst cloud; other seeds of the same noise, 1.2-2.4 cm.
  EXPECT_LT(worstT, 0.03);
  EXPECT_LT(worstR, 0.2);
  for (int k : grid.outliers) EXPECT_FALSE(edges[k].enabled) << k;
  EXPECT_EQ(report.consensusDropped, 3);
  EXPECT_EQ(report.consensusKept, static_cast<int>(edges.size()) - 3);
  int enabled = 0;
  for (const Edge& e : edges) enabled += e.enabled;
  EXPECT_EQ(report.edges, enabled);

  // The consensus is seeded: a second run drops the same edges and lands on the same poses bit for bit.
  auto nodes2 = makeNodes(50);
  nodes2[24].fixed = true;
  nodes2[24].pose = grid.truth[24];
  for (int i = 0; i < 50; ++i) nodes2[i].centre = {1, 1, 0};
  auto edges2 = grid.edges;
  ASSERT_TRUE(solve(nodes2, edges2, options, nullptr));
  for (std::size_t e = 0; e < edges.size(); ++e) EXPECT_EQ(edges[e].enabled, edges2[e].enabled);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(nodes[i].pose == nodes2[i].pose);
  for (std::size_t e = 0; e < edges.size(); ++e) EXPECT_TRUE(edges[e].relPose == grid.edges[e].relPose);
}

// The same grid without its outliers through Open3D's pose graph and Levenberg-Marquardt global optimisation
// (rotation weighted by our rotation scale squared): both land on the same poses.
TEST(PoseGraphOpen3d, GlobalOptimisationAgreesWithOurSolve) {
  ZELT_REQUIRE_OPEN3D();
  NoisyGrid grid(false);
  auto nodes = makeNodes(50);
  nodes[24].fixed = true;
  nodes[24].pose = grid.truth[24];
  auto edges = grid.edges;
  Options options;
  options.consensus = true;
  Report report;
  ASSERT_TRUE(solve(nodes, edges, options, &report)) << report.error;
  EXPECT_EQ(report.consensusDropped + report.rejected, 0);

  // Open3D starts from our tree start (the fixed cloud at its truth, the rest along the edges).
  auto start = makeNodes(50);
  start[24].fixed = true;
  start[24].pose = grid.truth[24];
  auto startEdges = grid.edges;
  Options oneIteration;
  oneIteration.iterations = 1;
  oneIteration.rejectRounds = 1;
  ASSERT_TRUE(solve(start, startEdges, oneIteration, nullptr));
  std::vector<double> data = {50, double(grid.edges.size()), 24};
  const auto push = [&](const Pose4d& p) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) data.push_back(p(r, c));
  };
  for (const Node& node : start) push(node.pose);
  for (const Edge& e : grid.edges) {
    data.push_back(e.from);
    data.push_back(e.to);
    push(e.relPose);
  }
  test::TempDir dir;
  const auto in = dir.path() / "graph.f64", out = dir.path() / "poses.f64";
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * sizeof(double)));
  }
  const auto lines = test::runOpen3d("posegraph " + in.string() + " " + out.string() + " 20");
  ASSERT_FALSE(lines.empty());
  std::ifstream file(out, std::ios::binary);
  std::vector<double> poses(50 * 16);
  file.read(reinterpret_cast<char*>(poses.data()), std::streamsize(poses.size() * sizeof(double)));
  ASSERT_TRUE(file.good());
  double worstT = 0, worstR = 0;
  for (int i = 0; i < 50; ++i) {
    Pose4d theirs;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) theirs(r, c) = poses[16 * i + 4 * r + c];
    worstT = std::max(worstT, shift(nodes[i].pose, theirs));
    worstR = std::max(worstR, angleDeg(nodes[i].pose, theirs));
  }
  std::printf("Open3D %s; poses apart at most %.4f m / %.4f deg\n", lines.back().c_str(), worstT, worstR);
  EXPECT_LT(worstT, 0.01);
  EXPECT_LT(worstR, 0.1);
}

TEST(PoseGraphConsensus, DropsTheOneBadEdgeOfACompleteGraphAndAgreesAtTheLimits) {
  std::vector<Pose4d> truth;
  for (int i = 0; i < 4; ++i) truth.push_back(makePose(30 * i, 0, {4.0 * i, double(i % 2), 0}));
  auto nodes = makeNodes(4);
  nodes[0].fixed = true;
  std::vector<Edge> edges;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) edges.push_back(makeEdge(a, b, truth));
  edges[4].relPose = edges[4].relPose * makePose(0, 0, {1, 0, 0});
  Report report;
  Options options;
  edgeConsensus(nodes, edges, options, report);
  EXPECT_EQ(report.consensusDropped, 1);
  EXPECT_EQ(report.consensusKept, 5);
  EXPECT_TRUE(edges[4].rejected);
  EXPECT_FALSE(edges[4].enabled);

  // Rotational misfit of exactly 2 degrees agrees, 2.01 does not (a triangle plus a check edge).
  for (double misfit : {2.0, 2.01}) {
    std::vector<Edge> chain = {makeEdge(0, 1, truth), makeEdge(1, 2, truth), makeEdge(2, 3, truth), makeEdge(0, 3, truth)};
    chain[3].weight = 1e-9;  // never in the trees drawn from the weights
    Pose4d turn = Pose4d::Identity();
    turn.topLeftCorner<3, 3>() = Eigen::AngleAxisd(misfit * M_PI / 180, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    chain[3].relPose = chain[3].relPose * turn;
    Options one;
    one.consensusTrials = 1;
    Report r;
    edgeConsensus(nodes, chain, one, r);
    EXPECT_EQ(chain[3].enabled, misfit == 2.0) << misfit;
  }

  std::vector<Edge> two = {makeEdge(0, 1, truth), makeEdge(1, 2, truth, makePose(0, 0, {5, 0, 0}))};
  Report none;
  edgeConsensus(nodes, two, options, none);
  EXPECT_EQ(none.consensusKept + none.consensusDropped, 0);
}

TEST(PoseGraphSolve, RejectionRoundsDropAnOutlierButNeverTheEndOfAChain) {
  std::vector<Pose4d> truth;
  for (int i = 0; i < 5; ++i) truth.push_back(makePose(10 * i, 0, {5.0 * i, 0, 0}));
  auto nodes = makeNodes(5);
  nodes[0].fixed = true;
  // A ring 0-1-2-3 with a bad edge 0-2 and a dangling cloud 4 whose only edge is far off.
  std::vector<Edge> edges = {makeEdge(0, 1, truth), makeEdge(1, 2, truth), makeEdge(2, 3, truth), makeEdge(3, 0, truth),
                             makeEdge(0, 2, truth, makePose(0, 0, {2, 0, 0})), makeEdge(3, 4, truth, makePose(5, 0, {3, 0, 0}))};
  edges[4].weight = 0.5;
  for (int rounds : {1, 4}) {
    auto n = nodes;
    auto e = edges;
    Options options;
    options.rejectRounds = rounds;
    Report report;
    ASSERT_TRUE(solve(n, e, options, &report)) << report.error;
    EXPECT_TRUE(e[5].enabled);
    EXPECT_FALSE(e[5].rejected);
    if (rounds == 1) {
      EXPECT_EQ(report.rejected, 0);
    } else {
      EXPECT_TRUE(e[4].rejected);
      EXPECT_EQ(report.rejected, 1);
      EXPECT_EQ(report.edges, 5);
      for (int i = 0; i < 4; ++i) EXPECT_LT(shift(n[i].pose, truth[i]), 1e-6);
    }
  }
}

}  // namespace
}  // namespace zelt::pg
