// The adjustment of registered bundles to the surveyed control points: every bundle with enough points is first
// carried onto them as one piece, then every scan's pose is solved with the picks held to their surveyed
// coordinates and the connections to their shapes, each within its accuracy; one undo group.
#include "app/registration/control_points.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include <Eigen/Dense>
#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/cloud_bake.h"
#include "registration/control_adjust.h"
#include "registration/control_pairs.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Eigen reads the sixteen doubles column by column, its default order, so the translation sits in
// elements 12 to 14.
Pose4d toPose4d(const PoseMatrix& m) { return Eigen::Map<const Eigen::Matrix4d>(m.data()); }

PoseMatrix toPoseMatrix(const Pose4d& m)
{
    PoseMatrix out;
    Eigen::Map<Eigen::Matrix4d>(out.data()) = m;
    return out;
}

// In the cloud's own coordinates; a pose has to be applied to get where it stands in the scene.
Eigen::Vector3d station(const CloudSlot& slot) { return {slot.pivot[0], slot.pivot[1], slot.pivot[2]}; }

Eigen::Vector3d apply(const Pose4d& m, const Eigen::Vector3d& p) { return (m * p.homogeneous()).head<3>(); }

}  // namespace

// Works on copies of the poses in `nodes` until the solve has succeeded, so a return before that
// leaves every cloud and connection as it was. Only then are the poses written to the slots, the
// connections remeasured from them and the residuals stored with the points.
void ControlPointsPart::adjustToControlPoints()
{
    CloudList& list = app.cloudList;
    glm::dvec3 origin;
    if (!firstCloudOrigin(origin)) {
        cpMessage = "No cloud is open.";
        return;
    }
    // Returns nothing, so that the early exits of this void method can read `return fail(...)`.
    const auto fail = [&](const std::string& text) {
        cpMessage = text;
        app.shared.setStatus(cpMessage);
    };
    // Nodes (one per slot), the links between open clouds as edges, and which links lost their shape.
    std::vector<pg::Node> nodes(list.clouds.size());
    // A closed cloud gets a node too, a fixed one, so that a node's index is also its slot's index
    // throughout.
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        nodes[i].pose = toPose4d(slot.pose);
        nodes[i].centre = station(slot);
        nodes[i].fixed = !slot.octree || (slot.locked && !cpMoveLocked);
    }
    std::vector<pg::Edge> edges;
    std::vector<std::size_t> linkOfEdge;
    int stale = 0;
    for (std::size_t k = 0; k < list.cloudLinks.size(); ++k) {
        const CloudLink& link = list.cloudLinks[k];
        const int a = list.loadedSlotForId(link.cloudA), b = list.loadedSlotForId(link.cloudB);
        // Links with a closed end are skipped, so an edge's index can differ from its link's;
        // linkOfEdge leads back when the links are updated at the end.
        if (a < 0 || b < 0) continue;
        pg::Edge e;
        e.from = a;
        e.to = b;
        // The shape to hold is measured from the poses as they stand, not taken from the link. It
        // carries points of b into the frame of a.
        e.relPose = nodes[std::size_t(a)].pose.inverse() * nodes[std::size_t(b)].pose;
        const Eigen::Vector3d s = station(list.clouds[std::size_t(b)]);
        // Compares where the link's stored shape and the present one put b's station in a's frame;
        // more than 5 cm apart counts as stale. The count only feeds the message.
        stale += (apply(toPose4d(link.relPose), s) - apply(e.relPose, s)).norm() > 0.05;
        edges.push_back(e);
        linkOfEdge.push_back(k);
    }
    std::vector<ControlObservation> observations;
    std::vector<std::size_t> pointOfObservation;
    {
        // Held for the copying alone: the solve runs on the observations without the lock.
        std::lock_guard lock(app.shared.controlPointsMutex);
        resetResiduals();
        const std::vector<ControlPoint>& points = app.shared.controlPoints;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const ControlPoint& p = points[i];
            if (!p.used || !p.hasKnown) continue;
            for (const ControlPointPick& pick : p.picks) {
                const int node = list.cloudIndexByPath(pick.cloudKey);
                if (node < 0) continue;
                ControlObservation o;
                o.node = node;
                o.pick = {pick.position.x, pick.position.y, pick.position.z};
                // Taken relative to the first cloud's origin, the frame in which the posed picks
                // are compared with them.
                o.surveyed = {p.known.x - origin.x, p.known.y - origin.y, p.known.z - origin.z};
                // An accuracy set to zero is raised to 1 mm, so the solver is never given a zero
                // sigma; 5 mm stays 0.005.
                o.sigmaH = std::max(double(cpSigmaH), 0.001);
                o.sigmaV = std::max(double(cpSigmaV), 0.001);
                observations.push_back(o);
                // Runs parallel to `observations`: entry k names the control point that
                // observation k came from.
                pointOfObservation.push_back(i);
            }
        }
    }
    if (observations.empty()) return fail("No control point has both a surveyed value and a pick in an open cloud.");

    // Bundles: the connected parts of the edges over the loaded clouds, numbered from each cloud in list order.
    std::vector<int> bundleOf(list.clouds.size(), -1);
    int bundles = 0;
    // A flood fill over the edges. With five loaded clouds and links 0-2 and 2-3, cloud 0 takes 2
    // and 3 along as bundle 0, cloud 1 becomes bundle 1 and cloud 4 bundle 2. Clouds that are not
    // loaded keep -1.
    for (std::size_t start = 0; start < list.clouds.size(); ++start) {
        if (!list.clouds[start].octree || bundleOf[start] >= 0) continue;
        std::vector<std::size_t> stack{start};
        bundleOf[start] = bundles;
        while (!stack.empty()) {
            const std::size_t n = stack.back();
            stack.pop_back();
            for (const pg::Edge& e : edges) {
                // `other` stays n when the edge does not touch n, which the next line takes as
                // nothing to follow.
                const std::size_t other = std::size_t(e.from) == n ? std::size_t(e.to) : std::size_t(e.to) == n ? std::size_t(e.from) : n;
                if (other != n && bundleOf[other] < 0) bundleOf[other] = bundles, stack.push_back(other);
            }
        }
        ++bundles;
    }
    // With the tilt held, two points settle a bundle's position and heading; a free rotation needs
    // a third. The sets below count distinct points, so one point picked in four scans counts
    // once.
    const std::size_t minimum = cpLevelled ? 2 : 3;
    std::vector<std::set<std::size_t>> pointsIn(static_cast<std::size_t>(bundles));
    for (std::size_t k = 0; k < observations.size(); ++k)
        pointsIn[std::size_t(bundleOf[std::size_t(observations[k].node)])].insert(pointOfObservation[k]);
    std::vector<bool> adjustable(std::size_t(bundles), false);
    int tooFew = 0;
    for (int b = 0; b < bundles; ++b) {
        adjustable[std::size_t(b)] = pointsIn[std::size_t(b)].size() >= minimum;
        // Bundles without a single point are not counted, only those that have some but fewer than
        // the minimum.
        tooFew += !pointsIn[std::size_t(b)].empty() && !adjustable[std::size_t(b)];
    }
    if (std::none_of(adjustable.begin(), adjustable.end(), [](bool a) { return a; }))
        return fail(std::string("No bundle has ") + (cpLevelled ? "two" : "three") +
                    " surveyed control points picked in its clouds -- that is what holds it in place.");
    const auto inAdjustable = [&](std::size_t n) { return bundleOf[n] >= 0 && adjustable[std::size_t(bundleOf[n])]; };
    // A bundle short of points is fixed as a whole, so the solve and the writing back both pass
    // over its clouds.
    for (std::size_t n = 0; n < nodes.size(); ++n)
        if (!inAdjustable(n)) nodes[n].fixed = true;
    {
        // Picks in the bundles just fixed could not be fitted and would only weigh on the reported
        // residuals. Both lists are filtered in step to keep their indices matched.
        std::vector<ControlObservation> kept;
        std::vector<std::size_t> keptPoints;
        for (std::size_t k = 0; k < observations.size(); ++k)
            if (inAdjustable(std::size_t(observations[k].node))) {
                kept.push_back(observations[k]);
                keptPoints.push_back(pointOfObservation[k]);
            }
        observations.swap(kept);
        pointOfObservation.swap(keptPoints);
    }

    // The rigid carry of each bundle onto its points first, unless a locked cloud anchors it.
    for (int b = 0; b < bundles; ++b) {
        if (!adjustable[std::size_t(b)]) continue;
        bool anchored = false;
        // One locked cloud is enough: carrying the others would pull the bundle away from it, so
        // such a bundle is left to the solve alone.
        for (std::size_t n = 0; n < nodes.size(); ++n)
            anchored = anchored || (bundleOf[n] == b && list.clouds[n].locked && !cpMoveLocked);
        if (anchored) continue;
        std::vector<Point3d> from, to;
        for (const ControlObservation& o : observations) {
            if (bundleOf[std::size_t(o.node)] != b) continue;
            // Where the pick stands in the scene now; `from` and `to` must stay paired entry by
            // entry.
            const Eigen::Vector3d p = apply(nodes[std::size_t(o.node)].pose, {o.pick[0], o.pick[1], o.pick[2]});
            from.push_back({p.x(), p.y(), p.z()});
            to.push_back(o.surveyed);
        }
        ControlPairOptions po;
        po.levelled = cpLevelled;
        po.robustRounds = cpRobust ? 5 : 0;
        po.robustThreshold = 0.05;
        po.degeneracyRatio = 1e-4;
        ControlPairResult carry;
        // A bundle whose carry cannot be solved enters the adjustment from where it stands.
        if (!solveControlPairs(from, to, nullptr, po, &carry)) continue;
        // Measured at a picked point rather than read off the translation, which also contains
        // what a rotation about a distant origin adds.
        const Eigen::Vector3d first(from[0][0], from[0][1], from[0][2]);
        if ((apply(carry.transform, first) - first).norm() > 1000.0)
            return fail("The adjustment would carry the block more than a kilometre, which a 32-bit frame cannot hold -- "
                        "the clouds are in one frame and the control points in another. Give the clouds a Global shift "
                        "of about that much first (Open > Point cloud > Shift). Nothing was moved.");
        // One transform T on the left of every pose leaves the shapes alone, since the inverse of
        // T*A times T*B is the inverse of A times B. The edges measured earlier therefore still
        // hold after the carry.
        for (std::size_t n = 0; n < nodes.size(); ++n)
            if (bundleOf[n] == b && !nodes[n].fixed) nodes[n].pose = carry.transform * nodes[n].pose;
    }

    ControlAdjustOptions ao;
    ao.levelled = cpLevelled;
    ao.sigmaConnection = std::max(double(cpSigmaLink), 0.001);
    ao.rotationScale = 20.0;
    ao.iterations = 60;
    ao.huber = cpRobust;
    ao.huberK = 3.0;
    ControlAdjustReport report;
    // Qualified because this method's own name hides the free function. The solved poses come back
    // in `nodes` and the residuals in `observations`, where the code below reads them.
    if (!zelt::adjustToControlPoints(nodes, edges, observations, ao, &report))
        return fail("Adjustment failed: " + report.error + ".");

    app.registrationPart.restoreAllCloudColours();
    CloudMap<PoseMatrix>& preSolve = app.registrationPart.preSolvePoses;
    preSolve.clear();
    // Every undo entry pushed until the group is set back to 0 belongs to this number, so the
    // adjustment is undone as one step.
    list.undoGroup = ++list.undoGroupCounter;
    int adjusted = 0;
    double largestMove = -1;
    std::string largestName = "-";
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        CloudSlot& slot = list.clouds[i];
        if (!slot.octree || nodes[i].fixed) continue;
        const PoseMatrix before = slot.pose;
        preSolve[slot.id] = before;
        // The distance the station travels in the scene; comparing the translations of the two
        // poses would mix in the effect of a turn about the cloud's origin.
        const double move = (apply(nodes[i].pose, station(slot)) - apply(toPose4d(before), station(slot))).norm();
        if (move > largestMove) largestMove = move, largestName = slot.name;
        if (!slot.setPoseMatrix(toPoseMatrix(nodes[i].pose))) continue;
        list.applyCloudTransform(int(i), false);
        // The earlier pose is handed over because the slot already holds the new one.
        list.pushCloudPoseUndo(int(i), before, "adjust to control points");
        ++adjusted;
    }
    list.undoGroup = 0;
    int updated = 0;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const pg::Edge& e = edges[k];
        // Neither end moved, so the link keeps its stored shape, even one counted as stale above.
        if (nodes[std::size_t(e.from)].fixed && nodes[std::size_t(e.to)].fixed) continue;
        CloudLink& link = list.cloudLinks[linkOfEdge[k]];
        const int a = list.loadedSlotForId(link.cloudA), b = list.loadedSlotForId(link.cloudB);
        if (a < 0 || b < 0) continue;
        // Read from the slots and not from `nodes`, so the link matches what the clouds really
        // took, also where a slot refused its new pose.
        link.relPose = multiplyPoses(inversePose(list.clouds[std::size_t(a)].pose), list.clouds[std::size_t(b)].pose);
        ++updated;
    }
    std::string worstPoint;
    {
        std::lock_guard lock(app.shared.controlPointsMutex);
        std::vector<ControlPoint>& points = app.shared.controlPoints;
        std::map<std::size_t, std::pair<glm::dvec3, int>> sums;
        // Residuals are averaged with their signs per point: picks off by +6 mm and -2 mm along
        // one axis give 2 mm. Opposite errors cancel here, and the scans' disagreement shows in
        // the pick spread instead.
        for (std::size_t k = 0; k < observations.size(); ++k) {
            auto& [sum, count] = sums[pointOfObservation[k]];
            sum += glm::dvec3(observations[k].residual[0], observations[k].residual[1], observations[k].residual[2]);
            ++count;
        }
        double worst = -1;
        for (const auto& [index, sum] : sums) {
            // The lock was released during the solve, so the list may have become shorter since
            // the indices were taken.
            if (index >= points.size()) continue;
            ControlPoint& p = points[index];
            p.residual = sum.first / double(sum.second);
            p.residual3d = glm::length(p.residual);
            glm::dvec3 mean;
            double spread = -1;
            if (pickCentroid(p, mean, spread) > 0) p.pickSpread = spread;
            if (p.residual3d > worst) worst = p.residual3d, worstPoint = p.name;
        }
    }
    std::string worstEdge;
    // A negative index means there is no worst connection to name, and the message then leaves out
    // the brackets.
    if (report.edgeWorstIndex >= 0 && std::size_t(report.edgeWorstIndex) < edges.size()) {
        const pg::Edge& e = edges[std::size_t(report.edgeWorstIndex)];
        worstEdge = list.clouds[std::size_t(e.from)].name + " - " + list.clouds[std::size_t(e.to)].name;
    }
    char text[900];
    // Long cloud or point names can fill the buffer, in which case snprintf cuts the text short.
    // The largest move starts at -1 and is raised to 0 for the case that no cloud moved.
    std::snprintf(text, sizeof text,
                  "Adjusted %d cloud%s to %d control-point pick%s. Control points: RMS %.3f m (horizontal %.3f, vertical "
                  "%.3f), worst %.3f m%s%s. Connections bent by RMS %.1f mm / %.3f deg, worst %.1f mm%s%s%s. Largest move "
                  "%.3f m (%s). %d connection%s updated.%s%s",
                  adjusted, adjusted == 1 ? "" : "s", report.controlPoints, report.controlPoints == 1 ? "" : "s",
                  report.cpRms, report.cpRmsH, report.cpRmsV, report.cpWorst, worstPoint.empty() ? "" : " at ",
                  worstPoint.c_str(), report.edgeRmsT * 1000, report.edgeRmsRotDeg, report.edgeWorstT * 1000,
                  worstEdge.empty() ? "" : " (", worstEdge.c_str(), worstEdge.empty() ? "" : ")",
                  std::max(largestMove, 0.0), largestName.c_str(), updated, updated == 1 ? "" : "s",
                  tooFew > 0 ? " Bundles with too few control points were left where they are: " : "",
                  tooFew > 0 ? std::to_string(tooFew).c_str() : "");
    cpMessage = text;
    // Appended to the string rather than the buffer, so these notes appear even when the text
    // above was cut.
    if (stale > 0)
        cpMessage += " " + std::to_string(stale) + " connection" + (stale == 1 ? " had" : "s had") +
                     " kept an older shape than the clouds (an undone adjustment or solve) -- the clouds as they stood "
                     "were used.";
    if (cpSolveScale) cpMessage += "  (Solve a scale is not used here: a scan's scale is the instrument's.)";
    app.shared.setStatus(cpMessage);
    list.farCloudWarning.clear();
}

}  // namespace zelt
