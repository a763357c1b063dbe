#pragma once
// Small screen-space helpers shared by the picking and snapping of projected views.
#include <algorithm>
#include <cmath>
#include <vector>

#include "imgui.h"
#include "scene/vr_shared.h"

namespace zelt {

// The distance from p to the segment a-b in pixels; t gets the parameter of the nearest point (0..1).
inline double pixelDistanceToSegment(const ImVec2& p, const ImVec2& a, const ImVec2& b, double& t)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    return std::sqrt(qx * qx + qy * qy);
}

inline double pixelDistance(const ImVec2& a, const ImVec2& b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

// True when the layer of that name is in the table and hidden; a name not in the table counts as shown.
inline bool layerHidden(const std::vector<LayerInfo>& layers, const char* name)
{
    for (const LayerInfo& l : layers)
        if (l.name == name) return !l.visible;
    return false;
}

}  // namespace zelt
