/*
 * Turns accepted cloud pairs into weighted graph edges, has pg::solve place the clouds, and
 * reports poses, moves and a text note. solveRegistrationGraph builds nodes and edges, solves, and
 * only after a successful solve lets holdToControlPoints refine the same nodes on surveyed points.
 * The solve's verdict on the edges is copied back onto the pairs even when it failed, while poses
 * are filled in only on success. Nodes keep the index of their cloud in the inputs throughout, and
 * edgePair links each edge to its pair.
 */
#include "registration/pose_graph_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/plural.h"
#include "registration/control_adjust.h"
#include "registration/control_pairs.h"
#include "registration/pose_graph.h"

namespace zelt {

namespace {

// PoseMatrix is column-major: element (r, c) sits at 4 * c + r, so the translation is in entries
// 12, 13 and 14. fromEigen must keep the same layout.
Pose4d toEigen(const PoseMatrix& m)
{
    Pose4d p;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) p(r, c) = m[std::size_t(4 * c + r)];
    return p;
}

PoseMatrix fromEigen(const Pose4d& p)
{
    PoseMatrix m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[std::size_t(4 * c + r)] = p(r, c);
    return m;
}

// Takes the values by copy because nth_element reorders them. An even count gives the upper of the
// two middle values (index 2 of 4), and an empty list gives 0, which callers have to guard against
// when they divide.
double medianAt(std::vector<double> v)
{
    if (v.empty()) return 0;
    const std::size_t k = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

// The first snprintf only measures, the second writes; a negative length from a formatting error
// becomes an empty string. The arguments go through C varargs, so strings must be passed as
// c_str().
std::string format(const char* fmt, auto... args)
{
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(std::size_t(std::max(n, 0)), '\0');
    std::snprintf(s.data(), s.size() + 1, fmt, args...);
    return s;
}

Eigen::Vector3d applyPose(const Pose4d& m, const std::array<double, 3>& p)
{
    return (m * Eigen::Vector4d(p[0], p[1], p[2], 1)).head<3>();
}

// The control-point step on the solved nodes: the block carried onto the surveyed points, then adjusted to them
// with the edges the solve used. Returns the note's sentence (empty when the points were left out).
std::string holdToControlPoints(const PoseGraphInputs& in, bool levelled, std::vector<pg::Node>& nodes,
                                const std::vector<pg::Edge>& solvedEdges, bool& held)
{
    std::vector<ControlObservation> obs;
    // Counts points with at least one usable pick, whereas obs holds one entry per pick: a point
    // picked in three reached clouds adds 1 here and 3 there.
    std::size_t counted = 0;
    for (const SolveControlPoint& cp : in.controlPoints) {
        bool any = false;
        for (const SolvePick& pick : cp.picks) {
            // Picks in clouds the graph did not reach are skipped, since those clouds have no
            // solved pose to compare with the survey.
            if (pick.cloud < 0 || std::size_t(pick.cloud) >= nodes.size() || !nodes[std::size_t(pick.cloud)].reached) continue;
            ControlObservation o;
            o.node = pick.cloud;
            o.pick = pick.local;
            o.surveyed = cp.target;
            o.sigmaH = std::max(in.sigmaH, 0.001);
            o.sigmaV = std::max(in.sigmaV, 0.001);
            obs.push_back(o);
            any = true;
        }
        counted += any;
    }
    // A levelled block has only a turn about the vertical and a shift left to find, which two
    // points can settle; with tilt free it takes three.
    if (counted < (levelled ? 2u : 3u)) return {};
    // All changes go to a copy, so every early return below leaves the graph's own solution in
    // nodes.
    std::vector<pg::Node> work = nodes;
    bool anyLockedReached = false;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const bool locked = in.clouds[i].locked;
        // Only a lock holds a cloud here. The job's fixed cloud and the pinned hubs become free
        // unless locked, because the surveyed points now supply the frame.
        work[i].fixed = !nodes[i].reached || locked;
        anyLockedReached = anyLockedReached || (nodes[i].reached && locked);
    }
    // With a reached locked cloud the frame is already given, and carrying the whole block would
    // move that cloud too.
    if (!anyLockedReached) {
        std::vector<Point3d> from, to;
        for (const ControlObservation& o : obs) {
            const Eigen::Vector3d p = applyPose(work[std::size_t(o.node)].pose, o.pick);
            from.push_back({p.x(), p.y(), p.z()});
            to.push_back(o.surveyed);
        }
        ControlPairOptions po;
        po.levelled = levelled;
        po.robustRounds = in.robustControl ? 5 : 0;
        po.robustThreshold = 0.05;
        po.degeneracyRatio = 1e-4;
        ControlPairResult carry;
        if (solveControlPairs(from, to, nullptr, po, &carry)) {
            const Pose4d carried = controlPairTransform(carry);
            const Eigen::Vector3d first(from[0][0], from[0][1], from[0][2]);
            const Eigen::Vector3d moved = (carried * Eigen::Vector4d(first.x(), first.y(), first.z(), 1)).head<3>();
            if ((moved - first).norm() > 1000.0)
                return std::string("  Control points: not used -- they are more than ") +
                       (in.lengths.feet() ? "1000 ft" : "a kilometre") +
                       " from the clouds (another frame; give the clouds a Global shift first).";
            // The same transform multiplied from the left moves every reached cloud as one rigid
            // block, so the relative poses the pairs were solved for stay as they are.
            for (std::size_t i = 0; i < work.size(); ++i)
                if (nodes[i].reached) work[i].pose = carried * work[i].pose;
        }
    }
    std::vector<pg::Edge> edges;
    std::vector<double> weights;
    for (const pg::Edge& e : solvedEdges)
        if (e.enabled && !e.rejected) {
            edges.push_back(e);
            weights.push_back(e.weight);
        }
    // Weights become relative to the median, then limited: with a median of 4000, a weight of
    // 20000 gives 5 and is cut to 3, and one of 200 gives 0.05 and is raised to 0.1. The 1e-12
    // avoids a division by zero when no edge is left.
    const double m = std::max(medianAt(weights), 1e-12);
    for (pg::Edge& e : edges) e.weight = std::clamp(e.weight / m, 0.1, 3.0);
    ControlAdjustOptions ao;
    ao.levelled = levelled;
    ao.sigmaConnection = std::max(in.sigmaLink, 0.001);
    ao.rotationScale = 20.0;
    ao.iterations = 60;
    ao.huber = true;
    ao.huberK = 3.0;
    ControlAdjustReport report;
    if (!adjustToControlPoints(work, edges, obs, ao, &report))
        return "  Control points: the solve with them failed (" + report.error + "); the pairs' solve kept.";
    // Only poses are copied back. The fixed flags in nodes still describe the graph solve, and the
    // caller needs them for the states.
    for (std::size_t i = 0; i < work.size(); ++i)
        if (nodes[i].reached && !work[i].fixed) nodes[i].pose = work[i].pose;
    held = true;
    const LengthText& lengths = in.lengths;
    const char* mm = lengths.millimetreSymbol();
    return format("  Control points: %zu picks of %zu surveyed points held the solve; their RMS %.1f %s (horizontal "
                  "%.1f, vertical %.1f), the pairs' %.1f %s.",
                  obs.size(), counted, lengths.millimetres(report.cpRms), mm, lengths.millimetres(report.cpRmsH),
                  lengths.millimetres(report.cpRmsV), lengths.millimetres(report.edgeRmsT), mm);
}

}  // namespace

