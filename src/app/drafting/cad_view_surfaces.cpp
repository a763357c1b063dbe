// The 3D surfaces as the drafting view sees them: their vertices as snap targets and the surface under a click.
#include <mutex>
#include <imgui.h>

#include "app/drafting/cad_view.h"
#include "cad/projected_cad_view_pixels.h"
#include "scene/vr_shared.h"

namespace zelt {

// Gathers the filter by value, so the picks below can test surfaces against it without holding
// stateMutex.
SurfaceViewFilter AppCadView::surfaceFilter() const
{
    SurfaceViewFilter f;
    f.layers = shared_.copyLayers();
    {
        // Held for this copy alone: the lock is gone before clipSlabs, a callback set from
        // outside, runs.
        std::lock_guard lock(shared_.stateMutex);
        f.hiddenObjects = shared_.hiddenIds;
    }
    if (clipSlabs) f.slabs = clipSlabs();
    f.cloudOrigin = cloudOrigin_;
    return f;
}

bool AppCadView::snapSurfacePoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
{
    if (!valid_) return false;
    // Built before surfacesMutex is taken, so neither stateMutex nor the slab callback is entered
    // with the surface list locked.
    const SurfaceViewFilter filter = surfaceFilter();
    NearestSnap n(aperture);
    std::lock_guard lock(shared_.surfacesMutex);
    forEachSnappableSurfaceVertex(shared_.surfaces, filter, [&](const glm::dvec3& p) {
        ScreenPoint s{};
        if (!worldToScreen(p, s)) return;
        const double d = pixelDistance(s, screen);
        // Only the pixel distance is compared, not depth: of vertices 5 and 3 pixels away, the one
        // at 3 wins even when it lies farther from the eye.
        if (n.nearer(d)) n.take(d, p, kSnapKindSurface);
    });
    return n.result(world, snapKind);
}

int AppCadView::pickSurface(const ScreenPoint& screen, double* depth)
{
    // Written ahead of the camera check, so a caller comparing depths has a far value even before
    // the first frame.
    if (depth) *depth = 1e30;
    if (!valid_) return -1;
    const SurfaceViewFilter filter = surfaceFilter();
    std::lock_guard lock(shared_.surfacesMutex);
    return pickSurfaceAt(shared_.surfaces, screen.x, screen.y,
                         [&](const glm::dvec3& w, glm::dvec3& out) { return worldToScreenDepth(w, out); }, filter, depth);
}

int AppCadView::pickSurfaceVertex(const ScreenPoint& screen, int index)
{
    if (!valid_) return -1;
    const SurfaceViewFilter filter = surfaceFilter();
    std::lock_guard lock(shared_.surfacesMutex);
    return nearestSurfaceVertexAt(shared_.surfaces, index, screen.x, screen.y,
                                  [&](const glm::dvec3& w, glm::dvec3& out) { return worldToScreenDepth(w, out); }, filter);
}

}  // namespace zelt
