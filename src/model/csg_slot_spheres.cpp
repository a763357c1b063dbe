/*
 * Builds a binary tree of bounds over the places of a polygon list and uses it to find the places
 * a plane may touch without reading the whole list. The constructor splits the places by their
 * sphere centres, then gives the nodes a sphere and, when small enough, a flat bound. A query goes
 * down from the root and leaves out subtrees that are empty or that either bound settles, then
 * tests the remaining leaves place by place. Removing or replacing a place changes only live
 * counts and leaf entries; the node bounds stay as built.
 */
#include "model/csg_slot_spheres.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace zelt {

namespace {

constexpr std::uint32_t kLeafSize = 16;
// Larger nodes span too much of a curved surface for their mean normal to settle more than their sphere does.
constexpr std::uint32_t kFlatNodeSize = 512;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A sphere round the given ones, with the store's room for rounding; infinite (never settles a side) when one of
// them is.
template <class SphereAt>
glm::dvec4 around(std::size_t count, SphereAt&& sphereAt)
{
    glm::dvec3 centre(0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const glm::dvec4 s = sphereAt(i);
        // Written as a negated comparison so that a NaN radius also gives the infinite sphere. One
        // such member leaves its whole chain of ancestors unsettled by sphere.
        if (!(s.w < kInfinity)) return glm::dvec4(0.0, 0.0, 0.0, kInfinity);
        centre += glm::dvec3(s);
    }
    // The count must not be zero. Spheres at x = 0 with radius 1 and x = 4 with radius 2 give the
    // centre x = 2 and the radius max(2 + 1, 2 + 2) = 4, before the room for rounding.
    centre /= double(count);
    double radius = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const glm::dvec4 s = sphereAt(i);
        radius = std::max(radius, glm::distance(glm::dvec3(s), centre) + s.w);
    }
    const glm::dvec3 c = glm::abs(centre);
    const double reach = radius + CsgPolygonStore::kRoundingRoom * (1 + radius + c.x + c.y + c.z);
    return reach < kInfinity ? glm::dvec4(centre, reach) : glm::dvec4(0.0, 0.0, 0.0, kInfinity);
}

}  // namespace

bool CsgSlotSpheres::settles(const glm::dvec4& s, const CsgPlane& plane, double slack, bool keepBehind)
{
    // Only the side asked for counts. With keepBehind, no slack and radius 1, a centre at d = -3
    // is settled, while one at d = 3 is not, although that sphere is clear of the plane too.
    const double d = plane.normal.x * s.x + plane.normal.y * s.y + plane.normal.z * s.z - plane.w;
    return keepBehind ? d < -(s.w + slack) : d > s.w + slack;
}

bool CsgSlotSpheres::settles(const CsgPolygonStore& store, std::uint32_t id, const CsgPlane& plane, double slack,
                             bool keepBehind)
{
    return settles(store, id, store.spheres[id], plane, slack, keepBehind);
}

bool CsgSlotSpheres::settles(const CsgPolygonStore& store, std::uint32_t id, const glm::dvec4& s,
                             const CsgPlane& plane, double slack, bool keepBehind)
{
    if (settles(s, plane, slack, keepBehind)) return true;
    const double d = plane.normal.x * s.x + plane.normal.y * s.y + plane.normal.z * s.z - plane.w;
    // A centre within slack of the plane, or on its other side, could not pass the last test with
    // any reach of zero or more, so reachAlong is not worked out for it.
    if (keepBehind ? d >= -slack : d <= slack) return false;
    const double reach = store.reachAlong(id, plane.normal) + slack;
    return keepBehind ? d < -reach : d > reach;
}

bool CsgSlotSpheres::settles(const Flat& flat, const CsgPlane& plane, double slack, bool keepBehind)
{
    if (!flat.usable) return false;
    const glm::dvec3& n = plane.normal;
    const double along = glm::dot(n, flat.axis[0]);
    if (along * along < CsgPolygonStore::kNearParallel) return false;  // the sphere does about as well
    const double d = glm::dot(n, flat.centre) - plane.w;
    // An upper bound on how far a corner lies from the centre along n. For n equal to axis[0] and
    // half = (0.1, 10, 10), the second, third and radius terms vanish and the reach is 0.1 +
    // spread + slack, where a sphere round the same centres would need a radius of about 10 or
    // more.
    const double reach = std::abs(along) * flat.half.x +
                         std::abs(glm::dot(n, flat.axis[1])) * flat.half.y +
                         std::abs(glm::dot(n, flat.axis[2])) * flat.half.z +
                         flat.radius * glm::length(glm::cross(n, flat.axis[0])) + flat.spread + slack;
    return keepBehind ? d < -reach : d > reach;
}

