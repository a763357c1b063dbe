// The adjustment of registered bundles to the surveyed control points: every bundle with enough points is first
// carried onto them as one piece, then every scan's pose is solved with the picks held to their surveyed
// coordinates and the connections to their shapes, each within its accuracy; one undo group.
#include "app/registration/control_points/control_points.h"
#include "core/plural.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/cloud_bake.h"
#include "registration/control_block.h"
#include "scene/vr_shared.h"

namespace zelt {

// Adjusts in three stages: collect, solve, write back. Under the control-point lock each usable
// pick becomes an observation; these go with plain copies of the cloud poses and connections into
// adjustBlockToControlPoints, so a failed solve leaves the cloud list as it was. On success the
// new poses enter the list as one undo group, the connection shapes are read back from the moved
// clouds, and the lock is taken again to store the residuals. Two index tables lead from the
// solver's arrays back to the points and connections they came from.
void ControlPointsPart::adjustToControlPoints()
{
    CloudList& list = app.cloudList;
    glm::dvec3 origin;
    if (!firstCloudOrigin(origin)) {
        cpMessage = "No cloud is open.";
        return;
    }
    const auto fail = [&](const std::string& text) {
        cpMessage = text;
        app.shared.setStatus(cpMessage);
    };
    std::vector<ControlObservation> observations;
    std::vector<std::size_t> pointOfObservation;
    {
        std::lock_guard lock(app.shared.controlPointsMutex);
        // Done before the solve can fail, so a failed adjustment does not leave old residuals that
        // could be taken for its result.
        resetResiduals();
        const std::vector<ControlPoint>& points = app.shared.controlPoints;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const ControlPoint& p = points[i];
            if (!p.used || !p.hasKnown) continue;
            for (const ControlPointPick& pick : p.picks) {
                const int node = list.cloudIndexByPath(pick.cloudKey);
                if (node < 0) continue;
                // Each pick counts by itself: a point picked in three open clouds gives three
                // observations, where georeference makes one pair of it.
                ControlObservation o;
                o.node = node;
                o.pick = {pick.position.x, pick.position.y, pick.position.z};
                // The solve works in the clouds' frame, so the frame origin comes off the global
                // coordinate: 500123.4 with an origin of 500000 becomes 123.4.
                o.surveyed = {p.known.x - origin.x, p.known.y - origin.y, p.known.z - origin.z};
                // An accuracy of zero would mean an infinite weight, hence the floor.
                o.sigmaH = std::max(double(cpSigmaH), 0.001);
                o.sigmaV = std::max(double(cpSigmaV), 0.001);
                observations.push_back(o);
                pointOfObservation.push_back(i);
            }
        }
    }
    if (observations.empty()) return fail("No control point has both a surveyed value and a pick in an open cloud.");

