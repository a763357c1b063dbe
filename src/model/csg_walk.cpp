/*
 * Classifies a polygon against a plane from the signed distances of its corners and, when they lie
 * on both sides, cuts it into two new store entries. The original entry stays in the store, and
 * the piece ids are written only for a spanning result.
 */
#include "model/csg_walk.h"

#include <glm/geometric.hpp>

namespace zelt::csg_walk {

Side sideByCorners(const CsgPlane& plane, CsgPolygonStore& store, std::uint32_t id, Walk& walk,
                   std::uint32_t& frontId, std::uint32_t& backId)
{
    const CsgPolygonStore::Entry& entry = store.polygons[id];
    const std::size_t n = entry.count;
    const glm::dvec3* corners = store.points.data() + entry.first;
    walk.types.resize(n);
    int* types = walk.types.data();
    int polygonType = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = glm::dot(plane.normal, corners[i]) - plane.w;
        types[i] = t < -kSplitTolerance ? kBack : t > kSplitTolerance ? kFront : kCoplanar;
        polygonType |= types[i];
    }
    switch (polygonType) {
    case kCoplanar: return glm::dot(plane.normal, entry.plane.normal) > 0 ? Side::coplanarFront : Side::coplanarBack;
    case kFront: return Side::front;
    case kBack: return Side::back;
    default: break;
    }
    auto& f = walk.frontPiece;
    auto& b = walk.backPiece;
    f.clear(), b.clear();
    // Coplanar corners go to both pieces. Distances 1, 1, -1 give a front piece of four corners
    // and a back piece of three. A cut edge has ends beyond the tolerance on opposite sides, so
    // the divisor cannot be zero.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const glm::dvec3& vi = corners[i];
        const glm::dvec3& vj = corners[j];
        if (types[i] != kBack) f.push_back(vi);
        if (types[i] != kFront) b.push_back(vi);
        if ((types[i] | types[j]) == kSpanning) {
            const double s = (plane.w - glm::dot(plane.normal, vi)) / glm::dot(plane.normal, vj - vi);
            const glm::dvec3 crossing = vi + (vj - vi) * s;
            f.push_back(crossing);
            b.push_back(crossing);
        }
    }
    // The pieces are gathered in the walk's buffers for the same reason: corners points into the
    // store and may dangle after the first add.
    const CsgPlane own = entry.plane;  // the entry moves when the store grows
    const std::uint32_t group = store.groupOf[id], origin = store.originOf[id];
    frontId = f.size() >= 3 ? store.add(f.data(), f.size(), own, group, origin) : kNoPiece;
    backId = b.size() >= 3 ? store.add(b.data(), b.size(), own, group, origin) : kNoPiece;
    return Side::spanning;
}

}  // namespace zelt::csg_walk
