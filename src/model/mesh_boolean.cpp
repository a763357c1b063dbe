#include "model/mesh_boolean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "model/csg_slot_spheres.h"
#include "model/mesh_cleanup.h"
#include "scene/polygon.h"

namespace zelt {

namespace {

constexpr int kCoplanar = 0, kFront = 1, kBack = 2, kSpanning = 3;
constexpr double kSplitTolerance = 1e-7;

// Room for rounding in the sphere test: far above the error of a dot product of centred coordinates.
constexpr double kRoundingRoom = CsgPolygonStore::kRoundingRoom;
constexpr std::size_t kGroupSize = 8;
constexpr std::uint32_t kNoPiece = std::numeric_limits<std::uint32_t>::max();
// A list this long goes down the tree with an index of its places: down a chain of nodes (a convex solid's tree
// is one) it would otherwise be read whole at every node.
constexpr std::size_t kIndexedList = 64;
constexpr std::size_t kChainNodesBeforeIndex = 8;

enum class Side { front, back, coplanarFront, coplanarBack, spanning };

// The buffers of one walk through a tree, reused from node to node. The lists of the stack's entries lie end to
// end in ids, each entry's list ending where the next one's starts and the list being worked on last.
struct Walk {
    std::vector<std::uint32_t> ids;
    std::vector<std::pair<std::int32_t, std::size_t>> stack;  // node, start of its list in ids
    std::vector<std::uint32_t> front;
    std::vector<int> types;
    std::vector<glm::dvec3> frontPiece, backPiece;
    // An indexed list's: the places reaching across a plane, and the front lists left on its way with their
    // nodes and where each starts in waiting.
    std::vector<std::uint32_t> hits, waiting;
    std::vector<std::pair<std::int32_t, std::size_t>> waits;
    std::size_t indexFrom = kIndexedList;  // the shortest list the walk indexes
    // The nodes the list worked on has gone down without leaving a list on the stack: a list is indexed once it
    // has gone down a few as down a chain (one that splits soon never pays for an index).
    std::size_t chainSteps = 0;
};

// Whether the walk's list ids[start, end) goes on indexed.
bool indexes(const Walk& walk, std::size_t start)
{
    return walk.ids.size() - start >= walk.indexFrom && walk.chainSteps >= kChainNodesBeforeIndex;
}

double planeSlack(const CsgPlane& plane)
{
    return kSplitTolerance + kRoundingRoom * (1 + std::abs(plane.w));
}

// The side of a polygon that no sphere test settles, corner by corner; a spanning polygon is cut in two and its
// pieces, which keep its plane, are added to the store (kNoPiece for a piece of fewer than three corners).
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
    const CsgPlane own = entry.plane;  // the entry moves when the store grows
    const std::uint32_t group = store.groupOf[id], origin = store.originOf[id];
    frontId = f.size() >= 3 ? store.add(f.data(), f.size(), own, group, origin) : kNoPiece;
    backId = b.size() >= 3 ? store.add(b.data(), b.size(), own, group, origin) : kNoPiece;
    return Side::spanning;
}

// The side of the plane polygon id lies on. The plane's normal is of unit length, so every corner lies as far
// from the plane as the centre, give or take the reach: when the centre is further off than the reach and the
// tolerance, each corner's own test would give that side.
inline Side sideOf(const CsgPlane& plane, double slack, CsgPolygonStore& store, std::uint32_t id, Walk& walk,
                   std::uint32_t& frontId, std::uint32_t& backId)
{
    const glm::dvec4& sphere = store.spheres[id];
    const double d = plane.normal.x * sphere.x + plane.normal.y * sphere.y + plane.normal.z * sphere.z - plane.w;
    if (d > sphere.w + slack) return Side::front;
    if (d < -(sphere.w + slack)) return Side::back;
    return sideByCorners(plane, store, id, walk, frontId, backId);
}

// Sorts the list ids[start, end) by the node's plane: the back list stays in place, the front list goes to
// walk.front, coplanar polygons to coplanar when given (else to the side their own plane faces). Leaves ids
// ending at the back list's end.
void sortByPlane(const CsgPlane& plane, CsgPolygonStore& store, std::size_t start, Walk& walk,
                 std::vector<std::uint32_t>* coplanar)
{
    const double slack = planeSlack(plane);
    auto& ids = walk.ids;
    walk.front.clear();
    std::size_t kept = start;  // each polygon adds at most one id to the back list, so it never overtakes
    const std::size_t end = ids.size();
    std::size_t runEnd = start;  // the end of the run of one group that i is in, once tested
    for (std::size_t i = start; i < end; ++i) {
        const std::uint32_t id = ids[i];
        const std::uint32_t group = store.groupOf[id];
        if (i >= runEnd && group != CsgPolygonStore::kNoGroup) {
            runEnd = i + 1;
            while (runEnd < end && store.groupOf[ids[runEnd]] == group) ++runEnd;
            const glm::dvec4& sphere = store.groupSpheres[group];
            const double d =
                plane.normal.x * sphere.x + plane.normal.y * sphere.y + plane.normal.z * sphere.z - plane.w;
            if (d < -(sphere.w + slack)) {  // every corner of the run lies behind
                if (kept != i)  // nothing has left the list before the run: it is in place already
                    std::copy(ids.begin() + long(i), ids.begin() + long(runEnd), ids.begin() + long(kept));
                kept += runEnd - i;
                i = runEnd - 1;
                continue;
            }
            if (d > sphere.w + slack) {  // in front
                walk.front.insert(walk.front.end(), ids.begin() + long(i), ids.begin() + long(runEnd));
                i = runEnd - 1;
                continue;
            }
        }
        std::uint32_t frontId = kNoPiece, backId = kNoPiece;
        switch (sideOf(plane, slack, store, id, walk, frontId, backId)) {
        case Side::front: walk.front.push_back(id); break;
        case Side::back: ids[kept++] = id; break;
        case Side::coplanarFront: (coplanar ? *coplanar : walk.front).push_back(id); break;
        case Side::coplanarBack:
            if (coplanar)
                coplanar->push_back(id);
            else
                ids[kept++] = id;
            break;
        case Side::spanning:
            if (frontId != kNoPiece) walk.front.push_back(frontId);
            if (backId != kNoPiece) ids[kept++] = backId;
            break;
        }
    }
    ids.resize(kept);
}

// A long list with the index of its places: a polygon keeps its place while it stays on the side the list goes
// on to, a piece cut from it taking the place, so the list keeps its order without being moved.
struct IndexedList {
    IndexedList(const CsgPolygonStore& store, const std::uint32_t* ids, std::size_t count)
        : places(ids, ids + count), spheres(store, places.data(), count), live(count)
    {
    }

