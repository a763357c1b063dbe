/*
 * Turns clouds and links into a pose graph, finds its connected bundles and moves those with
 * enough distinct control points. Clouds of the other bundles are fixed and their observations
 * dropped. Each remaining bundle that no staying cloud anchors is first carried rigidly by
 * solveControlPairs, which gives adjustToControlPoints a close start for bending the links. The
 * work is done on local nodes, and the clouds' poses are replaced only after the adjustment has
 * succeeded.
 */
#include "registration/control_block.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <set>

#include "registration/control_adjust.h"
#include "registration/control_pairs.h"

namespace zelt {
namespace {

Pose4d toPose4d(const std::array<double, 16>& m) { return Eigen::Map<const Pose4d>(m.data()); }

Eigen::Vector3d vec(const std::array<double, 3>& p) { return {p[0], p[1], p[2]}; }

Eigen::Vector3d apply(const Pose4d& m, const Eigen::Vector3d& p) { return (m * p.homogeneous()).head<3>(); }

}  // namespace

// Link ends must be valid cloud indices, and pointOfObservation must have an entry for each
// observation: both are used as indices unchecked.
bool adjustBlockToControlPoints(std::vector<ControlBlockCloud>& clouds, const std::vector<ControlBlockLink>& links,
                                std::vector<ControlObservation>& observations,
                                std::vector<std::size_t>& pointOfObservation, const ControlBlockOptions& options,
                                ControlBlockResult* out)
{
    ControlBlockResult result;
    const auto finish = [&](bool ok, const std::string& error) {
        result.error = error;
        if (out) *out = result;
        return ok;
    };
    // Nodes (one per cloud), the links as edges, and which links lost their shape.
    std::vector<pg::Node> nodes(clouds.size());
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        nodes[i].pose = toPose4d(clouds[i].pose);
        nodes[i].centre = vec(clouds[i].station);
        // A cloud without points or one that stays is fixed from the start, whatever its bundle
        // gets.
        nodes[i].fixed = !clouds[i].loaded || clouds[i].stays;
    }
    std::vector<pg::Edge> edges;
    for (const ControlBlockLink& link : links) {
        pg::Edge e;
        e.from = link.a;
        e.to = link.b;
        // The shape comes from the poses as they stand, so each edge starts with no residual. The
        // link's own relPose serves only the stale count.
        e.relPose = nodes[std::size_t(link.a)].pose.inverse() * nodes[std::size_t(link.b)].pose;
        const Eigen::Vector3d s = vec(clouds[std::size_t(link.b)].station);
        // The two shapes are compared by where they put b's station, so a difference in turn
        // counts by the shift it causes there. More than 0.05 makes the link stale.
        result.staleLinks += (apply(toPose4d(link.relPose), s) - apply(e.relPose, s)).norm() > 0.05;
        // One edge is added per link, in order, which keeps the edge indices in the report equal
        // to link indices.
        edges.push_back(e);
    }

    // Bundles: the connected parts of the edges over the loaded clouds, numbered from each cloud in order.
    std::vector<int> bundleOf(clouds.size(), -1);
    int bundles = 0;
    for (std::size_t start = 0; start < clouds.size(); ++start) {
        if (!clouds[start].loaded || bundleOf[start] >= 0) continue;
        // A depth-first walk. Clouds are numbered when pushed, not when popped, so none enters the
        // stack twice; a loaded cloud without links forms a bundle of its own.
        std::vector<std::size_t> stack{start};
        bundleOf[start] = bundles;
        while (!stack.empty()) {
            const std::size_t n = stack.back();
            stack.pop_back();
            for (const pg::Edge& e : edges) {
                const std::size_t other = std::size_t(e.from) == n ? std::size_t(e.to) : std::size_t(e.to) == n ? std::size_t(e.from) : n;
                if (other != n && bundleOf[other] < 0) bundleOf[other] = bundles, stack.push_back(other);
            }
        }
        ++bundles;
    }
    // With the tilt kept, two points settle yaw and position; a full rotation needs three.
    const std::size_t minimum = options.levelled ? 2 : 3;
    // Sets count distinct control points, not picks: one point picked in three clouds holds a
    // bundle at one place only. Each observation must belong to a cloud with a bundle, since a -1
    // here would become a huge index.
    std::vector<std::set<std::size_t>> pointsIn(static_cast<std::size_t>(bundles));
    for (std::size_t k = 0; k < observations.size(); ++k)
        pointsIn[std::size_t(bundleOf[std::size_t(observations[k].node)])].insert(pointOfObservation[k]);
    std::vector<bool> adjustable(std::size_t(bundles), false);
    for (int b = 0; b < bundles; ++b) {
        adjustable[std::size_t(b)] = pointsIn[std::size_t(b)].size() >= minimum;
        // Bundles without any point are not counted; nobody tried to place them.
        result.bundlesWithTooFewPoints += !pointsIn[std::size_t(b)].empty() && !adjustable[std::size_t(b)];
    }
    if (std::none_of(adjustable.begin(), adjustable.end(), [](bool a) { return a; }))
        return finish(false, std::string("No bundle has ") + (options.levelled ? "two" : "three") +
                                 " surveyed control points picked in its clouds -- that is what holds it in place.");
    const auto inAdjustable = [&](std::size_t n) { return bundleOf[n] >= 0 && adjustable[std::size_t(bundleOf[n])]; };
    for (std::size_t n = 0; n < nodes.size(); ++n)
        if (!inAdjustable(n)) nodes[n].fixed = true;
    {
        std::vector<ControlObservation> kept;
        std::vector<std::size_t> keptPoints;
        for (std::size_t k = 0; k < observations.size(); ++k)
            if (inAdjustable(std::size_t(observations[k].node))) {
                kept.push_back(observations[k]);
                keptPoints.push_back(pointOfObservation[k]);
            }
        // The caller's lists are replaced here, so the report's observation indices refer to the
        // filtered lists.
        observations.swap(kept);
        pointOfObservation.swap(keptPoints);
    }

