/*
 * Places clouds by minimising a robust, weighted misfit over the edges between them. solve
 * disables unusable edges, moves the work to the clouds' centres, finds what the fixed clouds
 * reach and pins a hub in each other connected part. An optional tree placement gives the start,
 * then rounds of damped steps alternate with edge rejection, using the residuals and costs from
 * Solver. Nodes and edges are changed in place and shared by all steps, so reachability and the
 * index of free clouds must be settled before the matrices are built.
 */
#include "registration/pose_graph.h"
#include "registration/damped_pose_step.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace zelt::pg {
namespace {

using Vector6d = Eigen::Matrix<double, 6, 1>;

// Holds references to the caller's nodes and edges, so disabling an edge in solve takes effect in
// the next graphCost.
struct Solver {
  std::vector<Node>& nodes;
  std::vector<Edge>& edges;
  const Options& options;
  std::vector<Eigen::Matrix3d> info;  // per edge, translation information matrix in the axes of cloud `to`

  // Misfit of edge e at poses (a, b): (rho, s * omega) and the squared size rho' M rho + s^2 |omega|^2.
  Vector6d residual(int e, const Pose4d& a, const Pose4d& b) const {
    // Identity when b equals a * relPose. The twist holds translation first, then rotation in
    // radians; rotationScale turns the angle into a length so that both parts can be summed in one
    // cost.
    const Twist6 x = se3Log(edges[e].relPose.inverse() * a.inverse() * b);
    const double s = options.rotationScale;
    Vector6d r;
    r << x[0], x[1], x[2], s * x[3], s * x[4], s * x[5];
    return r;
  }
  double squaredSize(int e, const Vector6d& r) const {
    const Eigen::Vector3d rho = r.head<3>();
    return rho.dot(info[e] * rho) + r.tail<3>().squaredNorm();
  }
  // Robust cost of q (and its weight).
  double kernel(double q, double* weight) const {
    const double c = options.kernelScale;
    double w = 1, cost = q;
    if (c > 0) {
      if (options.kernel == 1) {
        cost = c * c * std::log1p(q / (c * c));
        w = 1 / (1 + q / (c * c));
      } else {
        const double u = std::sqrt(q);
        if (u > c) {
          cost = (2 * u - c) * c;
          w = c / u;
        }
      }
    }
    if (weight) *weight = w;
    return cost;
  }
  double edgeCost(int e, const std::vector<Pose4d>& poses, double* weight = nullptr) const {
    const Edge& edge = edges[e];
    return edge.weight * kernel(squaredSize(e, residual(e, poses[edge.from], poses[edge.to])), weight);
  }
  double graphCost(const std::vector<Pose4d>& poses) const {
    double cost = 0;
    for (int e = 0; e < static_cast<int>(edges.size()); ++e)
      if (edges[e].enabled) cost += edgeCost(e, poses);
    return cost;
  }
};

bool validEdge(const Edge& e, int n) {
  return e.from >= 0 && e.from < n && e.to >= 0 && e.to < n && e.from != e.to;
}

}  // namespace

