#include "model/csg_chain_walk.h"

#include <limits>

#include "model/csg_slot_spheres.h"

namespace zelt::csg_walk {

namespace {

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

    // A fragment cut from the place's polygon takes its place.
    void replace(std::uint32_t place, const CsgPolygonStore& store, std::uint32_t id)
    {
        places[place] = id;
        spheres.replace(place, store, id);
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
    list.spheres.reaching(plane, slack, keepBehind, store, walk.hits);
    for (const std::uint32_t place : walk.hits) {
        const std::uint32_t id = list.places[place];
        std::uint32_t frontId = kNoPiece, backId = kNoPiece;
        const Side side = sideOf(plane, slack, store, id, walk, frontId, backId);
        if (side == Side::spanning) {
            const std::uint32_t kept = keepBehind ? backId : frontId, left = keepBehind ? frontId : backId;
            if (left != kNoPiece) leaving.push_back(left);
            if (kept != kNoPiece)
                list.replace(place, store, kept);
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

}  // namespace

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

}  // namespace zelt::csg_walk