// The 1e-4 keeps a pair with almost no RMSE from getting an unbounded weight. Fitness 0.8 at RMSE
// 0.01 gives 0.8 / 0.0002 = 4000; a colour agreement of 0.5 halves that to 2000. Agreements at or
// below -1.5 count as not measured and leave the weight alone.
double pairEdgeWeight(const PairResult& r)
{
    double w = std::max(r.fitness, 0.001) / (r.rmse_m * r.rmse_m + 1e-4);
    const double colour = resultColourAgreement(r);
    if (colour > -1.5) w *= std::clamp(colour, 0.2, 1.0);
    return w;
}

// in.settings must not be null, and in.accepted must be callable when there are pairs. The outcome
// is reset first, so nothing from an earlier run survives in it.
void solveRegistrationGraph(const PoseGraphInputs& in, std::vector<RegPair>& pairs, PoseGraphOutcome& out)
{
    const RegSettings& s = *in.settings;
    out = PoseGraphOutcome{};
    const std::size_t n = in.clouds.size();
    std::vector<pg::Node> nodes(n);
    CloudMap<std::int32_t> nodeOf;
    bool anyFixed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const SolveCloud& c = in.clouds[i];
        nodes[i].pose = toEigen(c.pose);
        nodes[i].fixed = c.fixed;
        if (c.hasStation) nodes[i].centre = Eigen::Vector3d(c.station[0], c.station[1], c.station[2]);
        anyFixed = anyFixed || c.fixed;
        nodeOf.emplace(c.id, std::int32_t(i));
    }
    // Relative poses alone leave the whole block free to drift, so the first cloud is held when
    // none is fixed.
    if (!anyFixed && n > 0) nodes[0].fixed = true;

    // Clears results of an earlier solve, since pairs that do not become edges are not visited
    // again below.
    for (RegPair& p : pairs) {
        p.used = false;
        p.residual_m = 0;
        p.residual_deg = 0;
    }
    std::vector<pg::Edge> edges;
    std::vector<std::size_t> edgePair;
    std::vector<double> acceptedRmse;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const RegPair& p = pairs[k];
        if (!in.accepted(p)) continue;
        // Recorded before the clouds are looked up, so the median covers every accepted pair,
        // including one whose cloud is not in this job.
        acceptedRmse.push_back(p.result.rmse_m);
        const auto a = nodeOf.find(p.A), b = nodeOf.find(p.B);
        if (a == nodeOf.end() || b == nodeOf.end()) continue;
        pg::Edge e;
        e.from = a->second;
        e.to = b->second;
        e.relPose = toEigen(p.relPose);
        e.weight = pairEdgeWeight(p.result);
        e.freeSpace = std::max(resultFreeSpaceA(p.result), resultFreeSpaceB(p.result));
        edges.push_back(e);
        edgePair.push_back(k);
    }
    // Caps each weight at three times the median so that one very tight pair cannot dominate: for
    // 1000, 1200 and 9000 the median is 1200 and the last weight drops to 3600.
    if (!edges.empty()) {
        std::vector<double> w;
        for (const pg::Edge& e : edges) w.push_back(e.weight);
        const double m = medianAt(w);
        for (pg::Edge& e : edges) e.weight = std::min(e.weight, 3 * m);
    }
    // Ties the thresholds to the noise of the data: a median RMSE of 0.008 gives 0.032, and the
    // kernel scale and the rejection floor below are at least that, so ordinary scatter is not
    // treated as an outlier.
    const double t = acceptedRmse.empty() ? 0.0 : 4 * medianAt(acceptedRmse);
    out.floor = t;

    pg::Options o;
    // Tilt is locked only when the settings ask for levelled clouds, gravity is in use and tilt
    // refinement is off.
    o.levelled = s.levelledIcp() && in.useGravity && !s.refineTilt;
    o.iterations = kPgIterationsRange.clamp(s.pgIterations);
    o.kernelScale = std::max(t, double(s.huber));
    o.rotationScale = s.rotationLever;
    o.consensus = true;
    o.refuseBreakingJoins = in.refuseBreakingJoins;
    o.rejectFloor = std::max(t, double(s.rejectResidual));
    o.rejectRotationDeg = s.rejectTurn;
    o.rejectRounds = kRejectionRoundsRange.clamp(s.rejectionRounds);
    pg::Report report;
    const bool ok = pg::solve(nodes, edges, o, &report);

    std::string controlNote;
    bool held = false;
    if (ok && s.useControlPoints && !in.controlPoints.empty())
        controlNote = holdToControlPoints(in, o.levelled, nodes, edges, held);

    // The residuals come from the graph solve; the control-point step works on its own copy of the
    // edges and does not alter them.
    for (std::size_t e = 0; e < edges.size(); ++e) {
        // Every edge goes in enabled: one the solve switched off (its consensus, or a rejection round) is a pair
        // the graph refused.
        RegPair& p = pairs[edgePair[e]];
        const bool dropped = edges[e].rejected || !edges[e].enabled;
        p.used = !dropped;
        p.residual_m = edges[e].residualT;
        p.residual_deg = edges[e].residualRotDeg;
        p.graph_dropped = dropped;
        if (dropped) p.useOverride = 0;
    }
    out.edges = std::int32_t(edges.size());
    // On failure the pairs are already updated and the edge count is set, but poses, moves and
    // states stay empty.
    if (!ok) {
        out.note = "Pose graph: " + report.error + ".";
        return;
    }
    out.ok = true;
    out.controlHeld = held;
    out.poses.resize(n);
    out.moves.assign(n, false);
    out.states.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const pg::Node& node = nodes[i];
        // The low four bits hold the state and the rest the cluster: a solved cloud in cluster 2
        // gets 2 + 32 = 34. Unreached clouds have component -1, which is raised to 0 so that it
        // cannot spoil the state bits.
        out.states[i] = (node.fixed ? 1 : node.reached ? 2 : 3) + std::max(node.component, 0) * 16;
        out.poses[i] = fromEigen(node.pose);
        // A cloud fixed in the graph normally stays put, but once the control points held the
        // solve it moves as well, unless it is locked.
        const bool move = node.reached && !(node.fixed && (!held || in.clouds[i].locked));
        out.moves[i] = move;
        out.moved += move;
    }
    const std::string pass = in.passCounter >= 1 ? format(" (pass %d)", in.passCounter) : std::string();
    const std::string pinned =
        report.pinned > 0
            ? format(" (%d cluster(s) the fixed cloud does not reach, pinned at their hub)", report.pinned)
            : std::string();
    out.note = in.lengths.format(
        "Pose graph%s: %d cloud%s moved (%d fixed, %d not connected), %d edge%s, %d iteration%s; edge residuals RMS "
        "%.4f m / %.3f deg, max %.4f m / %.3f deg; cost %.4g -> %.4g%s; %d edge%s rejected in %d round%s.",
                      pass.c_str(), out.moved, plural(out.moved), report.fixed, report.notConnected, report.edges,
                      plural(report.edges), report.iterations, plural(report.iterations), report.rmsTranslation,
                      report.rmsRotationDeg, report.maxTranslation, report.maxRotationDeg, report.costBefore,
                      report.costAfter, pinned.c_str(), report.rejected, plural(report.rejected), report.rounds,
                      plural(report.rounds));
    out.note += controlNote;
    if (report.breakingJoinsRefused > 0)
        out.note += format("  %d pair%s refused: each joined two groups of clouds that fit cleanly among themselves by "
                           "a fit that breaks the free space.",
                           report.breakingJoinsRefused, plural(report.breakingJoinsRefused));
    // Mentioned only when the data's own floor exceeded both settings, so that it set both
    // thresholds.
    if (t > s.rejectResidual && t > s.huber)
        out.note += in.lengths.format(" (Huber / rejection floors raised to %.3f m: 4 x the median pair RMSE)", t);
    // report.edges has already been reduced by the rejection rounds: 10 edges with 6 rejected
    // there leave 4, and 6 > 4 triggers the warning.
    if (report.rejected > report.edges)
        out.note += "  WARNING: most edges were rejected -- the pairwise results do not agree with each other, so this "
                    "solve is not to be trusted. Revert it, and register the pairs again with the clouds roughly "
                    "placed or a tighter pair selection.";
}

}  // namespace zelt