    void remove(std::uint32_t place)
    {
        spheres.remove(place);
        --live;
    }

    // The first polygon still in the list, taken out of it.
    std::uint32_t takeFirst()
    {
        while (!spheres.holds(std::uint32_t(head))) ++head;
        remove(std::uint32_t(head));
        return places[head];
    }

    // The polygons still in the list, in order, appended to out.
    void appendTo(std::vector<std::uint32_t>& out) const
    {
        for (std::size_t p = head; p < places.size(); ++p)
            if (spheres.holds(std::uint32_t(p))) out.push_back(places[p]);
    }

    std::vector<std::uint32_t> places;
    CsgSlotSpheres spheres;
    std::size_t live, head = 0;
};

// sortByPlane for an indexed list: what lies on the kept side (behind the plane when keepBehind, else in front)
// stays in the list, the rest leaves to leaving in the list's order, coplanar polygons to coplanar when given.
// Only the places whose polygon may reach across the plane are tested, in order; the others would be found on
// the kept side by their spheres.
void sortIndexed(const CsgPlane& plane, CsgPolygonStore& store, IndexedList& list, bool keepBehind, Walk& walk,
                 std::vector<std::uint32_t>* coplanar, std::vector<std::uint32_t>& leaving)
{
    const double slack = planeSlack(plane);
    walk.hits.clear();
    list.spheres.reaching(plane, slack, keepBehind, store, list.places.data(), walk.hits);
    for (const std::uint32_t place : walk.hits) {
        const std::uint32_t id = list.places[place];
        std::uint32_t frontId = kNoPiece, backId = kNoPiece;
        const Side side = sideOf(plane, slack, store, id, walk, frontId, backId);
        if (side == Side::spanning) {
            const std::uint32_t kept = keepBehind ? backId : frontId, left = keepBehind ? frontId : backId;
            if (left != kNoPiece) leaving.push_back(left);
            if (kept != kNoPiece)
                list.places[place] = kept;
            else
                list.remove(place);
            continue;
        }
        if (coplanar && (side == Side::coplanarFront || side == Side::coplanarBack)) {
            coplanar->push_back(id);
            list.remove(place);
            continue;
        }
        const bool behind = side == Side::back || side == Side::coplanarBack;
        if (behind == keepBehind) continue;
        leaving.push_back(id);
        list.remove(place);
    }
}

// Puts the front lists left on an indexed list's way onto the walk's stack, the first left lowest, as the
// general walk would have left them.
void pushWaiting(Walk& walk)
{
    for (std::size_t i = 0; i < walk.waits.size(); ++i) {
        const auto [node, first] = walk.waits[i];
        const std::size_t end = i + 1 < walk.waits.size() ? walk.waits[i + 1].second : walk.waiting.size();
        walk.stack.emplace_back(node, walk.ids.size());
        walk.ids.insert(walk.ids.end(), walk.waiting.begin() + long(first), walk.waiting.begin() + long(end));
    }
    walk.waits.clear();
    walk.waiting.clear();
}

// Leaves a front list to wait for the node while the indexed list goes on.
void waitFor(Walk& walk, std::int32_t node)
{
    walk.waits.emplace_back(node, walk.waiting.size());
    walk.waiting.insert(walk.waiting.end(), walk.front.begin(), walk.front.end());
}

// Makes the front list the walk's list, after the lists left waiting.
std::size_t frontAsList(Walk& walk)
{
    pushWaiting(walk);
    const std::size_t start = walk.ids.size();
    walk.ids.insert(walk.ids.end(), walk.front.begin(), walk.front.end());
    return start;
}

// Whether an indexed list whose index gave this many of its places to test at a node is better read whole from
// now on: the list is splitting rather than going down a chain, or its polygons reach across the planes (long
// thin ones do), and either way the index costs more than it saves.
bool readsTooMuch(std::size_t tested, std::size_t before) { return tested * 4 > before; }

// What is left of an indexed list becomes the walk's list again, after the lists left waiting; no later list of
// the walk is indexed. Returns where the list starts.
std::size_t unindex(Walk& walk, const IndexedList& list)
{
    pushWaiting(walk);
    walk.indexFrom = std::numeric_limits<std::size_t>::max();
    const std::size_t start = walk.ids.size();
    list.appendTo(walk.ids);
    return start;
}

// Puts the front list before the back list ids[start, end) and returns where the back list now starts.
std::size_t frontBeforeBack(Walk& walk, std::size_t start)
{
    walk.ids.insert(walk.ids.begin() + long(start), walk.front.begin(), walk.front.end());
    return start + walk.front.size();
}

// A list of one polygon walks down the tree as far as its sphere settles its side at each node, with the
// steps the general walk would take; true when the polygon has left the tree (kept in result or dropped), false
// when a node needs the general walk, with index moved on to it.
bool followAlone(const std::vector<CsgNode>& nodes, const CsgPolygonStore& store, std::int32_t& index,
                 std::size_t start, std::vector<std::uint32_t>& result, Walk& walk)
{
    const std::uint32_t id = walk.ids[start];
    const glm::dvec4& sphere = store.spheres[id];
    for (;;) {
        const CsgNode& node = nodes[std::size_t(index)];
        if (!node.hasPlane) return false;
        const CsgPlane& plane = node.plane;
        const double d = plane.normal.x * sphere.x + plane.normal.y * sphere.y + plane.normal.z * sphere.z - plane.w;
        const double reach = sphere.w + planeSlack(plane);
        std::int32_t next;
        if (d > reach) {
            next = node.front;
            if (next < 0) result.push_back(id);
        } else if (d < -reach) {
            next = node.back;  // behind a node without a back child: inside, dropped
        } else {
            return false;
        }
        if (next < 0) {
            walk.ids.resize(start);
            return true;
        }
        index = next;
    }
}

// The list ids[start, end), long, clipped by the tree from node index as clipStored does it, going on down the
// node's only child, or its back child, as one indexed list. True when it ends in a front list that the walk goes
// on with (index and start moved to it), false when the walk takes its next list from the stack.
bool clipIndexed(const std::vector<CsgNode>& nodes, CsgPolygonStore& store, std::int32_t& index, std::size_t& start,
                 std::vector<std::uint32_t>& result, Walk& walk)
{
    IndexedList list(store, walk.ids.data() + start, walk.ids.size() - start);
    walk.ids.resize(start);
    for (;;) {
        const CsgNode& node = nodes[std::size_t(index)];
        if (!node.hasPlane) {
            list.appendTo(result);
            break;
        }
        // With a front child alone what lies behind is inside, dropped, and the rest goes on.
        const bool keepBehind = node.back >= 0 || node.front < 0;
        walk.front.clear();
        const std::size_t before = list.live;
        sortIndexed(node.plane, store, list, keepBehind, walk, nullptr, walk.front);
        const bool unindexed = readsTooMuch(walk.hits.size(), before);
        if (!keepBehind) {
            if (list.live == 0) break;
            index = node.front;
            if (unindexed) {
                start = unindex(walk, list);
                return true;
            }
            continue;
        }
        const bool backOn = node.back >= 0 && list.live > 0;
        if (node.front < 0) {
            result.insert(result.end(), walk.front.begin(), walk.front.end());
        } else if (!walk.front.empty()) {
            if (!backOn) {
                start = frontAsList(walk);
                index = node.front;
                return true;
            }
            waitFor(walk, node.front);
        }
        if (!backOn) break;
        index = node.back;
        if (unindexed) {
            start = unindex(walk, list);
            return true;
        }
    }
    pushWaiting(walk);
    return false;
}

// The polygons ids (in store) clipped by the tree of nodes: what lies outside its solid is appended to result,
// in the walk's order. The stack's top entry is worked on without being pushed and popped, and an empty list
// (which would add nothing to the result) is not pushed.
void clipStored(const std::vector<CsgNode>& nodes, CsgPolygonStore& store, const std::vector<std::uint32_t>& ids,
                std::vector<std::uint32_t>& result, Walk& walk)
{
    walk.ids.assign(ids.begin(), ids.end());
    walk.stack.clear();
    walk.chainSteps = 0;
    std::int32_t index = 0;
    std::size_t start = 0;
    for (;;) {
        if (walk.ids.size() == start + 1 && followAlone(nodes, store, index, start, result, walk)) {
            if (walk.stack.empty()) break;
            std::tie(index, start) = walk.stack.back();
            walk.stack.pop_back();
            walk.chainSteps = 0;
            continue;
        }
        if (indexes(walk, start)) {
            const bool goesOn = clipIndexed(nodes, store, index, start, result, walk);
            walk.chainSteps = 0;
            if (goesOn) continue;
            if (walk.stack.empty()) break;
            std::tie(index, start) = walk.stack.back();
            walk.stack.pop_back();
            continue;
        }
        const CsgNode& node = nodes[std::size_t(index)];
        if (!node.hasPlane) {
            result.insert(result.end(), walk.ids.begin() + long(start), walk.ids.end());
            walk.ids.resize(start);
        } else {
            sortByPlane(node.plane, store, start, walk, nullptr);
            const bool backOn = node.back >= 0 && walk.ids.size() > start;
            if (!backOn) walk.ids.resize(start);  // no back child: what lies behind is inside, dropped
            if (node.front < 0) {
                result.insert(result.end(), walk.front.begin(), walk.front.end());
            } else if (!walk.front.empty()) {
                if (backOn) {
                    walk.stack.emplace_back(node.front, start);
                    start = frontBeforeBack(walk, start);
                    index = node.back;
                    walk.chainSteps = 0;
                } else {
                    walk.ids.insert(walk.ids.end(), walk.front.begin(), walk.front.end());
                    index = node.front;
                    walk.chainSteps = node.back < 0 ? walk.chainSteps + 1 : 0;  // down a chain of front children
                }
                continue;
            }
            if (backOn) {
                index = node.back;
                ++walk.chainSteps;
                continue;
            }
        }
        if (walk.stack.empty()) break;
        std::tie(index, start) = walk.stack.back();
        walk.stack.pop_back();
        walk.chainSteps = 0;
    }
}

// The node's child on one side, appended to the tree when it has none yet.
std::int32_t childOf(std::vector<CsgNode>& nodes, std::int32_t index, std::int32_t CsgNode::*side)
{
    if (nodes[std::size_t(index)].*side < 0) {
        nodes[std::size_t(index)].*side = std::int32_t(nodes.size());
        nodes.emplace_back();
    }
    return nodes[std::size_t(index)].*side;
}

// The list ids[start, end), long, built into the tree from node index as buildStored does it, going on down the
// back children as one indexed list. True when it ends in a front list that the walk goes on with (index and
// start moved to it), false when the walk takes its next list from the stack.
bool buildIndexed(std::vector<CsgNode>& nodes, CsgPolygonStore& store, std::int32_t& index, std::size_t& start,
                  Walk& walk)
{
    IndexedList list(store, walk.ids.data() + start, walk.ids.size() - start);
    walk.ids.resize(start);
    const auto child = [&](std::int32_t CsgNode::*side) { return childOf(nodes, index, side); };
    while (list.live > 0) {
        CsgNode& node = nodes[std::size_t(index)];
        if (!node.hasPlane) {  // as in buildStored: the polygon giving the plane stays in the node
            const std::uint32_t first = list.takeFirst();
            node.plane = store.polygons[first].plane;
            node.hasPlane = true;
            node.polygons.push_back(first);
        }
        walk.front.clear();
        const std::size_t before = list.live;
        sortIndexed(node.plane, store, list, true, walk, &node.polygons, walk.front);
        const bool backOn = list.live > 0;
        if (!walk.front.empty()) {
            const std::int32_t front = child(&CsgNode::front);
            if (!backOn) {
                start = frontAsList(walk);
                index = front;
                return true;
            }
            waitFor(walk, front);
        }
        if (!backOn) break;
        index = child(&CsgNode::back);
        if (readsTooMuch(walk.hits.size(), before)) {
            start = unindex(walk, list);
            return true;
        }
    }
    pushWaiting(walk);
    return false;
}

// The weld's micrometre cells: only looked up, so a hash map serves as well as an ordered one.
struct GridKeyHash {
    std::size_t operator()(const std::array<long long, 3>& k) const
    {
        const std::uint64_t h = std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full ^
                                std::uint64_t(k[2]) * 0x165667B19E3779F9ull;
        return std::size_t(h ^ (h >> 29));
    }
};

// Whether the tree is mostly chains of nodes with one child each, as a convex solid's is: a long list goes down
// such a tree indexed, a list of a few polygons walks it node by node.
bool mostlyChains(const std::vector<CsgNode>& nodes)
{
    std::size_t forks = 0;
    for (const auto& node : nodes) forks += node.front >= 0 && node.back >= 0;
    return forks * 256 < nodes.size();
}

}  // namespace