    // The rigid carry of each bundle onto its points first, unless a cloud that stays anchors it.
    for (int b = 0; b < bundles; ++b) {
        if (!adjustable[std::size_t(b)]) continue;
        bool anchored = false;
        // A staying cloud already ties its bundle to the frame, and carrying the others would tear
        // them from it.
        for (std::size_t n = 0; n < nodes.size(); ++n) anchored = anchored || (bundleOf[n] == b && clouds[n].stays);
        if (anchored) continue;
        std::vector<Point3d> from, to;
        for (const ControlObservation& o : observations) {
            if (bundleOf[std::size_t(o.node)] != b) continue;
            // Picks go through the current poses first, so the fit finds one motion in the common
            // frame for the whole bundle.
            const Eigen::Vector3d p = apply(nodes[std::size_t(o.node)].pose, vec(o.pick));
            from.push_back({p.x(), p.y(), p.z()});
            to.push_back(o.surveyed);
        }
        ControlPairOptions po;
        po.levelled = options.levelled;
        po.robustRounds = options.robust ? 5 : 0;
        po.robustThreshold = 0.05;
        po.degeneracyRatio = 1e-4;
        ControlPairResult carry;
        // Without a fit the bundle goes into the adjustment from where it stands.
        if (!solveControlPairs(from, to, nullptr, po, &carry)) continue;
        const Pose4d carried = controlPairTransform(carry);
        const Eigen::Vector3d first = vec(from[0]);
        // Measured at a pick rather than from the translation column, which can be large for a
        // mere turn far from the origin. Only local nodes have moved so far, so a refusal leaves
        // the clouds' poses alone.
        if ((apply(carried, first) - first).norm() > 1000.0)
            return finish(false, std::string("The adjustment would carry the block more than ") +
                                     (options.lengths.feet() ? "1000 ft" : "a kilometre") +
                                     ", which a 32-bit frame cannot hold -- the clouds are in one frame and the "
                                     "control points in another. Give the clouds a Global shift of about that much "
                                     "first (Open > Point cloud > Shift). Nothing was moved.");
        // Multiplying on the left by one common motion leaves the relative poses unchanged, so the
        // edges built above still fit.
        for (std::size_t n = 0; n < nodes.size(); ++n)
            if (bundleOf[n] == b && !nodes[n].fixed) nodes[n].pose = carried * nodes[n].pose;
    }

    ControlAdjustOptions ao;
    ao.levelled = options.levelled;
    ao.sigmaConnection = options.sigmaConnection;
    ao.rotationScale = 20.0;
    ao.iterations = 60;
    ao.huber = options.robust;
    ao.huberK = 3.0;
    if (!adjustToControlPoints(nodes, edges, observations, ao, &result.report))
        return finish(false, "Adjustment failed: " + result.report.error + ".");

    for (std::size_t i = 0; i < clouds.size(); ++i) {
        ControlBlockCloud& cloud = clouds[i];
        cloud.fixed = nodes[i].fixed;
        // Fixed clouds keep their pose array bit for bit, without rounding from the solver, and
        // their moved value is not written.
        if (cloud.fixed) continue;
        const Eigen::Vector3d s = vec(cloud.station);
        // Must come before the pose is overwritten: cloud.pose still holds the starting pose, so
        // the distance covers both carry and adjustment.
        cloud.moved = (apply(nodes[i].pose, s) - apply(toPose4d(cloud.pose), s)).norm();
        Eigen::Map<Pose4d>(cloud.pose.data()) = nodes[i].pose;
    }
    return finish(true, "");
}

}  // namespace zelt
