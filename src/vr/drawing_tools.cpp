/*
 * Collects cloud-local points in the session's placed list and turns them into a committed shape
 * or a dimension once the tool has enough. placeToolPoint decides for each point whether to commit
 * at once, wait for more or finish a run of free length; closePolygon ends such a run or a
 * continuous chain on request. The list's size is mirrored in a shared counter, so a change to the
 * list has to be followed by publishPlacedCount.
 */
#include "vr/drawing_tools.h"

#include "scene/vr_shared.h"
#include "vr/create_face.h"
#include "vr/edit_commit.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>

namespace zelt {
namespace {

VrEditContext editContext(VrSession& s) { return VrEditContext{*s.shared, s.vrLineSel, s.cloudOrigin}; }

void pointTaken(VrSession& s, int hand) { vrHapticPulse(s, hand, 0.4f, 0.03f); }
void shapeCommitted(VrSession& s, int hand) { vrHapticPulse(s, hand, 0.7f, 0.05f); }

void publishPlacedCount(VrSession& s)
{
    s.shared->vrPlacedPointCount.store(std::int32_t(s.snap.placedPoints.size()));
}

}  // namespace

// Tool 8 falls through to 3 here, but placeToolPoint returns for it before asking.
int pointsNeeded(int tool)
{
    if (tool == 0 || tool == 5) return 2;
    if (tool == 9) return 1;
    if (tool == 6 || tool == 7) return 0;
    return 3;
}

void clearPlacedPoints(VrSession& s)
{
    s.snap.placedPoints.clear();
    publishPlacedCount(s);
}

void endShape(VrSession& s)
{
    clearPlacedPoints(s);
    if (s.shared->orthoMode.load() != 0) s.shared->orthoMode.store(0);
    s.snap.orthoNormalLock = false;
}

void addVrDimension(VrSession& s, const glm::vec3& a, const glm::vec3& b)
{
    VrShared& shared = *s.shared;
    Dimension dimension;
    // The origin is added in double, since a float would lose the fine digits of a large
    // coordinate.
    dimension.a = glm::dvec3(a) + s.cloudOrigin;
    dimension.b = glm::dvec3(b) + s.cloudOrigin;
    VrEditRecord record;
    record.kind = 1;
    {
        // One lock spans both copies and the insertion, so the before and after lists differ by
        // exactly this dimension.
        std::lock_guard lock(shared.dimensionsMutex);
        record.dimensionsBefore = shared.dimensions;
        shared.dimensions.push_back(dimension);
        ++shared.dimensionRevision;
        record.dimensionsAfter = shared.dimensions;
    }
    pushVrUndo(shared, std::move(record));
}

void placeToolPoint(VrSession& s, int hand, const glm::vec3& p)
{
    VrShared& shared = *s.shared;
    VrSnapState& snap = s.snap;
    const int tool = std::clamp(shared.drawTool.load(), 0, 9);
    const float scale = std::max(1e-5f, s.frameScale);
    VrEditContext context = editContext(s);
    if (tool == 9) {
        commitShape(context, 9, {p});
        shapeCommitted(s, hand);
        clearPlacedPoints(s);
        return;
    }
    if (tool == 6 || tool == 7) {
        // A point this close to the last one ends the run and is not added itself; at scale 0.5
        // the reach is 0.02 / 0.5 = 0.04 cloud units.
        if (snap.placedPoints.size() > 1 && glm::length(p - snap.placedPoints.back()) < 0.02f / scale) {
            commitShape(context, tool, snap.placedPoints);
            shapeCommitted(s, hand);
            clearPlacedPoints(s);
        } else {
            snap.placedPoints.push_back(p);
            publishPlacedCount(s);
            pointTaken(s, hand);
        }
        return;
    }
    if (tool == 8) return;  // the Move tool picks its points itself
    const bool wasEmpty = snap.placedPoints.empty();
    snap.placedPoints.push_back(p);
    publishPlacedCount(s);
    // Only the first point of a chain becomes its start: after A, B, C the placed list holds C
    // alone, and closePolygon can still draw C back to A.
    if (snap.continuousMode && wasEmpty && !snap.chainStartSet) {
        snap.chainStart = p;
        snap.chainStartSet = true;
    }
    if (int(snap.placedPoints.size()) < pointsNeeded(tool)) {
        pointTaken(s, hand);
        return;
    }
    if (tool == 5)
        addVrDimension(s, snap.placedPoints[0], snap.placedPoints[1]);
    else
        commitShape(context, tool, snap.placedPoints);
    shapeCommitted(s, hand);
    if (snap.continuousMode && tool == 0) {
        snap.placedPoints = {p};
        publishPlacedCount(s);
    } else {
        endShape(s);
    }
}

void closePolygon(VrSession& s, int hand)
{
    VrShared& shared = *s.shared;
    VrSnapState& snap = s.snap;
    const int tool = shared.drawTool.load();
    VrEditContext context = editContext(s);
    // Three points are the least that enclose an area: A, B, C is committed as A, B, C, A.
    if ((tool == 6 || tool == 7) && snap.placedPoints.size() > 2) {
        std::vector<glm::vec3> closed = snap.placedPoints;
        closed.push_back(snap.placedPoints.front());
        commitShape(context, tool, closed);
        shapeCommitted(s, hand);
        clearPlacedPoints(s);
    } else if (snap.chainStartSet && !snap.placedPoints.empty()) {
        commitSegmentsAsLines(context, {{snap.placedPoints.back(), snap.chainStart}});
        shapeCommitted(s, hand);
        clearPlacedPoints(s);
        snap.chainStartSet = false;
    }
    if (shared.orthoMode.load() != 0) shared.orthoMode.store(0);
    snap.orthoNormalLock = false;
}

}  // namespace zelt