    // The clouds in list order, the links between loaded clouds.
    std::vector<ControlBlockCloud> clouds(list.clouds.size());
    // Unloaded clouds get an entry too, flagged by loaded, so that an index here, in an
    // observation's node and in a link's ends means the same slot as in the cloud list.
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        clouds[i].pose = slot.pose;
        clouds[i].station = {slot.pivot[0], slot.pivot[1], slot.pivot[2]};
        clouds[i].loaded = slot.octree != nullptr;
        clouds[i].stays = slot.locked && !cpMoveLocked;
    }
    std::vector<ControlBlockLink> links;
    // Leads from the packed links back to the list: if the second of three connections has an
    // unloaded end, this holds 0 and 2, and links[1] is written back to cloudLinks[2].
    std::vector<std::size_t> cloudLinkOf;
    for (std::size_t k = 0; k < list.cloudLinks.size(); ++k) {
        const CloudLink& link = list.cloudLinks[k];
        const int a = list.loadedSlotForId(link.cloudA), b = list.loadedSlotForId(link.cloudB);
        if (a < 0 || b < 0) continue;
        links.push_back({a, b, link.relPose});
        cloudLinkOf.push_back(k);
    }
    ControlBlockOptions options;
    options.levelled = cpLevelled;
    options.robust = cpRobust;
    options.sigmaConnection = std::max(double(cpSigmaLink), 0.001);
    options.lengths = app.shared.lengthText();
    ControlBlockResult block;
    if (!adjustBlockToControlPoints(clouds, links, observations, pointOfObservation, options, &block))
        return fail(block.error);
    const ControlAdjustReport& report = block.report;

    app.registrationPart.restoreAllCloudColours();
    CloudMap<PoseMatrix>& preSolve = app.registrationPart.preSolvePoses;
    // Holds the poses of this run alone, keyed by cloud id, which is what Revert last solve goes
    // back to.
    preSolve.clear();
    // The undo entries pushed in the loop share this number and come back as one step; it must
    // return to 0 afterwards, or later moves would join the group.
    list.undoGroup = ++list.undoGroupCounter;
    int adjusted = 0;
    double largestMove = -1;
    std::string largestName = "-";
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        CloudSlot& slot = list.clouds[i];
        if (!slot.octree || clouds[i].fixed) continue;
        // A copy, because setPoseMatrix overwrites the pose that both the revert and the undo
        // entry need.
        const PoseMatrix before = slot.pose;
        preSolve[slot.id] = before;
        if (clouds[i].moved > largestMove) largestMove = clouds[i].moved, largestName = slot.name;
        if (!slot.setPoseMatrix(clouds[i].pose)) continue;
        list.applyCloudTransform(int(i), false);
        list.pushCloudPoseUndo(int(i), before, "adjust to control points");
        ++adjusted;
    }
    list.undoGroup = 0;
    int updated = 0;
    for (std::size_t k = 0; k < links.size(); ++k) {
        // Neither end moved, so the stored shape still holds.
        if (clouds[std::size_t(links[k].a)].fixed && clouds[std::size_t(links[k].b)].fixed) continue;
        CloudLink& link = list.cloudLinks[cloudLinkOf[k]];
        const int a = list.loadedSlotForId(link.cloudA), b = list.loadedSlotForId(link.cloudB);
        if (a < 0 || b < 0) continue;
        // The connection takes the shape the clouds now have. With the old one kept, the next
        // solve would find it at odds with the poses, the case reported below as an older shape.
        link.relPose = relativePose(list.clouds[std::size_t(a)].pose, list.clouds[std::size_t(b)].pose);
        ++updated;
    }
    std::string worstPoint;
    {
        std::lock_guard lock(app.shared.controlPointsMutex);
        std::vector<ControlPoint>& points = app.shared.controlPoints;
        std::map<std::size_t, std::pair<glm::dvec3, int>> sums;
        for (std::size_t k = 0; k < observations.size(); ++k) {
            // A point's residual is the mean over its picks. Picks that miss by +0.02 and -0.02 on
            // one axis average to 0 there, so the spread between the picks is stored beside it.
            auto& [sum, count] = sums[pointOfObservation[k]];
            sum += glm::dvec3(observations[k].residual[0], observations[k].residual[1], observations[k].residual[2]);
            ++count;
        }
        double worst = -1;
        for (const auto& [index, sum] : sums) {
            // The lock was released during the solve, so the list may be shorter than when the
            // indices were taken.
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
    // A negative index means there is no worst connection to name; the brackets around the name
    // are then left out as well.
    if (report.edgeWorstIndex >= 0 && std::size_t(report.edgeWorstIndex) < links.size()) {
        const ControlBlockLink& e = links[std::size_t(report.edgeWorstIndex)];
        worstEdge = list.clouds[std::size_t(e.a)].name + " - " + list.clouds[std::size_t(e.b)].name;
    }
    char text[900];
    const LengthText lengths = app.shared.lengthText();
    // The temporary strings behind the c_str() calls live until the whole call ends, so they must
    // stay inside this expression. A text longer than the buffer is cut, not overrun.
    std::snprintf(text, sizeof text,
                  lengths(
                      "Adjusted %d cloud%s to %d control-point pick%s. Control points: RMS %.3f m (horizontal %.3f, "
                      "vertical %.3f), worst %.3f m%s%s. Connections bent by RMS %.1f %s / %.3f deg, worst %.1f %s%s%s%s. "
                      "Largest move %.3f m (%s). %d connection%s updated.%s%s")
                      .c_str(),
                  adjusted, plural(adjusted), report.controlPoints, plural(report.controlPoints),
                  report.cpRms, report.cpRmsH, report.cpRmsV, report.cpWorst, worstPoint.empty() ? "" : " at ",
                  worstPoint.c_str(), lengths.millimetres(report.edgeRmsT), lengths.millimetreSymbol(), report.edgeRmsRotDeg,
                  lengths.millimetres(report.edgeWorstT), lengths.millimetreSymbol(),
                  worstEdge.empty() ? "" : " (", worstEdge.c_str(), worstEdge.empty() ? "" : ")",
                  std::max(largestMove, 0.0), largestName.c_str(), updated, plural(updated),
                  block.bundlesWithTooFewPoints > 0 ? " Bundles with too few control points were left where they are: " : "",
                  block.bundlesWithTooFewPoints > 0 ? std::to_string(block.bundlesWithTooFewPoints).c_str() : "");
    cpMessage = text;
    if (block.staleLinks > 0)
        cpMessage += " " + std::to_string(block.staleLinks) + " connection" + plural(block.staleLinks) + " had" +
                     " kept an older shape than the clouds (an undone adjustment or solve) -- the clouds as they stood "
                     "were used.";
    if (cpSolveScale) cpMessage += "  (Solve a scale is not used here: a scan's scale is the instrument's.)";
    app.shared.setStatus(cpMessage);
    list.farCloudWarning.clear();
}

}  // namespace zelt
