// Removing vertices from a surface: the outline is joined across removed outline vertices, then re-triangulated.
#include <algorithm>
#include <unordered_set>

#include "model/delaunay2d.h"
#include "scene/surface3d.h"

namespace zelt {

// Returns the number of distinct valid vertices removed, or 0 with the surface put back when the
// outline cannot be joined or re-triangulation fails.
std::size_t Surface3d::removeVertices(std::vector<std::int32_t> indices, double spacing)
{
    if (baseVertices.empty()) baseVertices = vertices;
    const std::size_t n = baseVertices.size();
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<char> removed(n, 0);
    std::size_t k = 0;
    for (std::int32_t i : indices)
        if (i >= 0 && std::size_t(i) < n) removed[std::size_t(i)] = 1, ++k;
    // At least three vertices must remain: removing 8 of 10 is refused.
    if (k == 0 || n - k <= 2) return 0;
    // triangulate works on the members, so they have to be changed before its outcome is known;
    // this copy is the way back.
    const Surface3d before = *this;

    struct Entry {
        std::uint32_t a, b;
        bool alive;
    };
    // Entries are marked dead rather than erased, so the indices held in touching stay valid.
    std::vector<Entry> entries;
    std::vector<std::vector<std::size_t>> touching(n);
    auto add = [&](std::uint32_t a, std::uint32_t b) {
        entries.push_back({a, b, true});
        if (a < n) touching[a].push_back(entries.size() - 1);
        if (b < n && b != a) touching[b].push_back(entries.size() - 1);
    };
    for (const auto& e : boundaryEdges) add(e[0], e[1]);
    for (std::size_t v = 0; v < n; ++v) {
        if (!removed[v]) continue;
        std::vector<std::size_t> live;
        for (std::size_t e : touching[v])
            if (entries[e].alive) live.push_back(e);
        if (live.empty()) continue;
        // Joining needs exactly two live edges. Where the outline meets itself a vertex has more,
        // and which neighbours belong together would be ambiguous.
        if (live.size() != 2) {
            *this = before;
            return 0;
        }
        auto other = [&](std::size_t e) { return entries[e].a == v ? entries[e].b : entries[e].a; };
        // Joined edges take part in later joins, so runs collapse. Removing 2 and 3 from 1-2-3-4
        // first gives 1-3, then 1-4.
        const std::uint32_t l = other(live[0]), m = other(live[1]);
        entries[live[0]].alive = entries[live[1]].alive = false;
        if (l != m) add(l, m);
    }

    std::vector<std::int64_t> renumber(n, -1);
    std::vector<glm::dvec3> kept;
    kept.reserve(n - k);
    // Shifts the break start down by the vertices removed before it: 40 becomes 37 when three of
    // them go.
    std::int32_t keptBelowBreak = 0;
    for (std::size_t v = 0; v < n; ++v) {
        if (removed[v]) continue;
        renumber[v] = std::int64_t(kept.size());
        kept.push_back(baseVertices[v]);
        if (breakStart < 0 || std::int64_t(v) < breakStart) ++keptBelowBreak;
    }
    EdgeList outline;
    std::unordered_set<std::uint64_t> seen;
    for (const Entry& e : entries) {
        if (!e.alive || e.a == e.b || e.a >= n || e.b >= n || removed[e.a] || removed[e.b]) continue;
        // A join can produce an edge the outline already has; only one copy is kept.
        if (!seen.insert(undirectedKey(e.a, e.b)).second) continue;
        outline.push_back({std::uint32_t(renumber[e.a]), std::uint32_t(renumber[e.b])});
    }
    // The old triangles in the new numbering (those on a removed vertex dropped): the re-triangulation reads
    // their positions to place vertices where break lines cross them.
    TriangleList tris;
    for (const auto& t : triangles) {
        if (t[0] >= n || t[1] >= n || t[2] >= n || removed[t[0]] || removed[t[1]] || removed[t[2]]) continue;
        tris.push_back({std::uint32_t(renumber[t[0]]), std::uint32_t(renumber[t[1]]), std::uint32_t(renumber[t[2]])});
    }
    // triangulate reads the vertices, old triangles, outline and break start together, so all must
    // be in the new numbering before the call.
    baseVertices = std::move(kept);
    vertices = baseVertices;
    triangles = std::move(tris);
    boundaryEdges = std::move(outline);
    breakStart = breakLines.empty() ? -1 : keptBelowBreak;
    if (!triangulate(spacing)) {
        *this = before;
        return 0;
    }
    return k;
}

}  // namespace zelt