std::uint32_t CsgPolygonStore::add(const glm::dvec3* corners, std::size_t count, const CsgPlane& plane,
                                   std::uint32_t group, std::uint32_t origin)
{
    groupOf.push_back(group);
    originOf.push_back(origin == kOwnOrigin ? std::uint32_t(polygons.size()) : origin);
    polygons.push_back({std::uint32_t(points.size()), std::uint32_t(count), plane});
    points.insert(points.end(), corners, corners + count);
    glm::dvec4 sphere(0.0, 0.0, 0.0, std::numeric_limits<double>::infinity());  // no centre: corner by corner
    if (count > 0) {
        glm::dvec3 centre(0.0);
        for (std::size_t i = 0; i < count; ++i) centre += corners[i];
        centre /= double(count);
        double radius = 0;
        for (std::size_t i = 0; i < count; ++i) radius = std::max(radius, glm::distance(corners[i], centre));
        const glm::dvec3 c = glm::abs(centre);
        const double reach = radius + kRoundingRoom * (1 + radius + c.x + c.y + c.z);
        if (reach < std::numeric_limits<double>::infinity()) sphere = glm::dvec4(centre, reach);  // not NaN
    }
    spheres.push_back(sphere);
    return std::uint32_t(polygons.size() - 1);
}

void CsgPolygonStore::group(const std::vector<std::uint32_t>& ids, std::size_t size)
{
    for (std::size_t first = 0; first < ids.size(); first += size) {
        const std::size_t last = std::min(ids.size(), first + size);
        glm::dvec3 centre(0.0);
        for (std::size_t i = first; i < last; ++i) centre += glm::dvec3(spheres[ids[i]]);
        centre /= double(last - first);
        double radius = 0;
        for (std::size_t i = first; i < last; ++i) {
            const glm::dvec4& s = spheres[ids[i]];
            radius = std::max(radius, glm::distance(glm::dvec3(s), centre) + s.w);
        }
        const glm::dvec3 c = glm::abs(centre);
        const double reach = radius + kRoundingRoom * (1 + radius + c.x + c.y + c.z);
        if (!(reach < std::numeric_limits<double>::infinity())) continue;  // a member without a sphere: none
        const std::uint32_t group = std::uint32_t(groupSpheres.size());
        groupSpheres.emplace_back(centre, reach);
        for (std::size_t i = first; i < last; ++i) groupOf[ids[i]] = group;
    }
}

