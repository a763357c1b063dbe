// Welding the selection's points that lie close together, through a hash grid so large selections stay
// quick; two points of one entity are never merged (that would collapse or delete the entity).
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_ops.h"

namespace zelt::draw {

bool weldEnds(Drawing& d, const std::vector<std::uint32_t>& ids, double r)
{
    const std::vector<std::uint32_t> pts = entityPointIds(d, ids);
    if (pts.size() < 2 || !(r >= 0) || !std::isfinite(r)) return false;
    std::unordered_map<std::uint32_t, std::size_t> order;
    for (std::size_t i = 0; i < pts.size(); ++i) order[pts[i]] = i;
    // Which entities (listed or not) use each point.
    std::vector<std::vector<std::uint32_t>> users(pts.size());
    for (const Entity& e : d.entities)
        for (std::uint32_t p : e.pts) {
            auto it = order.find(p);
            if (it != order.end() && (users[it->second].empty() || users[it->second].back() != e.id))
                users[it->second].push_back(e.id);
        }
    std::vector<glm::dvec3> pos(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) pos[i] = pointOrOrigin(d, pts[i]);
    const double cell = std::max(r, 1e-9);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid;
    auto coords = [&](const glm::dvec3& p) {
        return std::array<std::int64_t, 3>{weldCellCoord(p.x, cell), weldCellCoord(p.y, cell), weldCellCoord(p.z, cell)};
    };
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto c = coords(pos[i]);
        grid[weldCellKey(c[0], c[1], c[2])].push_back(i);
    }
    std::vector<char> grouped(pts.size(), 0);
    std::unordered_map<std::uint32_t, std::uint32_t> mergedInto;
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (grouped[i]) continue;
        grouped[i] = 1;
        near.clear();
        const auto c = coords(pos[i]);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = grid.find(weldCellKey(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it == grid.end()) continue;
                    for (std::size_t j : it->second)
                        if (j > i && !grouped[j] && glm::length(pos[j] - pos[i]) <= r) near.push_back(j);
                }
        std::sort(near.begin(), near.end());
        std::vector<std::size_t> group{i};
        std::unordered_set<std::uint32_t> groupUsers(users[i].begin(), users[i].end());
        for (std::size_t j : near) {
            bool clash = false;
            for (std::uint32_t u : users[j]) clash = clash || groupUsers.count(u) != 0;
            if (clash) continue;
            grouped[j] = 1;
            group.push_back(j);
            groupUsers.insert(users[j].begin(), users[j].end());
        }
        if (group.size() < 2) continue;
        glm::dvec3 mean(0.0);
        for (std::size_t g : group) mean += pos[g];
        mean /= static_cast<double>(group.size());
        DrawPoint* keep = d.findPoint(pts[i]);
        if (!keep) continue;
        keep->p = mean;
        for (std::size_t k = 1; k < group.size(); ++k) {
            mergedInto[pts[group[k]]] = pts[i];
            if (const DrawPoint* gone = d.findPoint(pts[group[k]]))
                keep->f = static_cast<std::uint8_t>(keep->f | (gone->f & kPointStandalone));
        }
    }
    if (mergedInto.empty()) return false;
    // One pass for every merge: no entity holds two points of one group, so none degenerates and nothing
    // needs removing, unlike a merge of arbitrary points.
    for (Entity& e : d.entities)
        for (std::uint32_t& p : e.pts) {
            auto it = mergedInto.find(p);
            if (it != mergedInto.end()) p = it->second;
        }
    d.points.erase(std::remove_if(d.points.begin(), d.points.end(),
                                  [&](const DrawPoint& p) { return mergedInto.count(p.id) != 0; }),
                   d.points.end());
    d.rebuildIndex();
    d.dropUnusedPoints();
    return true;
}

}  // namespace zelt::draw
