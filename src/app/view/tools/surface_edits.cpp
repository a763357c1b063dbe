// The sculpt falloff and the boundary extrusion of a 3D surface's points.
#include "app/view/tools/surface_edits.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>

namespace zelt {

// Both ends of the curve are flat, so a sculpted area blends into its still surroundings without a
// crease. At distance 1 with radius 2, t is 0.5 and the result is 1 - (0.75 - 0.25) = 0.5.
double sculptFalloff(double distance, double radius)
{
    // Written as negated comparisons so that a NaN radius or distance also gives 0.
    if (!(radius > 0.0) || !(distance < radius)) return 0.0;
    const double t = std::max(distance, 0.0) / radius;
    return 1.0 - (3.0 * t * t - 2.0 * t * t * t);
}

std::vector<std::uint8_t> pinnedOutlinePoints(const Surface3d& surface)
{
    // Sized to the vertex list, so an index already checked against that list can be used here
    // directly.
    std::vector<std::uint8_t> pinned(surface.vertices.size(), 0);
    if (!surface.boundaryLocked) return pinned;
    for (const auto& e : surface.boundaryEdges)
        for (std::uint32_t end : e)
            if (end < pinned.size()) pinned[end] = 1;
    return pinned;
}

std::vector<SculptWeight> sculptWeights(const std::vector<glm::dvec3>& saved, const std::vector<std::int32_t>& grabbed,
                                        const std::vector<std::uint8_t>& pinned, double radius)
{
    std::vector<SculptWeight> out;
    const std::size_t n = saved.size();
    // Doubles as a duplicate filter: a vertex listed twice in `grabbed` adds one start position,
    // and indices outside `saved` add none.
    std::vector<std::uint8_t> isGrabbed(n, 0);
    std::vector<glm::dvec3> starts;
    for (std::int32_t v : grabbed)
        if (v >= 0 && std::size_t(v) < n && !isGrabbed[std::size_t(v)]) {
            isGrabbed[std::size_t(v)] = 1;
            starts.push_back(saved[std::size_t(v)]);
        }
    if (starts.empty()) return out;
    // Only vertices inside the grabbed points' box grown by the radius can get a weight.
    glm::dvec3 low = starts.front(), high = starts.front();
    for (const glm::dvec3& p : starts) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    const double reach = radius > 0.0 ? radius : 0.0;
    low -= glm::dvec3(reach);
    high += glm::dvec3(reach);
    for (std::size_t k = 0; k < n; ++k) {
        // Tested before the pinned check, so a vertex that is both grabbed and pinned still gets
        // full weight.
        if (isGrabbed[k]) {
            out.push_back({std::int32_t(k), 1.0f});
            continue;
        }
        if (k < pinned.size() && pinned[k]) continue;
        const glm::dvec3& q = saved[k];
        // Lying more than the radius outside the box on one axis means being that far from every
        // start, so the falloff would be 0 and the loop over the starts can be skipped.
        if (glm::any(glm::lessThan(q, low)) || glm::any(glm::greaterThan(q, high))) continue;
        double w = 0.0;
        // The largest falloff is taken, not the sum, so a weight cannot exceed 1 however many
        // grabbed points are near. With radius 2 and starts at 1 and 1.5, the falloffs are 0.5 and
        // 0.15625, and 0.5 is kept.
        for (const glm::dvec3& p : starts) w = std::max(w, sculptFalloff(glm::length(q - p), radius));
        if (w > 0.0) out.push_back({std::int32_t(k), float(w)});
    }
    return out;
}

bool extrudeBoundaryRun(Surface3d& surface, std::vector<std::int32_t> vertices,
                        std::vector<std::pair<std::int32_t, std::int32_t>>& pairs)
{
    pairs.clear();
    // One index addresses both vertex lists below, so they must have equal length and grow
    // together.
    if (surface.baseVertices.empty()) surface.baseVertices = surface.vertices;
    const std::size_t n = surface.vertices.size();
    if (n == 0 || surface.boundaryEdges.empty() || surface.baseVertices.size() != n) return false;
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    std::vector<std::uint8_t> selected(n, 0), inRun(n, 0);
    for (std::int32_t v : vertices)
        if (v >= 0 && std::size_t(v) < n) selected[std::size_t(v)] = 1;
    std::vector<std::array<std::uint32_t, 2>> runEdges;
    // Per point, its outline edges inside the run and its outline edges in total; comparing the
    // two at the end tells where the run stops.
    std::vector<int> runEdgesAt(n, 0), outlineEdgesAt(n, 0);
    for (const auto& e : surface.boundaryEdges) {
        if (e[0] >= n || e[1] >= n) continue;
        ++outlineEdgesAt[e[0]];
        ++outlineEdgesAt[e[1]];
        if (!selected[e[0]] || !selected[e[1]]) continue;
        runEdges.push_back(e);
        inRun[e[0]] = inRun[e[1]] = 1;
        ++runEdgesAt[e[0]];
        ++runEdgesAt[e[1]];
    }
    if (runEdges.empty()) return false;

    // Without a usable break start the copies are appended at the end.
    const std::uint32_t insertAt =
        surface.breakStart >= 0 && std::size_t(surface.breakStart) <= n ? std::uint32_t(surface.breakStart) : std::uint32_t(n);
    std::vector<std::uint32_t> copyOf(n, 0), run;
    for (std::size_t i = 0; i < n; ++i)
        if (inRun[i]) {
            // Already an index after the insertion, so it must not go through `shifted`. With 10
            // vertices, breakStart 8 and run points 2 and 3, the copies become 8 and 9, old 8 and
            // 9 become 10 and 11, and breakStart becomes 10.
            copyOf[i] = insertAt + std::uint32_t(run.size());
            run.push_back(std::uint32_t(i));
        }
    const std::uint32_t count = std::uint32_t(run.size());
    auto insertCopies = [&](std::vector<glm::dvec3>& list) {
        // Gathered apart first, because inserting into the list moves the elements being read.
        std::vector<glm::dvec3> copies;
        copies.reserve(count);
        for (std::uint32_t i : run) copies.push_back(list[i]);
        list.insert(list.begin() + std::ptrdiff_t(insertAt), copies.begin(), copies.end());
    };
    insertCopies(surface.baseVertices);
    insertCopies(surface.vertices);
    auto shifted = [&](std::uint32_t i) { return i < insertAt ? i : i + count; };
    for (auto& t : surface.triangles)
        for (std::uint32_t& i : t) i = shifted(i);
    // The outline is renumbered here while `runEdges` keeps the old numbers, so each later use of
    // a run edge has to shift its ends.
    std::vector<std::array<std::uint32_t, 2>> oldOutline = surface.boundaryEdges;
    for (auto& e : oldOutline)
        for (std::uint32_t& i : e) i = shifted(i);
    if (surface.breakStart >= 0) surface.breakStart += std::int32_t(count);

    // Fixed before the loop appends to the list, so the winding is looked up among the old
    // triangles only.
    const std::size_t oldTriangles = surface.triangles.size();
    for (const auto& e : runEdges) {
        const std::uint32_t a = shifted(e[0]), b = shifted(e[1]), ac = copyOf[e[0]], bc = copyOf[e[1]];
        bool along = false;
        for (std::size_t t = 0; t < oldTriangles && !along; ++t) {
            const auto& tri = surface.triangles[t];
            // Two triangles that share an edge face the same way when they run along it in
            // opposite directions. If the old one goes a to b, the new one starts b to a;
            // otherwise it takes a to b.
            along = (tri[0] == a && tri[1] == b) || (tri[1] == a && tri[2] == b) || (tri[2] == a && tri[0] == b);
        }
        if (along) {
            surface.triangles.push_back({b, a, ac});
            surface.triangles.push_back({b, ac, bc});
        } else {
            surface.triangles.push_back({a, b, bc});
            surface.triangles.push_back({a, bc, ac});
        }
    }

    auto sameEdge = [](const std::array<std::uint32_t, 2>& p, std::uint32_t a, std::uint32_t b) {
        return (p[0] == a && p[1] == b) || (p[0] == b && p[1] == a);
    };
    auto ordered = [](std::uint32_t a, std::uint32_t b) { return std::array<std::uint32_t, 2>{std::min(a, b), std::max(a, b)}; };
    std::vector<std::array<std::uint32_t, 2>> outline;
    for (const auto& p : oldOutline)
        if (std::none_of(runEdges.begin(), runEdges.end(),
                         [&](const auto& e) { return sameEdge(p, shifted(e[0]), shifted(e[1])); }))
            outline.push_back(p);
    for (const auto& e : runEdges) outline.push_back(ordered(copyOf[e[0]], copyOf[e[1]]));
    // A point with only part of its outline edges in the run is an end of it and needs a side edge
    // to its copy to keep the outline closed. For the outline 0-1-2-3 with 1 and 2 extruded to 4
    // and 5, the result is 0-1, 2-3, 3-0, 4-5, 1-4, 2-5. When a whole loop is extruded the counts
    // are equal and no side edges appear.
    for (std::uint32_t i : run)
        if (runEdgesAt[i] > 0 && runEdgesAt[i] < outlineEdgesAt[i]) outline.push_back(ordered(shifted(i), copyOf[i]));
    surface.boundaryEdges = std::move(outline);

    for (std::uint32_t i : run) pairs.push_back({std::int32_t(shifted(i)), std::int32_t(copyOf[i])});
    return true;
}

bool extendBreakLines(Surface3d& surface, const std::vector<std::pair<glm::dvec3, glm::dvec3>>& pairs, double spacing)
{
    if (surface.breakLines.empty()) return false;
    glm::dvec3 origin, u, v, n;
    surface.planeFrame(origin, u, v, n);
    // Taken before the first segment is added, so a failed triangulation can be undone as a whole.
    const Surface3d kept = surface;
    bool added = false;
    for (const auto& [a, b] : pairs) {
        bool onEnd = false;
        // Reads the live list, including segments added by earlier pairs, so a pair may continue
        // from the end of the one before it; the order of the pairs matters.
        for (std::size_t k = 0; k < surface.breakLines.size() && !onEnd; ++k)
            for (const glm::dvec3& t : surface.breakLines[k]) {
                const glm::dvec3 d = a - t;
                if (glm::dot(d, d) <= 1e-6) onEnd = true;
            }
        if (!onEnd || surface.findBreakLine(a, b) >= 0) continue;
        const glm::dvec3 step = b - a;
        // Measured along u and v only, so a step straight along the plane's normal counts as zero
        // length however long it is.
        if (std::hypot(glm::dot(step, u), glm::dot(step, v)) < 1e-6) continue;
        surface.breakLines.push_back({a, b});
        added = true;
    }
    if (!added) return false;
    if (surface.triangulate(spacing)) return true;
    surface = kept;
    return false;
}

}  // namespace zelt