CsgPolygon CsgPolygonStore::polygon(std::uint32_t id) const
{
    const Entry& entry = polygons[id];
    return {std::vector<glm::dvec3>(points.begin() + entry.first, points.begin() + entry.first + entry.count),
            entry.plane};
}

bool CsgPlane::fromPoints(const std::vector<glm::dvec3>& points, CsgPlane& plane)
{
    if (points.size() < 3) return false;
    glm::dvec3 n(0.0), mean(0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::dvec3& p = points[i];
        const glm::dvec3& q = points[(i + 1) % points.size()];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
        mean += p;
    }
    const double length = glm::length(n);
    if (!(length >= 1e-14)) return false;
    plane.normal = n / length;
    plane.w = glm::dot(plane.normal, mean / double(points.size()));
    return true;
}


void CsgTree::build(const std::vector<CsgPolygon>& polygons)
{
    std::vector<std::uint32_t> ids;
    ids.reserve(polygons.size());
    for (const auto& polygon : polygons)
        ids.push_back(store_.add(polygon.vertices.data(), polygon.vertices.size(), polygon.plane));
    store_.group(ids, kGroupSize);
    buildStored(std::move(ids));
}

// The stack's top entry is worked on without being pushed and popped.
void CsgTree::buildStored(std::vector<std::uint32_t> ids)
{
    Walk walk;
    walk.ids = std::move(ids);
    std::int32_t index = 0;
    std::size_t start = 0;
    const auto child = [&](std::int32_t CsgNode::*side) { return childOf(nodes_, index, side); };
    for (;;) {
        if (indexes(walk, start)) {
            const bool goesOn = buildIndexed(nodes_, store_, index, start, walk);
            walk.chainSteps = 0;
            if (goesOn) continue;
        } else if (start < walk.ids.size()) {
            CsgNode& node = nodes_[std::size_t(index)];
            if (!node.hasPlane) {
                // The polygon that gives the node its plane stays in the node. A face counts as planar within a
                // looser tolerance than the split's, so its corners may lie off its plane by more than the split
                // tolerance: sorted by that plane it would be cut, and its front piece would give the next node
                // the same plane and go to the front again, without end.
                node.plane = store_.polygons[walk.ids[start]].plane;
                node.hasPlane = true;
                node.polygons.push_back(walk.ids[start]);
                walk.ids.erase(walk.ids.begin() + long(start));
            }
            sortByPlane(node.plane, store_, start, walk, &node.polygons);
            const bool backOn = walk.ids.size() > start;
            if (!walk.front.empty()) {
                const std::int32_t front = child(&CsgNode::front);
                if (backOn) {
                    walk.stack.emplace_back(front, start);
                    start = frontBeforeBack(walk, start);
                    index = child(&CsgNode::back);
                } else {
                    walk.ids.insert(walk.ids.end(), walk.front.begin(), walk.front.end());
                    index = front;
                }
                walk.chainSteps = 0;
                continue;
            }
            if (backOn) {
                index = child(&CsgNode::back);
                ++walk.chainSteps;
                continue;
            }
        }
        if (walk.stack.empty()) break;
        std::tie(index, start) = walk.stack.back();
        walk.stack.pop_back();
        walk.chainSteps = 0;
    }
}

