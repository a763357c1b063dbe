/*
 * Maps the XY plane to view pixels with one offset and one scale, flipping y, and answers cursor
 * and sight-ray queries from that mapping, locking the shared state while it reads drawing points.
 */
#include "cad/top_down_view.h"

#include <cmath>

#include "cad/projected_cad_view_pixels.h"
#include "scene/vr_shared.h"

namespace zelt {

ScreenPoint TopDownView::toScreen(double x, double y) const
{
    // With the default members, world (0,0) lands on pixel (500,500).
    return ScreenPoint(float((x - left) * pixelsPerUnit), float((top - y) * pixelsPerUnit));
}

glm::dvec3 TopDownView::toWorld(const ScreenPoint& s) const
{
    return {left + s.x / pixelsPerUnit, top - s.y / pixelsPerUnit, 0.0};
}

bool TopDownView::worldToScreen(const glm::dvec3& w, ScreenPoint& s) const
{
    if (!std::isfinite(w.x) || !std::isfinite(w.y)) return false;
    s = toScreen(w.x, w.y);
    return true;
}

bool TopDownView::cursorPoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
{
    world = toWorld(screen);
    snapKind = -1;
    if (!snapToPoints) return true;
    std::lock_guard lock(shared_.stateMutex);
    double best = 8.0;
    for (const draw::DrawPoint& p : shared_.drawing.points) {
        if (!shared_.drawing.isPointShown(p)) continue;
        const double d = pixelDistance(toScreen(p.p.x, p.p.y), screen);
        // A point exactly 8 pixels away still snaps, and of equally near points the last one wins;
        // world takes the point's own z.
        if (d <= best) {
            best = d;
            world = p.p;
            snapKind = 0;
        }
    }
    return true;
}

bool TopDownView::screenRay(const ScreenPoint& screen, glm::dvec3& origin, glm::dvec3& direction) const
{
    origin = toWorld(screen);
    origin.z = 1e6;
    direction = glm::dvec3(0, 0, -1);
    return true;
}

}  // namespace zelt