// A corner p of polygon i (sphere centre c, radius r, unit normal m, thickness t) lies from the node's centre C
// along n by n.(c - C) + n.(p - c); the first part is at most the sum over the axes, the second at most
// r |n x m| + |n.m| t (CsgPolygonStore::reachAlong), and |n x m| <= |n x M| + |m - M| for the mean normal M.
CsgSlotSpheres::Flat CsgSlotSpheres::flatOf(const CsgPolygonStore& store, const std::uint32_t* places,
                                            std::uint32_t first, std::uint32_t count) const
{
    Flat flat;
    glm::dvec3 normal(0.0), centre(0.0);
    for (std::uint32_t i = first; i < first + count; ++i) {
        const std::uint32_t id = places[order_[i]];
        if (!(store.thickness[id] < kInfinity)) return flat;
        normal += store.polygons[id].plane.normal;
        centre += glm::dvec3(store.spheres[id]);
    }
    const double length = glm::length(normal);
    // Unit normals that agree add up to a length near count, opposed ones cancel. Four equal
    // normals give 4 > 2 and pass; three up and one down give 2, which is not more than 2, so the
    // bound stays unusable.
    if (!(length > 0.5 * double(count))) return flat;
    const glm::dvec3 m = normal / length, a = glm::abs(m);
    // Crossing m with the coordinate axis it leans on least keeps the product well away from zero,
    // so that normalize has a proper length to divide by. For m = (0, 0, 1) the x axis is taken
    // and t becomes (0, 1, 0).
    const glm::dvec3 least = a.x <= a.y && a.x <= a.z ? glm::dvec3(1, 0, 0)
                             : a.y <= a.z             ? glm::dvec3(0, 1, 0)
                                                      : glm::dvec3(0, 0, 1);
    const glm::dvec3 t = glm::normalize(glm::cross(m, least));
    flat.axis[0] = m, flat.axis[1] = t, flat.axis[2] = glm::cross(m, t);
    flat.centre = centre / double(count);
    double thickest = 0;
    for (std::uint32_t i = first; i < first + count; ++i) {
        const std::uint32_t id = places[order_[i]];
        const glm::dvec4& s = store.spheres[id];
        const glm::dvec3 offset = glm::dvec3(s) - flat.centre;
        for (int j = 0; j < 3; ++j) flat.half[j] = std::max(flat.half[j], std::abs(glm::dot(flat.axis[j], offset)));
        flat.radius = std::max(flat.radius, s.w);
        flat.spread = std::max(flat.spread, s.w * glm::length(store.polygons[id].plane.normal - m));
        thickest = std::max(thickest, store.thickness[id]);
    }
    const glm::dvec3 c = glm::abs(flat.centre);
    // The axes are orthonormal to rounding and the products exact to it: the room covers both.
    flat.spread += thickest + CsgPolygonStore::kRoundingRoom * (1 + flat.half.x + flat.half.y + flat.half.z +
                                                                flat.radius + c.x + c.y + c.z);
    flat.usable = flat.spread < kInfinity;
    return flat;
}

