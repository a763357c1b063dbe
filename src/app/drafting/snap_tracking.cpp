/*
 * Turns rests of the cursor on snap points into a short list of tracked points, and builds the
 * rays that leave them and the base point. The hover time is only tested inside acquire, so it has
 * to be called again while the cursor rests.
 */
#include "app/drafting/snap_tracking.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/projected_cad_view.h"

namespace zelt {
namespace {

bool acquirable(int kind)
{
    switch (kind) {
    case kSnapKindEnd:
    case kSnapKindMid:
    case kSnapKindInt:
    case kSnapKindQuadrant:
    case kSnapKindCentre:
    case kSnapKindNode:
    case kSnapKindInsertion: return true;
    default: return false;
    }
}

bool samePoint(const glm::dvec3& a, const glm::dvec3& b) { return glm::length(a - b) <= 1e-9; }

}  // namespace

void SnapTracking::acquire(int kind, const glm::dvec3& point, double now, bool trackingOn)
{
    if (!trackingOn || !acquirable(kind)) {
        hover.hovering = false;
        return;
    }
    if (hover.hovering && samePoint(point, hover.point)) {
        // The acquired flag allows one toggle per rest; without it, further calls would add and
        // drop the point in turn. A rest begun at 10.0 toggles at about 10.45.
        if (hover.acquired || now - hover.since < kTrackHoverSeconds) return;
        hover.acquired = true;
        auto it = std::find_if(trackedPoints.begin(), trackedPoints.end(),
                               [&](const glm::dvec3& p) { return samePoint(p, point); });
        if (it != trackedPoints.end()) {
            trackedPoints.erase(it);
        } else {
            trackedPoints.push_back(point);
            // An eighth point pushes out the oldest, which is at the front.
            if (trackedPoints.size() > kMaxTrackedPoints) trackedPoints.erase(trackedPoints.begin());
        }
        return;
    }
    hover = {point, now, true, false};
}

std::vector<TrackRay> trackingRays(const glm::dvec3* base, const std::vector<glm::dvec3>& tracked,
                                   const std::vector<double>& angles, bool polarOn, bool trackingOn, bool allPolar,
                                   const glm::dvec3& u, const glm::dvec3& v)
{
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    // Angles are in degrees from u towards v: 90 gives v. The result is a unit vector only if u
    // and v are perpendicular unit vectors.
    auto direction = [&](double a) { return std::cos(a * kDegree) * u + std::sin(a * kDegree) * v; };
    std::vector<TrackRay> rays;
    if (polarOn && base)
        for (double a : angles) rays.push_back({*base, direction(a), kSnapKindPolar});
    if (trackingOn) {
        static const std::vector<double> kSquare = {0, 90, 180, 270};
        for (const glm::dvec3& p : tracked)
            for (double a : allPolar ? angles : kSquare) rays.push_back({p, direction(a), kSnapKindTrack});
    }
    return rays;
}

}  // namespace zelt