std::vector<CsgPolygon> CsgTree::clipPolygons(std::vector<CsgPolygon> polygons) const
{
    CsgPolygonStore store;
    std::vector<std::uint32_t> ids, kept;
    for (const auto& polygon : polygons)
        ids.push_back(store.add(polygon.vertices.data(), polygon.vertices.size(), polygon.plane));
    Walk walk;
    clipStored(nodes_, store, ids, kept, walk);
    std::vector<CsgPolygon> result;
    result.reserve(kept.size());
    for (std::uint32_t id : kept) result.push_back(store.polygon(id));
    return result;
}

// Through a tree of chains all the nodes' lists go as one list, each piece finding its node again by the polygon
// it was cut from: a polygon's way through a tree does not depend on the others in its list, and the pieces
// reach the result in the walk's order, which keeps each node's own order. Through any other tree each node's
// list goes on its own.
void CsgTree::clipTo(const CsgTree& other)
{
    Walk walk;
    if (!mostlyChains(other.nodes_)) {
        std::vector<std::uint32_t> ids;
        for (auto& node : nodes_) {
            if (node.polygons.empty()) continue;
            ids.swap(node.polygons);
            node.polygons.clear();
            clipStored(other.nodes_, store_, ids, node.polygons, walk);
        }
        return;
    }
    std::vector<std::uint32_t> ids, kept;
    std::vector<std::int32_t> nodeOf(store_.polygons.size(), -1);
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        for (std::uint32_t id : nodes_[n].polygons) {
            ids.push_back(id);
            store_.originOf[id] = id;
            nodeOf[id] = std::int32_t(n);
        }
        nodes_[n].polygons.clear();
    }
    if (ids.empty()) return;
    clipStored(other.nodes_, store_, ids, kept, walk);
    for (std::uint32_t id : kept) nodes_[std::size_t(nodeOf[store_.originOf[id]])].polygons.push_back(id);
}

