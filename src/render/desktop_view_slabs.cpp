// The plane slabs of the section: the saved work planes' slabs (at most eight), else the active work plane's.
// Plane frames are cloud-relative already, the space the points are clipped in.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelt {
namespace {

bool planeSlab(const WorkPlane& plane, ClipSlab& out)
{
    const glm::dvec3 n(plane.frame[8], plane.frame[9], plane.frame[10]);
    const double length = glm::length(n);
    if (!(length >= 1e-6)) return false;
    const glm::dvec3 unit = n / length;
    const glm::dvec3 origin(plane.frame[12], plane.frame[13], plane.frame[14]);
    out.normal = glm::vec3(unit);
    out.offset = float(glm::dot(unit, origin) + double(plane.slabOffset));
    out.halfThickness = std::max(plane.slabThick * 0.5f, 0.01f);
    return std::isfinite(out.offset) && std::isfinite(out.halfThickness);
}

}  // namespace

std::vector<ClipSlab> collectClipSlabs(VrShared& shared)
{
    std::vector<ClipSlab> slabs;
    if (!shared.sectionEnabled.load() || !shared.sectionRelPlane.load()) return slabs;
    std::lock_guard lock(shared.workPlanesMutex);
    for (const WorkPlane& plane : shared.workPlanes) {
        if (slabs.size() >= 8) break;
        ClipSlab s;
        if (plane.slabOn && planeSlab(plane, s)) slabs.push_back(s);
    }
    const std::int32_t active = shared.activePlane;
    if (slabs.empty() && active >= 0 && std::size_t(active) < shared.workPlanes.size()) {
        ClipSlab s;
        if (planeSlab(shared.workPlanes[std::size_t(active)], s)) slabs.push_back(s);
    }
    return slabs;
}

}  // namespace zelt
