#pragma once
// The pose graph of a registration block: one node per cloud, one edge per accepted pairwise registration, and
// the solve that places every cloud joined to a fixed one.
#include "registration/rigid_maps.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

namespace zelt::pg {

struct Node {
  Pose4d pose = Pose4d::Identity();              // cloud coordinates -> world
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();  // rotations are perturbed about this point (cloud coordinates)
  bool fixed = false;
  bool reached = false;      // out: joined to a fixed cloud (or pinned part) and solved
  std::int32_t component = -1;  // out: connected part, -1 when left out
};

inline std::vector<Node> makeNodes(std::size_t n) { return std::vector<Node>(n); }

struct Edge {
  std::int32_t from = 0;
  std::int32_t to = 0;
  Pose4d relPose = Pose4d::Identity();  // pose of `to` in the frame of `from`
  double weight = 1.0;
  bool enabled = true;
  double residualT = 0;
  bool rejected = false;
  double residualRotDeg = 0;
  double residualWeighted = 0;
  Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();  // world axes; all zero = unused
  // The larger share of either scanner's free space that the pair's fit fills with points (0..1); -1 unmeasured.
  double freeSpace = -1;
};

struct Options {
  bool levelled = false;
  std::int32_t iterations = 30;
  std::int32_t kernel = 1;  // 1 Cauchy, anything else Huber
  double kernelScale = 0.2;
  double rotationScale = 20.0;
  bool treeStart = true;
  double rejectFloor = 0.15;
  double rejectRotationDeg = 1.0;
  double rejectFactor = 3.0;
  std::int32_t rejectRounds = 4;
  bool useSpread = false;
  bool consensus = false;
  std::int32_t consensusTrials = 300;
  double consensusTranslation = 0.3;
  double consensusRotationDeg = 2.0;
  double spreadFloor = 0.05;
  // After the consensus, refuse the edges that join groups of clouds only by fits breaking the free space
  // (refuseBreakingJoins).
  bool refuseBreakingJoins = false;
};

struct Report {
  std::int32_t iterations = 0;
  double costBefore = 0;
  double costAfter = 0;
  double rmsTranslation = 0;
  double rmsRotationDeg = 0;
  double maxTranslation = 0;
  double maxRotationDeg = 0;
  std::int32_t moved = 0;
  std::int32_t fixed = 0;
  std::int32_t notConnected = 0;
  std::int32_t edges = 0;
  std::int32_t pinned = 0;
  std::int32_t rejected = 0;
  std::int32_t consensusDropped = 0;
  std::int32_t consensusKept = 0;
  std::int32_t breakingJoinsRefused = 0;
  std::int32_t rounds = 0;
  std::string error;
};

bool solve(std::vector<Node>& nodes, std::vector<Edge>& edges, const Options& options, Report* report);

// Switches off every enabled edge that disagrees with the best of many random spanning trees (the nodes' poses
// and the edges' relative poses as given, centred by the caller). Runs only with at least three enabled edges.
// The best tree is the one whose agreeing edges weigh most by their free-space credit (below).
void edgeConsensus(const std::vector<Node>& nodes, std::vector<Edge>& edges, const Options& options, Report& report);

// What an edge's agreement is worth to the consensus: 1 when its fit breaks at most 0.75 % of either scanner's
// free space, a tenth when it breaks more, so a consistent set of fits that break next to none outweighs a
// larger one that breaks more, as look-alike rooms let a wrong set of fits agree; an unmeasured edge is worth
// `unmeasured`. The trees are drawn by weight times credit. With no share measured every edge is worth the
// same and the largest agreeing set wins.
double freeSpaceCredit(double freeSpace, double unmeasured);
// A fit whose larger share breaks more of a scanner's free space than true placements do (3 %, the most a
// true placement broke from an estimated station) is a breaking fit.
constexpr double kBreakingFitShare = 0.03;
// Switches off and rejects the enabled edges whose fits break (kBreakingFitShare) and join two groups of clouds
// each held together by enabled fits that do not break (or are not measured), both of at least two clouds, when
// such edges meet at least two clouds of each group (and no clean edge joins them): the groups fit cleanly among
// themselves, so the free space broken between them comes from how they were joined (look-alike rooms let a
// block of them slide one room along, all of its joins agreeing), not from the scans. Joins that all meet one
// cloud of a group stay, as that one scan's own view may break as much (a scanner in a doorway, seeing both
// ways), and so do the breaking edges of a cloud with no clean fit (it may be dirty itself: people, vegetation).
// Returns how many edges it refused.
int refuseBreakingJoins(std::vector<Edge>& edges, std::size_t nodeCount);
// The consensus (when `consensus` is set and at least three edges are enabled), then refuseBreakingJoins (when
// `refuseBreakingJoins` is set). When joins are refused after a consensus, that consensus may have agreed on
// them and dropped the edges that disagree with them, right ones among them: the consensus runs again on what it
// was given less the refused joins, and so on until no join is refused. The report counts the last consensus
// and every refused join.
void consensusAndBreakingJoins(const std::vector<Node>& nodes, std::vector<Edge>& edges, const Options& options,
                               Report& report);

}  // namespace zelt::pg