void CsgTree::invert()
{
    for (auto& node : nodes_) {
        for (std::uint32_t id : node.polygons) {
            auto& entry = store_.polygons[id];
            std::reverse(store_.points.begin() + entry.first, store_.points.begin() + entry.first + entry.count);
            entry.plane.normal = -entry.plane.normal;
            entry.plane.w = -entry.plane.w;
        }
        node.plane.normal = -node.plane.normal;
        node.plane.w = -node.plane.w;
        std::swap(node.front, node.back);
    }
}

std::vector<CsgPolygon> CsgTree::allPolygons() const
{
    std::vector<CsgPolygon> all;
    for (const auto& node : nodes_)
        for (std::uint32_t id : node.polygons) all.push_back(store_.polygon(id));
    return all;
}

std::vector<CsgPolygon> meshToCsgPolygons(const MeshGeom& mesh, const glm::dvec3& centre)
{
    std::vector<CsgPolygon> polygons;
    for (const auto& face : mesh.faces) {
        std::vector<glm::dvec3> points;
        points.reserve(face.size());
        for (std::int32_t c : face) points.push_back(mesh.verts[std::size_t(c)] - centre);
        CsgPlane plane;
        if (!CsgPlane::fromPoints(points, plane)) continue;
        const std::size_t n = points.size();
        // Planar means within the split tolerance: a face whose corners lie further off its plane would be cut by
        // that plane in its own tree, and its pieces would no longer bound the solid; it is cut into triangles.
        bool planarConvex = true;
        for (std::size_t i = 0; i < n && planarConvex; ++i) {
            const glm::dvec3 e1 = points[(i + 1) % n] - points[i], e2 = points[(i + 2) % n] - points[(i + 1) % n];
            planarConvex = std::abs(glm::dot(plane.normal, points[i]) - plane.w) <= kSplitTolerance &&
                           glm::dot(glm::cross(e1, e2), plane.normal) >= -1e-12;
        }
        if (planarConvex) {
            polygons.push_back({std::move(points), plane});
            continue;
        }
        const auto triangles = triangulatePolygon3d(points, plane.normal);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            std::vector<glm::dvec3> corners{points[triangles[t]], points[triangles[t + 1]], points[triangles[t + 2]]};
            CsgPlane own;
            if (CsgPlane::fromPoints(corners, own)) polygons.push_back({std::move(corners), own});
        }
    }
    return polygons;
}

