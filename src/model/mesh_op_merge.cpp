// Merge vertices: all selected into one (at their centre, the 3D cursor or the last one), each connected piece
// into one, or every cluster closer than a distance into one. Lines that fall together and faces that shrink
// below three corners go.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"

namespace zelt::mesh {

// Expects ids and positions to run in parallel. A group keeps the position of its survivor, not a
// centre.
std::vector<MergeGroup> groupsByDistance(const std::vector<std::uint32_t>& ids, const std::vector<glm::dvec3>& positions,
                                         double distance)
{
    // Cells as wide as the distance: every vertex within it of another lies in one of the 27 cells around it.
    const double reach = std::max(distance, 0.0);
    // Keeps the cell width above zero when the distance is 0 or negative. The comparison below
    // still uses reach, so a distance of 0 joins only vertices at equal positions.
    const double cell = std::max(reach, 1e-9);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    cells.reserve(ids.size());
    auto coord = [&](const glm::dvec3& p, int axis) { return draw::weldCellCoord(p[axis], cell); };
    for (std::size_t i = 0; i < ids.size(); ++i)
        cells[draw::weldCellKey(coord(positions[i], 0), coord(positions[i], 1), coord(positions[i], 2))].push_back(i);
    std::vector<bool> taken(ids.size(), false);
    std::vector<MergeGroup> groups;
    std::vector<std::size_t> near;
    // Reach is measured from the survivor alone and does not chain. With vertices at 0, 1 and 2 on
    // a line and a distance of 1, the first takes the second; the third is 2 away from the first
    // and stays, as the second is taken and starts no group.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (taken[i]) continue;
        const glm::dvec3& p = positions[i];
        near.clear();
        const std::int64_t cx = coord(p, 0), cy = coord(p, 1), cz = coord(p, 2);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(draw::weldCellKey(cx + dx, cy + dy, cz + dz));
                    if (it == cells.end()) continue;
                    for (std::size_t j : it->second) {
                        const glm::dvec3 d = positions[j] - p;
                        if (j > i && !taken[j] && glm::dot(d, d) <= reach * reach) near.push_back(j);
                    }
                }
        if (near.empty()) continue;
        // The cells are keyed by coordinates cut to 21 bits, so one entry can be met through two keys.
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        MergeGroup group{ids[i], {}, p};
        for (std::size_t j : near) {
            taken[j] = true;
            group.merged.push_back(ids[j]);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

namespace {

// Divides by the count, so the list must not be empty; both callers pass two ids or more.
glm::dvec3 meanPosition(const draw::Drawing& drawing, const std::vector<std::uint32_t>& ids)
{
    glm::dvec3 sum(0.0);
    for (std::uint32_t id : ids) sum += pointPosition(drawing, id);
    return sum / double(ids.size());
}

// Floods from each unvisited selected vertex along edges whose other end is selected too. The seed
// is the first of its piece and so becomes the survivor. With 5, 6 and 9 selected and only the
// edge 5-6 between them, 5 takes 6, and 9 forms no group.
std::vector<MergeGroup> collapseGroups(const draw::Drawing& drawing, const Topo& topo,
                                       const std::vector<std::uint32_t>& selected)
{
    const std::unordered_set<std::uint32_t> inSelection(selected.begin(), selected.end());
    std::unordered_set<std::uint32_t> visited;
    std::vector<MergeGroup> groups;
    for (std::uint32_t seed : selected) {
        if (visited.count(seed)) continue;
        std::vector<std::uint32_t> piece, stack{seed};
        while (!stack.empty()) {
            const std::uint32_t id = stack.back();
            stack.pop_back();
            // A vertex can be pushed from several neighbours before it is popped; this test lets
            // it into the piece once.
            if (!visited.insert(id).second) continue;
            piece.push_back(id);
            const int v = topo.indexOf(id);
            if (v < 0) continue;
            for (int e : topo.vertexEdges[std::size_t(v)]) {
                const Topo::Edge& edge = topo.edges[std::size_t(e)];
                const std::uint32_t other = edge.a == id ? edge.b : edge.a;
                if (inSelection.count(other)) stack.push_back(other);
            }
        }
        if (piece.size() < 2) continue;
        groups.push_back({piece.front(), {piece.begin() + 1, piece.end()}, meanPosition(drawing, piece)});
    }
    return groups;
}

}  // namespace

void mergeVertices(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                   const std::vector<std::uint32_t>& vertices, int mode, const glm::dvec3& cursor, double distance)
{
    result = Result{};
    // Drops ids without a point and repeats. The order matters, as the first or last entry becomes
    // the survivor: 3, 5, 3 is kept as 3, 5, so MergeLast keeps 5.
    OrderedIds selected;
    for (std::uint32_t id : vertices)
        if (drawing.findPoint(id)) selected.add(id);
    const std::vector<std::uint32_t>& s = selected.ids;
    if (s.size() < 2) {
        result.message = "Merge: select two vertices or more";
        return;
    }
    explodeTouchingPolylines(drawing, objectId, selected.seen);

    std::vector<MergeGroup> groups;
    if (mode == MergeCenter || mode == MergeCursor || mode == MergeLast) {
        MergeGroup group;
        group.survivor = mode == MergeLast ? s.back() : s.front();
        for (std::uint32_t id : s)
            if (id != group.survivor) group.merged.push_back(id);
        // Worked out before mergePointsInto, while the selected points still have their own
        // places.
        group.position = mode == MergeCenter ? meanPosition(drawing, s)
                         : mode == MergeCursor ? cursor
                                               : pointPosition(drawing, group.survivor);
        groups.push_back(std::move(group));
    } else if (mode == MergeCollapse) {
        groups = collapseGroups(drawing, buildTopo(drawing, faces, objectId), s);
    } else {
        // Any mode value not handled above ends up here and merges by distance.
        std::vector<glm::dvec3> positions;
        positions.reserve(s.size());
        for (std::uint32_t id : s) positions.push_back(pointPosition(drawing, id));
        groups = groupsByDistance(s, positions, distance);
    }

    // The groups are disjoint and no survivor is merged into another group, so one lookup gives
    // the final id and no chain has to be followed.
    std::unordered_map<std::uint32_t, std::uint32_t> survivorOf;
    std::size_t mergedCount = 0;
    for (const MergeGroup& group : groups) {
        for (std::uint32_t id : group.merged) survivorOf[id] = group.survivor;
        mergedCount += group.merged.size();
        result.newVertices.push_back(group.survivor);
    }
    drawing.mergePointsInto(survivorOf);
    // The survivors move only now, after the merge; the positions were stored in the groups
    // beforehand.
    for (const MergeGroup& group : groups)
        if (draw::DrawPoint* p = drawing.findPoint(group.survivor)) p->p = group.position;

    // The faces hold their own corner ids and are not passed to mergePointsInto, so they are
    // rewritten here. If 2 goes into 1, the quad 1, 2, 3, 4 reads 1, 1, 3, 4 until tidyLoop; the
    // corner count is therefore tested after it. A face with no merged corner is left alone.
    std::unordered_set<int> shrunk;
    for (std::size_t fi = 0; fi < faces.size(); ++fi) {
        draw::PointIds& ids = faces[fi].cornerPointIds;
        bool changed = false;
        for (std::uint32_t& id : ids)
            if (auto it = survivorOf.find(id); it != survivorOf.end()) {
                id = it->second;
                changed = true;
            }
        if (!changed) continue;
        tidyLoop(ids);
        if (ids.size() < 3) shrunk.insert(int(fi));
    }
    std::unordered_set<std::uint64_t> seenKeys;
    std::vector<std::uint32_t> doubled;
    for (const draw::Entity& e : drawing.entities)
        if (e.k == draw::KindLine && e.pts.size() == 2 && e.ob == objectId &&
            !seenKeys.insert(edgeKey(e.pts[0], e.pts[1])).second)
            doubled.push_back(e.id);
    drawing.removeEntities(doubled);
    // The indexes in shrunk refer to the list as it stands, so nothing may be inserted or removed
    // before this call. Afterwards they no longer fit, and the refresh goes over the whole list.
    removeFaces(faces, shrunk);
    for (Face& face : faces)
        if (face.objectId == objectId && face.cornerPointIds.size() >= 3) refreshFace(drawing, face);

    // Zero is possible only for the collapse and distance modes; the others always have a group
    // with at least one merged vertex, since two distinct ones are selected.
    result.ok = mergedCount > 0;
    if (!result.ok) {
        result.message = "Merge: nothing to merge";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Merged: %zu vertices removed", mergedCount);
    result.message = text;
}

}  // namespace zelt::mesh
