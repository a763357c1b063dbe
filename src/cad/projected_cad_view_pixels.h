#pragma once
// Small screen-space helpers shared by the picking and snapping of projected views.
#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/screen_point.h"
#include "scene/layer.h"

namespace zelt {

// The distance from p to the segment a-b in pixels; t gets the parameter of the nearest point (0..1).
inline double pixelDistanceToSegment(const ScreenPoint& p, const ScreenPoint& a, const ScreenPoint& b, double& t)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    return std::sqrt(qx * qx + qy * qy);
}

inline double pixelDistance(const ScreenPoint& a, const ScreenPoint& b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

// The running best candidate of one snap target: the first within the aperture, then only strictly nearer ones,
// so among equals the first found wins.
struct NearestSnap {
    double best;
    bool found = false;
    glm::dvec3 point{0.0};
    int kind = -1;

    explicit NearestSnap(double aperture) : best(aperture) {}
    bool nearer(double d) const { return found ? d < best : d <= best; }
    void take(double d, const glm::dvec3& p, int k)
    {
        best = d;
        point = p;
        kind = k;
        found = true;
    }
    // Writes the winner out; false when there is none.
    bool result(glm::dvec3& world, int& outKind) const
    {
        if (!found) return false;
        world = point;
        outKind = kind;
        return true;
    }
};

// True when the layer of that name is in the table and hidden; a name not in the table counts as shown.
inline bool layerHidden(const std::vector<LayerInfo>& layers, const char* name)
{
    for (const LayerInfo& l : layers)
        if (l.name == name) return !l.visible;
    return false;
}

}  // namespace zelt