MeshGeom booleanPolygonSoup(const MeshGeom& a, const MeshGeom& b, int op)
{
    glm::dvec3 centre(0.0);
    const std::size_t count = a.verts.size() + b.verts.size();
    for (const auto& v : a.verts) centre += v;
    for (const auto& v : b.verts) centre += v;
    if (count > 0) centre /= double(count);

    // With no face in the first operand only the union has anything to give: the second operand's faces.
    bool aHasPolygons = false;
    const auto pa = meshToCsgPolygons(a, centre);
    aHasPolygons = !pa.empty();
    if (!aHasPolygons && op != 0) return {};

    CsgTree ta, tb;
    ta.build(pa);
    tb.build(meshToCsgPolygons(b, centre));
    if (op == 0) {
        ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert(), ta.build(tb.allPolygons());
    } else if (op == 1) {
        ta.invert(), ta.clipTo(tb), tb.clipTo(ta), tb.invert(), tb.clipTo(ta), tb.invert();
        ta.build(tb.allPolygons()), ta.invert();
    } else {
        ta.invert(), tb.clipTo(ta), tb.invert(), ta.clipTo(tb), tb.clipTo(ta), ta.build(tb.allPolygons());
        ta.invert();
    }

    MeshGeom result;
    const std::vector<CsgPolygon> polygons = ta.allPolygons();
    std::unordered_map<std::array<long long, 3>, std::int32_t, GridKeyHash> weld;
    weld.reserve(polygons.size() * 2);
    const auto grid = [](double x) { return (long long)std::llround(x * 1e6); };
    for (const auto& polygon : polygons) {
        std::vector<std::int32_t> face;
        for (const auto& p : polygon.vertices) {
            const auto [it, added] =
                weld.try_emplace({grid(p.x), grid(p.y), grid(p.z)}, std::int32_t(result.verts.size()));
            if (added) result.verts.push_back(p + centre);
            if (face.empty() || face.back() != it->second) face.push_back(it->second);
        }
        while (face.size() >= 2 && face.back() == face.front()) face.pop_back();
        if (face.size() >= 3) result.faces.push_back(std::move(face));
    }
    return result;
}

MeshGeom booleanMesh(const MeshGeom& a, const MeshGeom& b, int op)
{
    MeshGeom result = booleanPolygonSoup(a, b, op);
    insertTJunctionVertices(result, 1e-6);
    mergeCoplanarFaces(result);
    return result;
}

}  // namespace zelt