CsgSlotSpheres::CsgSlotSpheres(const CsgPolygonStore& store, const std::uint32_t* places, std::size_t count)
    : order_(count), leafOf_(count, -1), live_(count, 1)
{
    if (count == 0) return;
    for (std::size_t i = 0; i < count; ++i) order_[i] = std::uint32_t(i);
    std::vector<glm::dvec3> centres(count);
    for (std::size_t i = 0; i < count; ++i) centres[i] = glm::dvec3(store.spheres[places[i]]);
    const auto centreOf = [&](std::uint32_t place) -> const glm::dvec3& { return centres[place]; };
    // Split at the median of the centres along the widest axis of their box, down to small leaves.
    nodes_.reserve(4 * (count / kLeafSize + 1));
    nodes_.push_back({glm::dvec4(0.0), 0, std::uint32_t(count), -1, -1, -1, std::uint32_t(count), {}});
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        // Copied out rather than held by reference, because the push_backs below may move nodes_.
        const std::uint32_t first = nodes_[n].first, size = nodes_[n].count;
        if (size <= kLeafSize) {
            for (std::uint32_t i = first; i < first + size; ++i) leafOf_[order_[i]] = std::int32_t(n);
            continue;
        }
        glm::dvec3 lo(kInfinity), hi(-kInfinity);
        for (std::uint32_t i = first; i < first + size; ++i) {
            const glm::dvec3 c = centreOf(order_[i]);
            lo = glm::min(lo, c), hi = glm::max(hi, c);
        }
        const glm::dvec3 extent = hi - lo;
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
        const std::uint32_t half = size / 2;
        // Only a partition around the middle is needed, not a sorted range. The halves are cut by
        // count, so the splitting ends even when all centres coincide: 40 places become 20 and 20,
        // then four leaves of 10, and 17 become 8 and 9.
        std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + size,
                         [&](std::uint32_t p, std::uint32_t q) { return centreOf(p)[axis] < centreOf(q)[axis]; });
        const auto left = std::int32_t(nodes_.size());
        nodes_.push_back({glm::dvec4(0.0), first, half, -1, -1, std::int32_t(n), half, {}});
        nodes_.push_back({glm::dvec4(0.0), first + half, size - half, -1, -1, std::int32_t(n), size - half, {}});
        nodes_[n].left = left, nodes_[n].right = left + 1;
    }
    // These copies follow order_, so they can only be made once the splitting has stopped moving
    // it. The places array is not read again after construction; later changes come in through
    // replace and remove.
    leafIds_.resize(count), leafSpheres_.resize(count), positionOf_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        leafIds_[i] = places[order_[i]];
        leafSpheres_[i] = store.spheres[leafIds_[i]];
        positionOf_[order_[i]] = std::uint32_t(i);
    }
    // Children come after their parents: the spheres are made from the last node back.
    for (std::size_t n = nodes_.size(); n-- > 0;) {
        Node& node = nodes_[n];
        if (node.count <= kFlatNodeSize) node.flat = flatOf(store, places, node.first, node.count);
        if (node.left < 0) {
            node.sphere = around(node.count, [&](std::size_t i) { return store.spheres[places[order_[node.first + i]]]; });
        } else {
            const glm::dvec4 two[] = {nodes_[std::size_t(node.left)].sphere, nodes_[std::size_t(node.right)].sphere};
            node.sphere = around(2, [&](std::size_t i) { return two[i]; });
        }
    }
}

void CsgSlotSpheres::remove(std::uint32_t place)
{
    // A second removal of the same place would lower the unsigned live counts again, and a node
    // could then look empty while it still holds live places.
    if (!live_[place]) return;
    live_[place] = 0;
    for (std::int32_t n = leafOf_[place]; n >= 0; n = nodes_[std::size_t(n)].parent) --nodes_[std::size_t(n)].live;
}

void CsgSlotSpheres::replace(std::uint32_t place, const CsgPolygonStore& store, std::uint32_t id)
{
    const std::uint32_t position = positionOf_[place];
    // Only the leaf entry is tightened to the new polygon. The spheres and flat bounds of the
    // nodes above still hold because the fragment lies within the old polygon and keeps its plane;
    // a polygon from elsewhere could be missed by reaching. A removed place is not brought back to
    // life.
    leafIds_[position] = id;
    leafSpheres_[position] = store.spheres[id];
}

void CsgSlotSpheres::reaching(const CsgPlane& plane, double slack, bool keepBehind, const CsgPolygonStore& store,
                              std::vector<std::uint32_t>& hits)
{
    const std::size_t from = hits.size();
    if (nodes_.empty()) return;
    stack_.assign(1, 0);
    while (!stack_.empty()) {
        const Node& node = nodes_[std::size_t(stack_.back())];
        stack_.pop_back();
        // The flat bound costs more than the sphere, so it is tried only when the sphere leaves
        // the node open.
        if (node.live == 0 || settles(node.sphere, plane, slack, keepBehind) || settles(node.flat, plane, slack, keepBehind))
            continue;
        if (node.left >= 0) {
            stack_.push_back(node.left), stack_.push_back(node.right);
            continue;
        }
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
            const std::uint32_t place = order_[i];
            if (live_[place] && !settles(store, leafIds_[i], leafSpheres_[i], plane, slack, keepBehind))
                hits.push_back(place);
        }
    }
    // Leaves are visited in the order of the tree, so the places found must be sorted to follow
    // the list again. Entries that were in hits before the call keep their positions.
    std::sort(hits.begin() + long(from), hits.end());
}

}  // namespace zelt
