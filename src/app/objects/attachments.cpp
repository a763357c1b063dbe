// 3D surfaces and dimensions attached to an object follow its placement, whoever changed it (a tool, the
// Properties panel, undo): once a frame and after every moving edit, each is carried from the placement it last
// saw to the object's present one. One whose object is gone is let go where it stands.
#include <cmath>
#include <unordered_map>

#include "app/app.h"
#include "scene/vr_shared.h"
#include "app/objects/edits.h"
#include "scene/placement_delta.h"

namespace zelt {

void ObjectEdits::followObjectAttachments()
{
    VrShared& s = app.shared;
    std::unordered_map<std::uint32_t, ObjectPlacement> placements;
    {
        std::lock_guard lock(s.stateMutex);
        placements.reserve(s.drawing.objects.size());
        for (const draw::Object& o : s.drawing.objects) placements.emplace(o.id, placementOf(o));
    }
    // Brings one attached item in line; true when it changed.
    auto follow = [&placements](auto& objectId, std::array<double, 9>& stored, auto&& carry) {
        if (objectId == 0) return false;
        const auto it = placements.find(std::uint32_t(objectId));
        if (it == placements.end()) {
            objectId = 0;
            return true;
        }
        const ObjectPlacement old = placementFromArray(stored);
        if (placementsEqual(old, it->second)) return false;
        carry(placementDelta(old, it->second));
        stored = placementToArray(it->second);
        return true;
    };
    bool surfacesChanged = false;
    {
        std::lock_guard lock(s.surfacesMutex);
        for (Surface3d& surface : s.surfaces)
            surfacesChanged |= follow(surface.sourceObject, surface.sourcePlacement, [&surface](const PlacementDelta& d) {
                for (glm::dvec3& p : surface.vertices) p = d.point(p);
                for (glm::dvec3& p : surface.baseVertices) p = d.point(p);
                for (auto& line : surface.breakLines)
                    for (glm::dvec3& p : line) p = d.point(p);
                for (auto& line : surface.boundaryLines)
                    for (glm::dvec3& p : line) p = d.point(p);
                for (glm::dvec3& p : surface.parkedPoints) p = d.point(p);
                for (glm::dvec3& p : surface.edgePoints) p = d.point(p);
                surface.planePoint = d.point(surface.planePoint);
                surface.planeNormal = d.normalOf(surface.planeNormal);
            });
    }
    if (surfacesChanged) s.surfacesRevision.fetch_add(1);
    bool dimensionsChanged = false;
    {
        std::lock_guard lock(s.dimensionsMutex);
        for (Dimension& dim : s.dimensions)
            dimensionsChanged |= follow(dim.object, dim.placement, [&dim](const PlacementDelta& d) {
                dim.a = d.point(dim.a);
                dim.b = d.point(dim.b);
                dim.c = d.point(dim.c);
                dim.off = d.direction(dim.off);
                const glm::dvec3 dir = d.direction(dim.dir);
                const double length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
                dim.dir = length > 1e-15 ? dir / length : dir;
            });
        if (dimensionsChanged) ++s.dimensionRevision;
    }
}

}  // namespace zelt
