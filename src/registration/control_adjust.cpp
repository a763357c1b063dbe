/*
 * Solves the cloud poses by damped least squares, so that picks meet their surveyed coordinates
 * while the usable edges hold their relative poses. adjustToControlPoints copies the usable edges
 * and observations into a Problem, expressed about each cloud's centre, then repeatedly builds
 * normal equations from numeric derivatives and hands them to dampedPoseStep until a step is
 * refused or converges. Problem supplies both the residuals and the cost, so the derivatives and
 * the trial poses are measured alike. The residual statistics follow, and the caller's poses are
 * written last.
 */
#include "registration/control_adjust.h"
#include "registration/damped_pose_step.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

using Vector6d = Eigen::Matrix<double, 6, 1>;

// index points back into the caller's edges, so the residuals reach the right edge although
// unusable ones were dropped.
struct UsedEdge {
  int index, from, to;
  Pose4d rel;  // centred relative pose
  double factor;
};
struct UsedObservation {
  int index, node;
  Eigen::Vector3d pick;  // centred
  Eigen::Vector3d surveyed;
  double sigmaH, sigmaV;
};

struct Problem {
  std::vector<UsedEdge> edges;
  std::vector<UsedObservation> observations;
  // Held by reference, so a Problem must not outlive the options it was built with.
  const ControlAdjustOptions& options;

  // Zero when b seen from a has exactly the kept shape. rotationScale makes turns comparable with
  // shifts: at 20, a turn of 0.001 rad counts like a shift of 0.02.
  Vector6d edgeResidual(const UsedEdge& e, const Pose4d& a, const Pose4d& b) const {
    const Twist6 x = se3Log(e.rel.inverse() * a.inverse() * b);
    const double s = options.rotationScale;
    Vector6d r;
    r << x[0], x[1], x[2], s * x[3], s * x[4], s * x[5];
    return r;
  }
  // Adjusted minus surveyed, in units of sigma: with sigmaH 0.01 a miss of 0.02 in x gives 2. The
  // residual handed back at the end has the opposite sign and no scaling.
  Eigen::Vector3d observationResidual(const UsedObservation& o, const Pose4d& w) const {
    const Eigen::Vector3d d = w.topLeftCorner<3, 3>() * o.pick + w.topRightCorner<3, 1>() - o.surveyed;
    return {d.x() / o.sigmaH, d.y() / o.sigmaH, d.z() / o.sigmaV};
  }
  // Huber weight and cost of a squared, accuracy-scaled miss q.
  double observationCost(double q, double* weight) const {
    // Past huberK the cost grows linearly with the miss: huberK 3 and u 5 give weight 0.6 and cost
    // (10 - 3) * 3 = 21 instead of 25. At u = 3 both branches give 9, so the cost has no jump.
    const double u = std::sqrt(q);
    if (options.huber && u > options.huberK) {
      if (weight) *weight = options.huberK / u;
      return (2 * u - options.huberK) * options.huberK;
    }
    if (weight) *weight = 1;
    return q;
  }
  double cost(const std::vector<Pose4d>& w) const {
    double total = 0;
    for (const UsedEdge& e : edges) total += edgeResidual(e, w[e.from], w[e.to]).squaredNorm() * e.factor;
    for (const UsedObservation& o : observations)
      total += observationCost(observationResidual(o, w[o.node]).squaredNorm(), nullptr);
    return total;
  }
};

Pose4d centreShift(const Eigen::Vector3d& c, double sign) { return translationMatrix(sign * c.x(), sign * c.y(), sign * c.z()); }

}  // namespace

