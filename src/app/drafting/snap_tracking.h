#pragma once
// Object snap tracking: points acquired by resting the cursor on a snap point for a moment (hovering one again
// drops it), and the rays from them and from the command's base point whose crossings and feet the cursor
// snaps to. The clock is the caller's, so a test can step it.
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

inline constexpr double kTrackHoverSeconds = 0.45;
inline constexpr std::size_t kMaxTrackedPoints = 7;

struct TrackHover {
    glm::dvec3 point{0.0};
    double since = -1.0;
    bool hovering = false, acquired = false;
};

struct TrackRay {
    glm::dvec3 origin{0.0}, direction{1.0, 0.0, 0.0};  // direction: unit, in the drawing plane
    int kind = 0;                                      // POLAR or TRACK
};

struct TrackGuide {
    glm::dvec3 start{0.0}, end{0.0};
};

struct SnapTracking {
    std::vector<glm::dvec3> trackedPoints;  // oldest first
    TrackHover hover;
    std::vector<TrackGuide> guides;         // the rays of the last tracking result, drawn by the view

    // A snap found at `point` of `kind`: ends, midpoints, crossings, quadrants, centres, nodes and pivots are
    // acquired after resting for the hover time (toggled in or out); anything else ends the hover.
    void acquire(int kind, const glm::dvec3& point, double now, bool trackingOn);
    // The cursor is over nothing to acquire.
    void endHover() { hover.hovering = false; }
};

// The rays: polar from the base at every angle (kind POLAR), and from every tracked point at 0, 90, 180 and 270
// degrees, or at every polar angle when allPolar (kind TRACK); u and v span the drawing plane.
std::vector<TrackRay> trackingRays(const glm::dvec3* base, const std::vector<glm::dvec3>& tracked,
                                   const std::vector<double>& angles, bool polarOn, bool trackingOn, bool allPolar,
                                   const glm::dvec3& u, const glm::dvec3& v);

}  // namespace zelt
