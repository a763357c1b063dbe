// The two fits of whole clouds to the control points: the initial fit of every other cloud onto a reference
// cloud from points picked in both, and the georeference that carries the whole block onto the surveyed
// coordinates by one transform.
#include "app/registration/control_points/control_points.h"
#include "core/plural.h"

#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "registration/control_pair_records.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Moves whole clouds as rigid pieces, or scaled ones where georeference is asked to solve a scale.
// Both fits follow one path: collect matching positions in the clouds' frame under the
// control-point lock, release it, hand the two lists to solveControlPairs, and apply the transform
// through moveCloudBy, which also records the undo. The initial fit solves once for each cloud
// against a reference that stays put; georeference solves once and gives the same transform to the
// clouds it may move. Results go to cpMessage, and georeference also writes residuals back to the
// points.
ControlPairOptions pairOptions(const ControlPointsPart& part, bool scale)
{
    ControlPairOptions o;
    o.levelled = part.cpLevelled;
    o.fitScale = scale;
    // Zero rounds leave a plain fit; with the setting on, up to five rounds reduce the pull of
    // pairs that miss by more than the threshold.
    o.robustRounds = part.cpRobust ? 5 : 0;
    o.robustThreshold = 0.05;
    o.degeneracyRatio = 1e-4;
    return o;
}

Point3d toPoint(const glm::dvec3& v) { return {v.x, v.y, v.z}; }

// Searches from the back, so the newest pick wins when a point was picked twice in one cloud. The
// pointer leads into the point's own pick list: use it under the control-point lock and before the
// picks change. Null means no pick in that cloud.
const ControlPointPick* lastPickIn(const ControlPoint& p, const std::string& path)
{
    for (auto it = p.picks.rbegin(); it != p.picks.rend(); ++it)
        if (it->cloudKey == path) return &*it;
    return nullptr;
}

}  // namespace

// Applies a move given in the frame on top of the cloud's present pose, hence the transform on the
// left of the product. The undo entry is pushed once the pose was accepted, so a false return
// leaves nothing to undo. The index must be that of an existing cloud. Undo grouping is up to the
// caller: georeference opens a group, while the initial fit does not and gets one step per cloud.
bool ControlPointsPart::moveCloudBy(int index, const std::array<double, 16>& transform, const std::string& label)
{
    CloudList& list = app.cloudList;
    CloudSlot& slot = list.clouds[std::size_t(index)];
    const PoseMatrix before = slot.pose;
    if (!slot.setPoseMatrix(multiplyPoses(transform, before))) return false;
    list.applyCloudTransform(index, false);
    list.pushCloudPoseUndo(index, before, label);
    return true;
}