// Returns false with report.error set when there are no clouds, no fixed cloud or no usable edge.
// Edges come back with residuals and with enabled and rejected changed, so a caller must not
// assume that its flags survive.
bool solve(std::vector<Node>& nodes, std::vector<Edge>& edges, const Options& options, Report* reportOut) {
  Report report;
  const int n = static_cast<int>(nodes.size());
  const int edgeCount = static_cast<int>(edges.size());
  const auto finish = [&](bool ok) {
    if (reportOut) *reportOut = report;
    return ok;
  };
  if (n == 0) {
    report.error = "no clouds";
    return finish(false);
  }
  // Written as !(weight > 0) so that a NaN weight is caught too. Later loops index nodes through
  // enabled edges without checking them again.
  for (Edge& e : edges) {
    const bool finite = e.relPose.allFinite();
    if (!validEdge(e, n) || !(e.weight > 0) || !finite) e.enabled = false;
  }

  Solver solver{nodes, edges, options, std::vector<Eigen::Matrix3d>(edgeCount, Eigen::Matrix3d::Identity())};
  if (options.useSpread) {
    for (int e = 0; e < edgeCount; ++e) {
      const Edge& edge = edges[e];
      if (!edge.enabled || edge.spread.isZero(0)) continue;
      std::array<double, 3> values;
      std::array<Eigen::Vector3d, 3> vectors;
      jacobiEigen3(edge.spread, values, vectors);
      if (!(values[2] > 0)) continue;
      Eigen::Matrix3d w = Eigen::Matrix3d::Zero();
      // Scales each direction's weight by values[2], with spreadFloor as the least share, so a
      // direction with little spread still counts a little.
      for (int k = 0; k < 3; ++k) w += std::max(values[k] / values[2], options.spreadFloor) * vectors[k] * vectors[k].transpose();
      // The spread's axes are turned into those of cloud `to`, where the residual lives.
      // Normalising the columns strips any scale from the pose. The matrix is taken once from the
      // starting pose and is not updated as clouds move.
      Eigen::Matrix3d r = nodes[edge.to].pose.topLeftCorner<3, 3>();
      for (int c = 0; c < 3; ++c) {
        const double len = r.col(c).norm();
        if (len > 1e-12) r.col(c) /= len;
      }
      solver.info[e] = r.transpose() * w * r;
    }
  }

  // Work about each cloud's centre; undone on every return below (also when an exception leaves the call).
  std::vector<Pose4d> savedRel(edgeCount);
  for (int e = 0; e < edgeCount; ++e) savedRel[e] = edges[e].relPose;
  // Rotations then pivot about the cloud's centre instead of a possibly distant origin, which
  // keeps turn and shift from being strongly coupled. The relative poses are shifted to match, so
  // an edge that agreed before still agrees.
  for (Node& node : nodes) node.pose = node.pose * translationMatrix(node.centre.x(), node.centre.y(), node.centre.z());
  for (Edge& e : edges) {
    if (!validEdge(e, n)) continue;
    const Eigen::Vector3d& cf = nodes[e.from].centre;
    const Eigen::Vector3d& ct = nodes[e.to].centre;
    e.relPose = translationMatrix(-cf.x(), -cf.y(), -cf.z()) * e.relPose * translationMatrix(ct.x(), ct.y(), ct.z());
  }
  // Must be declared after savedRel, because it refers to it and has to be destroyed first.
  // Relative poses are restored from the copies, free of rounding, while node poses are shifted
  // back with whatever the solve wrote into them.
  struct Uncentre {
    std::vector<Node>& nodes;
    std::vector<Edge>& edges;
    std::vector<Pose4d>& saved;
    ~Uncentre() {
      for (Node& node : nodes)
        node.pose = node.pose * translationMatrix(-node.centre.x(), -node.centre.y(), -node.centre.z());
      for (std::size_t e = 0; e < edges.size(); ++e) edges[e].relPose = saved[e];
    }
  } uncentre{nodes, edges, savedRel};

  // Remembers the caller's fixed clouds, since hubs pinned later set the same flag and the
  // labelling has to tell them apart.
  std::vector<unsigned char> fixedOnEntry(n);
  int fixedCount = 0;
  for (int i = 0; i < n; ++i) {
    fixedOnEntry[i] = nodes[i].fixed;
    nodes[i].reached = nodes[i].fixed;
    fixedCount += nodes[i].fixed;
  }
  if (fixedCount == 0) {
    report.error = "no fixed cloud";
    return finish(false);
  }

  consensusAndBreakingJoins(nodes, edges, options, report);

  // Built after the consensus step, so edges already disabled do not connect anything.
  std::vector<std::vector<int>> touching(n);
  for (int e = 0; e < edgeCount; ++e)
    if (edges[e].enabled) {
      touching[edges[e].from].push_back(e);
      touching[edges[e].to].push_back(e);
    }
  const auto other = [&](int e, int u) { return edges[e].from == u ? edges[e].to : edges[e].from; };
  {
    std::deque<int> queue;
    for (int i = 0; i < n; ++i)
      if (nodes[i].fixed) queue.push_back(i);
    while (!queue.empty()) {
      const int u = queue.front();
      queue.pop_front();
      for (int e : touching[u]) {
        const int v = other(e, u);
        if (!nodes[v].reached) {
          nodes[v].reached = true;
          queue.push_back(v);
        }
      }
    }
  }
  // Parts that no fixed cloud reaches are held at their best-connected cloud.
  for (int i = 0; i < n; ++i) {
    if (nodes[i].reached) continue;
    std::vector<int> part{i};
    std::vector<unsigned char> seen(n, 0);
    seen[i] = 1;
    for (std::size_t k = 0; k < part.size(); ++k)
      for (int e : touching[part[k]]) {
        const int v = other(e, part[k]);
        if (!seen[v] && !nodes[v].reached) {
          seen[v] = 1;
          part.push_back(v);
        }
      }
    // The hub is the cloud with the largest sum of edge weights. In a chain 3-4-5 with weights 2
    // and 1 the sums are 2, 3 and 1, so cloud 4 is held. A cloud with no edges sums to 0 and stays
    // unreached.
    int hub = -1;
    double bestSum = -1;
    for (int u : part) {
      double sum = 0;
      for (int e : touching[u]) sum += edges[e].weight;
      if (sum > bestSum) {
        bestSum = sum;
        hub = u;
      }
    }
    if (bestSum > 0) {
      nodes[hub].fixed = true;
      ++report.pinned;
      for (int u : part) nodes[u].reached = true;
    }
  }
  for (Edge& e : edges)
    if (e.enabled && (!nodes[e.from].reached || !nodes[e.to].reached)) e.enabled = false;

  for (Node& node : nodes) node.component = -1;
  {
    int label = 0;
    const auto labelComponent = [&](int root) {
      std::deque<int> queue{root};
      nodes[root].component = label;
      while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        for (int e : touching[u]) {
          if (!edges[e].enabled) continue;
          const int v = other(e, u);
          if (nodes[v].component < 0) {
            nodes[v].component = label;
            queue.push_back(v);
          }
        }
      }
      ++label;
    };
    // Clusters holding one of the caller's fixed clouds are numbered first, from 0, and those held
    // only by a pinned hub follow. Unreached clouds keep -1.
    for (int i = 0; i < n; ++i)
      if (nodes[i].fixed && nodes[i].component < 0 && fixedOnEntry[i]) labelComponent(i);
    for (int i = 0; i < n; ++i)
      if (nodes[i].reached && nodes[i].component < 0) labelComponent(i);
  }

  // Grows outward from the fixed clouds, each time crossing the strongest edge between a placed
  // and an unplaced cloud. The starting poses of free clouds are overwritten; an edge crossed from
  // `to` to `from` uses the inverse relative pose.
  if (options.treeStart) {
    std::vector<unsigned char> placed(n);
    for (int i = 0; i < n; ++i) placed[i] = nodes[i].fixed;
    for (;;) {
      int best = -1;
      double bestWeight = -1;
      for (int e = 0; e < edgeCount; ++e) {
        const Edge& edge = edges[e];
        if (edge.enabled && placed[edge.from] != placed[edge.to] && edge.weight > bestWeight) {
          bestWeight = edge.weight;
          best = e;
        }
      }
      if (best < 0) break;
      const Edge& edge = edges[best];
      if (placed[edge.from])
        nodes[edge.to].pose = nodes[edge.from].pose * edge.relPose;
      else
        nodes[edge.from].pose = nodes[edge.to].pose * edge.relPose.inverse();
      placed[edge.from] = placed[edge.to] = 1;
    }
  }

  // Position of each free cloud in the unknowns, six per cloud, or -1 for fixed and unreached
  // ones, which get no rows in the system.
  std::vector<int> idx(n, -1);
  int freeCount = 0;
  for (int i = 0; i < n; ++i)
    if (nodes[i].reached && !nodes[i].fixed) idx[i] = freeCount++;
  report.fixed = fixedCount + report.pinned;
  report.moved = freeCount;
  for (const Node& node : nodes) report.notConnected += !node.reached;
  for (const Edge& e : edges) report.edges += e.enabled;
  if (report.edges == 0) {
    report.error = "no usable edge between the clouds";
    return finish(false);
  }
  // With every reached cloud held there is nothing to solve, which counts as success.
  if (freeCount == 0) return finish(true);

  std::vector<Pose4d> work(n);
  for (int i = 0; i < n; ++i) work[i] = nodes[i].pose;
  double cost = solver.graphCost(work);
  report.costBefore = cost;
  for (Edge& e : edges) e.rejected = false;

  const int dim = 6 * freeCount;
  std::vector<double> h(static_cast<std::size_t>(dim) * dim), g(dim);
  const int rounds = std::max(options.rejectRounds, 1);
  const double step = 1e-6;
  // Each round solves, then may reject edges and solve again. The break comes before rejection in
  // the last round, so the final poses always belong to the final set of edges: 3 rounds mean 3
  // solves and at most 2 rejections.
  for (int round = 0;; ++round) {
    report.rounds = round + 1;
    double lambda = 1e-4;
    for (int it = 0; it < std::max(options.iterations, 1); ++it) {
      std::fill(h.begin(), h.end(), 0.0);
      std::fill(g.begin(), g.end(), 0.0);
      for (int e = 0; e < edgeCount; ++e) {
        const Edge& edge = edges[e];
        if (!edge.enabled) continue;
        const Vector6d r0 = solver.residual(e, work[edge.from], work[edge.to]);
        double w = 1;
        solver.kernel(solver.squaredSize(e, r0), &w);
        Eigen::Matrix<double, 6, 12> jac;
        int entry[12];
        for (int k = 0; k < 12; ++k) {
          const int node = k < 6 ? edge.from : edge.to;
          const int j = k % 6;
          // Maps the 12 columns, six per end of the edge, to unknowns. Levelled solves drop
          // rotations 3 and 4 and keep only the turn about the cloud's own z. Columns with -1 are
          // never filled, so later loops must test entry first.
          entry[k] = (idx[node] < 0 || (options.levelled && (j == 3 || j == 4))) ? -1 : 6 * idx[node] + j;
          if (entry[k] < 0) continue;
          Twist6 delta{};
          delta[j] = step;
          const Pose4d moved = work[node] * se3Exp(delta);
          const Vector6d r1 = k < 6 ? solver.residual(e, moved, work[edge.to]) : solver.residual(e, work[edge.from], moved);
          // Forward difference: the pose is nudged on its right side, in the cloud's own axes, and
          // the change in residual is divided by the nudge.
          jac.col(k) = (r1 - r0) / step;
        }
        // The rotation block stays identity because residual has already applied rotationScale.
        Eigen::Matrix<double, 6, 6> p = Eigen::Matrix<double, 6, 6>::Identity();
        p.topLeftCorner<3, 3>() = solver.info[e];
        // The kernel weight is taken at the current poses and held constant for this step, then
        // recomputed in the next iteration, so badly fitting edges lose pull as the solve
        // proceeds.
        const double f = w * edge.weight;
        for (int k = 0; k < 12; ++k) {
          if (entry[k] < 0) continue;
          const Vector6d pk = p * jac.col(k);
          for (int l = 0; l < 12; ++l)
            if (entry[l] >= 0) h[static_cast<std::size_t>(entry[k]) * dim + entry[l]] += f * pk.dot(jac.col(l));
          g[entry[k]] += f * pk.dot(r0);
        }
      }
      const DampedStep step = dampedPoseStep(h, g, idx, work, cost, lambda, {6, 1e-8, 1e-10},
                                             [&](const std::vector<Pose4d>& poses) { return solver.graphCost(poses); });
      if (step.accepted) report.iterations = it + 1;
      if (!step.accepted || step.converged) break;
    }

    std::vector<double> collected;
    for (int e = 0; e < edgeCount; ++e) {
      Edge& edge = edges[e];
      if (!edge.enabled) {
        edge.residualT = edge.residualRotDeg = edge.residualWeighted = 0;
        continue;
      }
      // Measured again without rotationScale, so that the reported values are a plain distance and
      // an angle in degrees.
      const Twist6 x = se3Log(edge.relPose.inverse() * work[edge.from].inverse() * work[edge.to]);
      const Eigen::Vector3d rho(x[0], x[1], x[2]), omega(x[3], x[4], x[5]);
      edge.residualT = rho.norm();
      edge.residualRotDeg = omega.norm() * 180 / M_PI;
      edge.residualWeighted = std::sqrt(std::max(rho.dot(solver.info[e] * rho), 0.0));
      collected.push_back(edge.residualWeighted);
    }
    if (round + 1 >= rounds || collected.size() < 3) break;
    std::sort(collected.begin(), collected.end());
    // The limit follows the median misfit but never drops below the floor: a median of 0.01 with a
    // factor of 4 gives 0.04, and a floor of 0.05 would raise that to 0.05. Without the floor, a
    // very good graph would start rejecting sound edges.
    const double limit = std::max(collected[collected.size() / 2] * options.rejectFactor, options.rejectFloor);
    int rejectedNow = 0;
    for (int e = 0; e < edgeCount; ++e) {
      Edge& edge = edges[e];
      if (!edge.enabled || (edge.residualWeighted <= limit && edge.residualRotDeg <= options.rejectRotationDeg)) continue;
      // Counted afresh for each candidate, as edges dropped earlier in this pass no longer count.
      // The edge itself is included, so needing 2 at both ends leaves each cloud at least one
      // other edge.
      int atFrom = 0, atTo = 0;
      for (const Edge& o : edges) {
        if (!o.enabled) continue;
        atFrom += (o.from == edge.from || o.to == edge.from);
        atTo += (o.from == edge.to || o.to == edge.to);
      }
      if (atFrom >= 2 && atTo >= 2) {
        edge.enabled = false;
        edge.rejected = true;
        ++rejectedNow;
      }
    }
    if (rejectedNow == 0) break;
    report.rejected += rejectedNow;
    report.edges -= rejectedNow;
    // The edge set has shrunk, so the old cost would no longer be comparable with that of the next
    // round's steps.
    cost = solver.graphCost(work);
  }

  // Written while the poses are still centred; uncentre shifts them back on return.
  for (int i = 0; i < n; ++i)
    if (idx[i] >= 0) nodes[i].pose = work[i];
  // costBefore includes edges rejected since, so part of the drop between the two costs can come
  // from their removal.
  report.costAfter = cost;
  int used = 0;
  double sumT = 0, sumR = 0;
  // Only the edges that survived count towards the maximum and RMS figures.
  for (const Edge& e : edges) {
    if (!e.enabled) continue;
    ++used;
    report.maxTranslation = std::max(report.maxTranslation, e.residualT);
    report.maxRotationDeg = std::max(report.maxRotationDeg, e.residualRotDeg);
    sumT += e.residualT * e.residualT;
    sumR += e.residualRotDeg * e.residualRotDeg;
  }
  if (used > 0) {
    report.rmsTranslation = std::sqrt(sumT / used);
    report.rmsRotationDeg = std::sqrt(sumR / used);
  }
  return finish(true);
}

}  // namespace zelt::pg
