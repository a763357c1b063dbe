/*
 * Keeps the tables from which a roof's polygons get their shared vertices: which face uses each
 * directed edge, and which distinct heights occur at each corner. checkEdgeUse has to run first,
 * because cornerLevels finds the outline from its edge map; after that, levelVertex makes each
 * vertex on first use, and the two append methods build polygons from them. Any change to the
 * rings or corners calls for both tables to be filled again.
 */
#include "analysis/buildings/mesh_levels.h"

#include <algorithm>
#include <limits>

namespace zelt::buildings {

bool MeshWork::checkEdgeUse()
{
    edges.clear();
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const auto& rings = faces[f].rings;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            const auto& ring = rings[r];
            if (ring.size() < 3) return false;
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const std::int32_t c = ring[k], d = ring[(k + 1) % ring.size()];
                if (c == d) return false;
                // The insertion fails when another ring already runs along this edge in the same
                // direction, which means overlapping or wrongly turned faces.
                if (!edges.emplace(edgeKey(c, d), EdgeUse{std::int32_t(f), std::int32_t(r), std::int32_t(k)}).second)
                    return false;
            }
        }
    }
    return true;
}

// Also forgets all vertex numbers, so it must not run once polygons have been made.
void MeshWork::cornerLevels(double groundZ)
{
    entries.assign(corners.size(), {});
    levelHeights.assign(corners.size(), {});
    levelVertices.assign(corners.size(), {});
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (const auto& ring : faces[f].rings)
            for (std::int32_t c : ring) {
                auto& list = entries[c];
                const bool has = std::any_of(list.begin(), list.end(),
                                             [&](const LevelEntry& e) { return e.face == std::int32_t(f); });
                // A face that comes to the corner more than once still gets one entry, or it would
                // weigh double in the mean height.
                if (has) continue;
                const double h = faces[f].heightAt(corners[c]);
                list.push_back({h, std::int32_t(f), -1});
                lowest = std::min(lowest, h);
            }
    // With the lowest roof corner at 5 m, ground at 2 m gives a base of 2 m, and ground at 4.9 m
    // gives 4.7 m.
    base = lowest == std::numeric_limits<double>::infinity() ? groundZ : std::min(lowest - 0.3, groundZ);
    auto addBase = [&](std::int32_t c) {
        auto& list = entries[c];
        if (std::none_of(list.begin(), list.end(), [](const LevelEntry& e) { return e.face == -1; }))
            list.push_back({base, -1, -1});
    };
    for (const auto& [key, use] : edges) {
        const auto from = std::int32_t(key >> 32), to = std::int32_t(key & 0xffffffffu);
        if (edges.count(edgeKey(to, from))) continue;
        addBase(from);
        addBase(to);
    }
    for (std::size_t c = 0; c < corners.size(); ++c) {
        auto& list = entries[c];
        std::sort(list.begin(), list.end(), [](const LevelEntry& p, const LevelEntry& q) {
            return p.height != q.height ? p.height < q.height : p.face < q.face;
        });
        auto& heights = levelHeights[c];
        std::vector<int> counts;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each height is compared with the one before it, not with the level's first: 3.00,
            // 3.04 and 3.08 become one level at their mean, 3.04. The base never merges with a
            // roof height.
            const bool fresh = i == 0 || list[i].face == -1 || list[i - 1].face == -1 ||
                               list[i].height > list[i - 1].height + 0.05;
            if (fresh) {
                heights.push_back(0);
                counts.push_back(0);
            }
            heights.back() += list[i].height;
            counts.back() += 1;
            list[i].level = std::int32_t(heights.size() - 1);
        }
        for (std::size_t l = 0; l < heights.size(); ++l) heights[l] /= counts[l];
        levelVertices[c].assign(heights.size(), -1);
    }
}

std::int32_t MeshWork::levelOf(std::int32_t corner, std::int32_t face) const
{
    for (const LevelEntry& e : entries[corner])
        if (e.face == face) return e.level;
    // A face without an entry at this corner falls back to the lowest level.
    return 0;
}

// Each corner and level gets one vertex, however many polygons ask for it; the closed test depends
// on that.
std::int32_t MeshWork::levelVertex(std::int32_t corner, std::int32_t level)
{
    std::int32_t& v = levelVertices[corner][level];
    if (v < 0) {
        v = std::int32_t(mesh->vertices.size());
        mesh->vertices.push_back({ox + corners[corner][0], oy + corners[corner][1], levelHeights[corner][level]});
    }
    return v;
}

// The starting level is left out because callers have already added it; equal levels add nothing.
// From 0 to 2 adds 1 and 2, from 2 to 0 adds 1 and 0.
void MeshWork::appendWallColumn(std::vector<std::uint32_t>& polygon, std::int32_t corner, std::int32_t from,
                                std::int32_t to)
{
    if (from < to)
        for (std::int32_t l = from + 1; l <= to; ++l) polygon.push_back(std::uint32_t(levelVertex(corner, l)));
    else if (from > to)
        for (std::int32_t l = from - 1; l >= to; --l) polygon.push_back(std::uint32_t(levelVertex(corner, l)));
}

// Callers may end a polygon on its first vertex: 7, 7, 8, 9, 7 becomes 7, 8, 9. Faces and kinds
// grow together, so they share their index.
void MeshWork::appendMeshFace(const std::vector<std::uint32_t>& polygon, std::uint8_t kind)
{
    std::vector<std::uint32_t> face;
    face.reserve(polygon.size());
    for (std::uint32_t v : polygon)
        if (face.empty() || face.back() != v) face.push_back(v);
    while (face.size() >= 2 && face.back() == face.front()) face.pop_back();
    if (face.size() < 3) return;
    mesh->faces.push_back(std::move(face));
    mesh->kinds.push_back(kind);
}

}  // namespace zelt::buildings