// Fits each cloud directly to the reference and does not follow chains: if B shares points with
// the reference and C with B alone, C is not fitted. Surveyed coordinates play no part, so tie
// points count like any other.
void ControlPointsPart::initialFitControlPoints()
{
    CloudList& list = app.cloudList;
    int reference = cpReferenceCloud;
    // A chosen reference that is gone or not loaded falls back to the selected cloud, which has to
    // pass the same test.
    if (reference < 0 || std::size_t(reference) >= list.clouds.size() || !list.clouds[std::size_t(reference)].octree)
        reference = list.selectedCloud;
    if (reference < 0 || std::size_t(reference) >= list.clouds.size() || !list.clouds[std::size_t(reference)].octree) {
        cpMessage = "Choose a reference cloud -- the one that does not move.";
        return;
    }
    const std::string referencePath = list.clouds[std::size_t(reference)].sourcePath;
    const std::string referenceName = list.clouds[std::size_t(reference)].name;
    const glm::dmat4 referencePose = glm::make_mat4(list.clouds[std::size_t(reference)].pose.data());
    std::string report;
    int sharing = 0, moved = 0;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        if (int(i) == reference || !list.clouds[i].octree) continue;
        const CloudSlot& slot = list.clouds[i];
        const glm::dmat4 pose = glm::make_mat4(slot.pose.data());
        std::vector<Point3d> from, to;
        {
            // Held just while the pairs are gathered, so neither the solve nor the move runs under
            // the lock.
            std::lock_guard lock(app.shared.controlPointsMutex);
            for (const ControlPoint& p : app.shared.controlPoints) {
                if (!p.used || p.picks.empty()) continue;
                const ControlPointPick* ref = lastPickIn(p, referencePath);
                const ControlPointPick* own = lastPickIn(p, slot.sourcePath);
                if (!ref || !own) continue;
                // Picks are stored in their cloud's own coordinates; both sides go through their
                // cloud's pose so that the pairs meet in one frame.
                from.push_back(toPoint(glm::dvec3(pose * glm::dvec4(own->position, 1.0))));
                to.push_back(toPoint(glm::dvec3(referencePose * glm::dvec4(ref->position, 1.0))));
            }
        }
        // One shared point fixes a position but no heading. Two give six equations for the four
        // unknowns of a levelled fit; a full fit needs three, and when the solver refuses, its
        // error goes into the report.
        if (from.size() < 2) continue;
        ++sharing;
        if (slot.locked) {
            report += slot.name + ": locked, left where it is\n";
            continue;
        }
        ControlPairResult fit;
        // The scale stays off here whatever the panel's setting says.
        if (!solveControlPairs(from, to, nullptr, pairOptions(*this, false), &fit)) {
            report += slot.name + ": " + fit.error + "\n";
            continue;
        }
        const std::string name = slot.name;
        if (!moveCloudBy(int(i), fit.transform, "initial fit")) continue;
        ++moved;
        const char* unit = app.shared.lengthText().symbol();
        report += name + ": " + std::to_string(fit.pairs) + " point" + plural(fit.pairs) + ", RMS " +
                  formatDouble("%.3f", fit.rms) + " " + unit + ", worst " + formatDouble("%.3f", fit.worst) + " " + unit +
                  (fit.weak ? "  (weak geometry)" : "") + "\n";
    }
    if (sharing == 0)
        cpMessage = "No other cloud shares two control points with " + referenceName + ". Pick the same point in both clouds first.";
    else
        cpMessage = "Initial fit onto " + referenceName + ":\n" + report;
    app.shared.setStatus(moved > 0 ? std::to_string(moved) + " cloud(s) fitted onto " + referenceName : cpMessage);
    list.farCloudWarning.clear();
}