bool adjustToControlPoints(std::vector<pg::Node>& nodes, std::vector<pg::Edge>& edges,
                           std::vector<ControlObservation>& observations, const ControlAdjustOptions& options,
                           ControlAdjustReport* reportOut) {
  ControlAdjustReport report;
  const auto finish = [&](bool ok) {
    if (reportOut) *reportOut = report;
    return ok;
  };
  const int n = static_cast<int>(nodes.size());
  if (n == 0) {
    report.error = "no clouds";
    return finish(false);
  }
  std::vector<Pose4d> work(n);
  // work takes coordinates counted from the cloud's centre, so a small turn pivots there. About a
  // distant origin, a turn of 0.001 rad would also shift a cloud 100 away by 0.1 and mix the two
  // kinds of unknown.
  for (int i = 0; i < n; ++i) work[i] = nodes[i].pose * centreShift(nodes[i].centre, 1);

  Problem problem{{}, {}, options};
  const double sigma2 = options.sigmaConnection * options.sigmaConnection;
  for (int e = 0; e < static_cast<int>(edges.size()); ++e) {
    const pg::Edge& edge = edges[e];
    if (edge.from < 0 || edge.from >= n || edge.to < 0 || edge.to >= n || edge.from == edge.to) continue;
    // The negated comparison also drops a NaN weight.
    if (!(edge.weight > 0) || !edge.enabled) continue;
    // The shape is centred like the poses, so it equals work[from]^-1 * work[to] when the edge
    // fits exactly. With sigmaConnection 0.01 and weight 1 the factor is 10000, and a shift of
    // 0.01 costs 1.
    problem.edges.push_back({e, edge.from, edge.to,
                             centreShift(nodes[edge.from].centre, -1) * edge.relPose * centreShift(nodes[edge.to].centre, 1),
                             edge.weight / sigma2});
  }
  report.edges = static_cast<int>(problem.edges.size());
  for (int k = 0; k < static_cast<int>(observations.size()); ++k) {
    const ControlObservation& o = observations[k];
    if (o.node < 0 || o.node >= n || !(o.sigmaH > 0) || !(o.sigmaV > 0)) continue;
    problem.observations.push_back({k, o.node, Eigen::Vector3d(o.pick[0], o.pick[1], o.pick[2]) - nodes[o.node].centre,
                                    Eigen::Vector3d(o.surveyed[0], o.surveyed[1], o.surveyed[2]), o.sigmaH, o.sigmaV});
  }
  report.controlPoints = static_cast<int>(problem.observations.size());
  if (problem.observations.empty()) {
    report.error = "no control point picked in a cloud";
    return finish(false);
  }
  // Only clouds reached by a used edge or observation become unknowns; nothing would determine the
  // others, so they keep idx -1 like the fixed ones.
  std::vector<unsigned char> touched(n, 0);
  for (const UsedEdge& e : problem.edges) touched[e.from] = touched[e.to] = 1;
  for (const UsedObservation& o : problem.observations) touched[o.node] = 1;
  std::vector<int> idx(n, -1);
  int freeCount = 0;
  for (int i = 0; i < n; ++i)
    if (touched[i] && !nodes[i].fixed) idx[i] = freeCount++;
  report.moved = freeCount;
  if (freeCount == 0) {
    report.error = "every cloud is fixed";
    return finish(false);
  }

  double cost = problem.cost(work);
  report.costBefore = cost;
  const int dim = 6 * freeCount;
  const double step = 1e-6;
  std::vector<double> h(static_cast<std::size_t>(dim) * dim), g(dim);
  // Maps a cloud's unknown (0-2 shift, 3-5 turn) to its row, or -1 when it is held. The free cloud
  // with idx 2 has its last turn in row 17. Levelled mode holds 3 and 4, which leaves the turn
  // about the cloud's own z axis.
  const auto column = [&](int node, int j) {
    return (idx[node] < 0 || (options.levelled && (j == 3 || j == 4))) ? -1 : 6 * idx[node] + j;
  };
  // Multiplying on the right applies the change in the cloud's own axes, about its centre.
  const auto perturbed = [&](int node, int j) {
    Twist6 delta{};
    delta[j] = step;
    return Pose4d(work[node] * se3Exp(delta));
  };
  double lambda = 1e-4;
  for (int it = 0; it < std::max(options.iterations, 1); ++it) {
    std::fill(h.begin(), h.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (const UsedEdge& e : problem.edges) {
      const Vector6d r0 = problem.edgeResidual(e, work[e.from], work[e.to]);
      Eigen::Matrix<double, 6, 12> jac;
      int entry[12];
      for (int k = 0; k < 12; ++k) {
        const int node = k < 6 ? e.from : e.to;
        entry[k] = column(node, k % 6);
        if (entry[k] < 0) continue;
        const Pose4d moved = perturbed(node, k % 6);
        const Vector6d r1 = k < 6 ? problem.edgeResidual(e, moved, work[e.to]) : problem.edgeResidual(e, work[e.from], moved);
        // A forward difference. Columns of held unknowns stay unset, so the loops below must test
        // entry before they read jac.
        jac.col(k) = (r1 - r0) / step;
      }
      for (int k = 0; k < 12; ++k) {
        if (entry[k] < 0) continue;
        for (int l = 0; l < 12; ++l)
          if (entry[l] >= 0) h[static_cast<std::size_t>(entry[k]) * dim + entry[l]] += e.factor * jac.col(k).dot(jac.col(l));
        g[entry[k]] += e.factor * jac.col(k).dot(r0);
      }
    }
    for (const UsedObservation& o : problem.observations) {
      const Eigen::Vector3d r0 = problem.observationResidual(o, work[o.node]);
      // The Huber weight is taken at the current poses and kept constant within this iteration;
      // the next one computes it afresh.
      double w = 1;
      problem.observationCost(r0.squaredNorm(), &w);
      Eigen::Matrix<double, 3, 6> jac;
      int entry[6];
      for (int k = 0; k < 6; ++k) {
        entry[k] = column(o.node, k);
        if (entry[k] >= 0) jac.col(k) = (problem.observationResidual(o, perturbed(o.node, k)) - r0) / step;
      }
      for (int k = 0; k < 6; ++k) {
        if (entry[k] < 0) continue;
        for (int l = 0; l < 6; ++l)
          if (entry[l] >= 0) h[static_cast<std::size_t>(entry[k]) * dim + entry[l]] += w * jac.col(k).dot(jac.col(l));
        g[entry[k]] += w * jac.col(k).dot(r0);
      }
    }
    // The callback gives the full robust cost of a set of poses, over the same edges and
    // observations that filled h and g.
    const DampedStep step = dampedPoseStep(h, g, idx, work, cost, lambda, {8, 1e-9, 1e-12},
                                           [&](const std::vector<Pose4d>& poses) { return problem.cost(poses); });
    // A refused step ends the loop uncounted, so iterations is the number of accepted steps.
    if (step.accepted) report.iterations = it + 1;
    if (!step.accepted || step.converged) break;
  }
  report.costAfter = cost;

  double sum = 0, sumH = 0, sumV = 0;
  for (const UsedObservation& o : problem.observations) {
    const Eigen::Vector3d e = o.surveyed - (work[o.node].topLeftCorner<3, 3>() * o.pick + work[o.node].topRightCorner<3, 1>());
    observations[o.index].residual = {e.x(), e.y(), e.z()};
    sum += e.squaredNorm();
    sumH += e.x() * e.x() + e.y() * e.y();
    sumV += e.z() * e.z();
    // The strict comparison keeps the first of equal misses, and leaves the index at -1 when every
    // miss is zero.
    if (e.norm() > report.cpWorst) {
      report.cpWorst = e.norm();
      report.cpWorstIndex = o.index;
    }
  }
  const double count = static_cast<double>(problem.observations.size());
  report.cpRms = std::sqrt(sum / count);
  report.cpRmsH = std::sqrt(sumH / count);
  report.cpRmsV = std::sqrt(sumV / count);
  double sumT = 0, sumR = 0;
  for (const UsedEdge& e : problem.edges) {
    // The logarithm is taken again without rotationScale, so the turn is in true radians before it
    // becomes degrees. Edges that were not used keep the residuals they came with.
    const Twist6 x = se3Log(e.rel.inverse() * work[e.from].inverse() * work[e.to]);
    pg::Edge& edge = edges[e.index];
    edge.residualT = Eigen::Vector3d(x[0], x[1], x[2]).norm();
    edge.residualRotDeg = Eigen::Vector3d(x[3], x[4], x[5]).norm() * 180 / M_PI;
    sumT += edge.residualT * edge.residualT;
    sumR += edge.residualRotDeg * edge.residualRotDeg;
    if (edge.residualT > report.edgeWorstT) {
      report.edgeWorstT = edge.residualT;
      report.edgeWorstIndex = e.index;
    }
    report.edgeWorstRotDeg = std::max(report.edgeWorstRotDeg, edge.residualRotDeg);
  }
  if (!problem.edges.empty()) {
    report.edgeRmsT = std::sqrt(sumT / problem.edges.size());
    report.edgeRmsRotDeg = std::sqrt(sumR / problem.edges.size());
  }
  // Takes the centre shift out again, giving poses for the clouds' own coordinates. The refusals
  // all return earlier and leave the poses untouched.
  for (int i = 0; i < n; ++i) nodes[i].pose = work[i] * centreShift(nodes[i].centre, -1);
  return finish(true);
}

}  // namespace zelt
