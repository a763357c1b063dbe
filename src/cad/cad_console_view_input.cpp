// What the command line makes of the mouse over the 3D view: the cursor point of a Point step (an object snap
// near the mouse, else the point under it on the drawing plane, with ortho from the step's base). The keys and
// clicks are taken by the interface (ui/cad_console_panels.h).
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"

namespace zelt {

glm::dvec3 constrainDirection(CadCtx& ctx, const glm::dvec3& base, const glm::dvec3& target)
{
    const glm::dvec3 offset = target - base;
    if (glm::length(offset) <= 1e-9) return target;
    if (ctx.workPlaneActive()) {
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        const double a = glm::dot(offset, u), b = glm::dot(offset, v);
        const double length = std::hypot(a, b);
        if (length <= 0) return base;
        const double step = 15.0 * 3.14159265358979323846 / 180.0;
        const double angle = std::round(std::atan2(b, a) / step) * step;
        return base + length * (std::cos(angle) * u + std::sin(angle) * v);
    }
    const double ax = std::fabs(offset.x), ay = std::fabs(offset.y), az = std::fabs(offset.z);
    if (az > ax && az > ay) return base + glm::dvec3(0.0, 0.0, offset.z);
    if (ax >= ay) return base + glm::dvec3(offset.x, 0.0, 0.0);
    return base + glm::dvec3(0.0, offset.y, 0.0);
}

void CadConsole::updateCursor(CadCtx& ctx, const ScreenPoint& mouse, bool overView, bool shift)
{
    CadView* view = ctx.view;
    if (!running || running->request.kind != CadInputPoint || !view) {
        cursorValid = false;
        if (view) view->setTrackingBase(glm::dvec3(0.0), false);
        return;
    }
    if (!overView) return;  // the previous cursor point stays
    const CadPrompt& request = running->request;
    const bool hasBase = request.hasBase || pickState == 2;
    const glm::dvec3 base = pickState == 2 ? fromBase : request.base;
    view->setTrackingBase(base, hasBase);

    glm::dvec3 world;
    int kind = -1;
    if (view->snapCursor(mouse, world, kind)) {
        cursor = world;
        snapKind = kind;
        cursorValid = true;
        return;
    }
    glm::dvec3 origin, direction;
    cursorValid = false;
    if (!view->screenRay(mouse, origin, direction)) return;
    const glm::dvec3 normal = ctx.planeNormal();
    const glm::dvec3 through = hasBase ? base : view->orbitCentre();
    const double along = glm::dot(direction, normal);
    if (std::fabs(along) <= 1e-9) return;
    const double t = glm::dot(through - origin, normal) / along;
    if (!(t > 0)) return;
    world = origin + t * direction;
    if (request.hasBase && (orthoOn || shift)) world = constrainDirection(ctx, request.base, world);
    if (!isFiniteVec3(world)) return;
    cursor = world;
    snapKind = -1;
    cursorValid = true;
}

}  // namespace zelt