void ControlPointsPart::georeference()
{
    CloudList& list = app.cloudList;
    glm::dvec3 origin;
    if (!firstCloudOrigin(origin)) {
        cpMessage = "No cloud is open.";
        return;
    }
    std::vector<Point3d> from, to;
    std::vector<std::size_t> pointOf;
    {
        std::lock_guard lock(app.shared.controlPointsMutex);
        resetResiduals();
        std::vector<ControlPoint>& points = app.shared.controlPoints;
        for (std::size_t i = 0; i < points.size(); ++i) {
            ControlPoint& p = points[i];
            if (!p.used || !p.hasKnown) continue;
            glm::dvec3 mean;
            double spread = -1;
            // However many picks a point has, they are reduced to one position, so each point
            // enters the fit as one pair. The residuals are later written back through pointOf in
            // the same order.
            if (pickCentroid(p, mean, spread) == 0) continue;
            p.pickSpread = spread;
            from.push_back(toPoint(mean));
            to.push_back(toPoint(p.known - origin));
            pointOf.push_back(i);
        }
    }
    if (from.empty()) {
        cpMessage = "No control point has both a surveyed value and a pick in an open cloud.";
        return;
    }
    ControlPairResult fit;
    if (!solveControlPairs(from, to, nullptr, pairOptions(*this, cpSolveScale), &fit)) {
        cpMessage = "Georeference failed: " + fit.error;
        return;
    }
    // Points are floats about the frame origin: a move of the block beyond a kilometre would quantise them.
    glm::dvec3 centre(0.0);
    // The block's middle is the mean of the loaded clouds' box centres, in frame coordinates.
    int loaded = 0;
    for (const CloudSlot& slot : list.clouds) {
        if (!slot.octree) continue;
        for (int a = 0; a < 3; ++a) centre[a] += 0.5 * (double(slot.octree->boundsMin[a]) + double(slot.octree->boundsMax[a]));
        ++loaded;
    }
    centre /= double(loaded);
    // Measures how far the middle really travels, not the length of the translation, which also
    // has to make up for the turn about the frame origin. With the middle at (100, 0, 0), a half
    // turn about Z and a shift of 200 along X bring it back to (100, 0, 0): carried is 0.
    const double carried = glm::length(glm::dvec3(glm::make_mat4(fit.transform.data()) * glm::dvec4(centre, 1.0)) - centre);
    if (carried > 1000.0) {
        cpMessage = "The fit would carry the block " + formatDouble("%.0f", carried) + " " +
                    app.shared.lengthText().symbol() + ", which a 32-bit frame cannot hold -- the points would quantise. The clouds are in one frame and "
                    "the control points in another: give the clouds a Global shift (Open > Point cloud > Shift) of about "
                    "that much first, which costs no precision, then georeference. Nothing was moved.";
        app.shared.setStatus(cpMessage);
        return;
    }
    // Opened after the last early return, so a refused fit does not use up a group.
    list.undoGroup = ++list.undoGroupCounter;
    int moved = 0, leftBehind = 0;
    const PoseMatrix transform = fit.transform;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        if (!list.clouds[i].octree) continue;
        if (list.clouds[i].locked && !cpMoveLocked) {
            ++leftBehind;
            continue;
        }
        // The bool adds 0 or 1, so a cloud whose pose was not accepted is not counted as moved.
        moved += moveCloudBy(int(i), transform, "georeference");
    }
    list.undoGroup = 0;
    std::string worstName;
    {
        std::lock_guard lock(app.shared.controlPointsMutex);
        std::vector<ControlPoint>& points = app.shared.controlPoints;
        // The lock was given up for the solve and the moves, so each stored index is checked
        // against the list as it is now.
        for (std::size_t k = 0; k < pointOf.size() && k < fit.residuals.size(); ++k) {
            if (pointOf[k] >= points.size()) continue;
            ControlPoint& p = points[pointOf[k]];
            p.residual = glm::dvec3(fit.residuals[k][0], fit.residuals[k][1], fit.residuals[k][2]);
            p.residual3d = k < fit.distances.size() ? fit.distances[k] : glm::length(p.residual);
        }
        if (fit.worstIndex >= 0 && std::size_t(fit.worstIndex) < pointOf.size() && pointOf[std::size_t(fit.worstIndex)] < points.size())
            worstName = points[pointOf[std::size_t(fit.worstIndex)]].name;
    }
    const std::string unit = std::string(" ") + app.shared.lengthText().symbol();
    std::string m = "Georeferenced on " + std::to_string(fit.pairs) + " control point" + plural(fit.pairs) +
                    ": RMS " + formatDouble("%.3f", fit.rms) + unit + " (horizontal " + formatDouble("%.3f", fit.rmsH) +
                    ", vertical " + formatDouble("%.3f", fit.rmsV) + "), worst " + formatDouble("%.3f", fit.worst) + unit +
                    (worstName.empty() ? "" : " at " + worstName) + ". " + std::to_string(moved) + " cloud" +
                    plural(moved) + " moved" +
                    (leftBehind > 0 ? ", " + std::to_string(leftBehind) + " locked and left behind -- the block is no longer one piece" : "") +
                    ".";
    if (cpSolveScale) m += "  Scale solved: " + formatDouble("%.6f", fit.scale);
    if (!fit.note.empty()) m += "  " + fit.note;
    if (fit.weak) m += "  WEAK GEOMETRY -- spread the points out.";
    cpMessage = m;
    app.shared.setStatus(cpMessage);
    list.farCloudWarning.clear();
}

}  // namespace zelt
