/*
 * Builds a triangle mesh of the water surface enclosed by a set of limit segments. The segments
 * become a vertex table and an edge list, open ends are joined, and the edges are cut to the
 * spacing; grid points are then laid inside, given levels from the limits, and triangulated
 * together with the boundary. Boundary points come first in the point list and grid points after
 * them, an order the later steps index by. What is inside is decided by an even-odd test, so
 * closed lines within closed lines become holes.
 */
#include "analysis/water_surface.h"

#include "analysis/water_merge.h"
#include "core/joined_threads.h"
#include "model/constraint_edges.h"
#include "model/delaunay2d.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace zelt::water {

namespace {

struct Vertex {
    double x, y, z;
};

bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

// Edges bucketed by rows of y, for the inside test's ray towards increasing x.
struct RowIndex {
    double originY = 0, height = 1;
    std::vector<std::vector<std::uint32_t>> rows;
};

// An item goes into each bucket its bounding box touches, so a long edge can turn up several times
// in one query; that is harmless for a minimum but would distort a sum. Coordinates outside the
// box are clamped into the border buckets.
struct BucketGrid {
    double ox = 0, oy = 0, size = 1;
    int nx = 1, ny = 1;
    std::vector<std::vector<std::uint32_t>> cells;
    void reset(double minX, double minY, double maxX, double maxY, double bucket)
    {
        ox = minX, oy = minY, size = bucket;
        nx = std::max(1, int(std::ceil((maxX - minX) / bucket)) + 1);
        ny = std::max(1, int(std::ceil((maxY - minY) / bucket)) + 1);
        cells.assign(std::size_t(nx) * std::size_t(ny), {});
    }
    int col(double x) const { return std::clamp(int(std::floor((x - ox) / size)), 0, nx - 1); }
    int row(double y) const { return std::clamp(int(std::floor((y - oy) / size)), 0, ny - 1); }
    void add(std::uint32_t item, double x0, double y0, double x1, double y1)
    {
        for (int r = row(std::min(y0, y1)); r <= row(std::max(y0, y1)); ++r)
            for (int c = col(std::min(x0, x1)); c <= col(std::max(x0, x1)); ++c)
                cells[std::size_t(r) * std::size_t(nx) + std::size_t(c)].push_back(item);
    }
    const std::vector<std::uint32_t>& at(int c, int r) const { return cells[std::size_t(r) * std::size_t(nx) + std::size_t(c)]; }
};

// The table's vertices keep their numbers at the front of pts, so indices from the original edges
// stay valid here.
struct Limits {
    std::vector<Vertex> pts;                     // boundary points: table vertices, then the densified ones
    std::vector<std::array<std::uint32_t, 2>> edges;  // densified edges
    RowIndex rowIndex;
    BucketGrid edgeGrid;

    // Edges are listed in each row they pass through, so the one row holding y has all candidates,
    // each once.
    bool inside(double x, double y) const
    {
        const double f = std::floor((y - rowIndex.originY) / rowIndex.height);
        if (!(f >= 0 && f < double(rowIndex.rows.size()))) return false;
        bool in = false;
        for (std::uint32_t e : rowIndex.rows[std::size_t(f)]) {
            const Vertex& a = pts[edges[e][0]];
            const Vertex& b = pts[edges[e][1]];
            // Comparing both ends with a strict less-than counts a vertex shared by a rising pair
            // of edges once and ignores horizontal edges, so the division never meets b.y == a.y.
            if ((y < a.y) != (y < b.y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
        }
        return in;
    }
    // Looks at the point's bucket and its neighbours only, so the answer is exact just for
    // distances up to one bucket. The buckets are at least twice the spacing and the caller asks
    // about 0.4 of it. With no edge near, the result stays 1e300.
    double nearestEdge(double x, double y) const
    {
        double best = 1e300;
        const int c0 = edgeGrid.col(x), r0 = edgeGrid.row(y);
        for (int r = std::max(r0 - 1, 0); r <= std::min(r0 + 1, edgeGrid.ny - 1); ++r)
            for (int c = std::max(c0 - 1, 0); c <= std::min(c0 + 1, edgeGrid.nx - 1); ++c)
                for (std::uint32_t e : edgeGrid.at(c, r)) {
                    const Vertex& a = pts[edges[e][0]];
                    const Vertex& b = pts[edges[e][1]];
                    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
                    t = std::clamp(t, 0.0, 1.0);
                    best = std::min(best, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
                }
        return best;
    }
};

}  // namespace

bool meshWaterSurface(const std::vector<LimitSegment>& limits, double spacing, std::size_t maxPoints, WaterMesh& mesh,
                      std::string* error, LengthText lengths)
{
    mesh = WaterMesh{};
    // 1. The vertex table (millimetre keys) and the distinct edges.
    std::vector<Vertex> table;
    std::unordered_map<std::uint64_t, std::uint32_t> byKey;
    std::unordered_set<std::uint64_t> edgeSet;
    std::vector<std::array<std::uint32_t, 2>> edges;
    auto vertexOf = [&](const std::array<double, 3>& p) {
        // The key is made from x and y alone: where segments meet at different levels, the first
        // level seen is kept.
        const auto [it, added] = byKey.emplace(endKey(p[0], p[1]), std::uint32_t(table.size()));
        if (added) table.push_back({p[0], p[1], p[2]});
        return it->second;
    };
    for (const LimitSegment& s : limits) {
        const std::uint32_t a = vertexOf(s[0]), b = vertexOf(s[1]);
        // Segments shrunk to one vertex and repeats are dropped. A repeat would be crossed twice
        // by the inside test and cancel itself, and would also upset the odd-even count of the
        // ends.
        if (a == b || !edgeSet.insert(undirectedKey(a, b)).second) continue;
        edges.push_back({a, b});
    }
    if (edges.size() < 2) return fail(error, "there are no limits to build on (draw or detect the water's lines first)");

    // 2. The gaps: loose ends (an odd number of edges) joined two by two, the nearest pairs first.
    std::vector<int> degree(table.size(), 0);
    for (const auto& e : edges) ++degree[e[0]], ++degree[e[1]];
    std::vector<std::uint32_t> loose;
    // A closed line gives each of its vertices two edges. An odd count means an end, or a junction
    // of three.
    for (std::uint32_t v = 0; v < table.size(); ++v)
        if (degree[v] % 2) loose.push_back(v);
    struct Pair {
        double d;
        std::uint32_t a, b;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < loose.size(); ++i)
        for (std::size_t j = i + 1; j < loose.size(); ++j)
            pairs.push_back({std::hypot(table[loose[i]].x - table[loose[j]].x, table[loose[i]].y - table[loose[j]].y),
                             loose[i], loose[j]});
    // Sorting lets the shortest gaps be taken first, each end being used once. The list holds
    // every pair, so it grows with the square of the ends: 200 of them make 19,900 pairs.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.d < q.d; });
    std::unordered_set<std::uint32_t> joined;
    std::vector<std::array<std::uint32_t, 2>> gaps;
    for (const Pair& p : pairs) {
        if (joined.count(p.a) || joined.count(p.b)) continue;
        joined.insert(p.a), joined.insert(p.b);
        gaps.push_back({p.a, p.b});
        edges.push_back({p.a, p.b});
        ++mesh.gapsClosed;
    }
    mesh.looseEnds = loose.size() - joined.size();

    // 3. The box and the densified boundary.
    const double d = std::max(spacing, 0.01);
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    for (const Vertex& v : table) xmin = std::min(xmin, v.x), xmax = std::max(xmax, v.x), ymin = std::min(ymin, v.y), ymax = std::max(ymax, v.y);
    Limits lim;
    lim.pts = table;
    for (const auto& e : edges) {
        const Vertex a = table[e[0]], b = table[e[1]];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // A 5 m edge at a spacing of 2 m becomes 3 pieces of 1.67 m. The last piece ends on the
        // existing vertex, so neighbouring edges stay connected.
        const int n = length > d ? int(std::ceil(length / d)) : 1;
        std::uint32_t prev = e[0];
        for (int k = 1; k <= n; ++k) {
            std::uint32_t next = e[1];
            if (k < n) {
                const double t = double(k) / n;
                next = std::uint32_t(lim.pts.size());
                lim.pts.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
            lim.edges.push_back({prev, next});
            prev = next;
        }
    }
    const std::size_t B = lim.pts.size();
    lim.rowIndex.originY = ymin;
    lim.rowIndex.height = std::max(1.0, d);
    lim.rowIndex.rows.assign(std::size_t(std::max(1.0, std::ceil((ymax - ymin) / lim.rowIndex.height) + 1)), {});
    lim.edgeGrid.reset(xmin, ymin, xmax, ymax, std::max(0.5, 2 * d));
    for (std::uint32_t e = 0; e < lim.edges.size(); ++e) {
        const Vertex& a = lim.pts[lim.edges[e][0]];
        const Vertex& b = lim.pts[lim.edges[e][1]];
        const long last = long(lim.rowIndex.rows.size()) - 1;
        const long r0 = std::clamp(long(std::floor((std::min(a.y, b.y) - ymin) / lim.rowIndex.height)), 0L, last);
        const long r1 = std::clamp(long(std::floor((std::max(a.y, b.y) - ymin) / lim.rowIndex.height)), 0L, last);
        for (long r = r0; r <= r1; ++r) lim.rowIndex.rows[std::size_t(r)].push_back(e);
        lim.edgeGrid.add(e, a.x, a.y, b.x, b.y);
    }

    // 4. The grid on multiples of the spacing, inside the limits and clear of them.
    std::vector<Vertex> all = lim.pts;
    // Rounding down to a multiple of the spacing makes the point positions independent of where
    // the limits begin: xmin = 3.5 at a spacing of 2 starts at 2.
    const double gx0 = std::floor(xmin / d) * d, gy0 = std::floor(ymin / d) * d;
    const long nx = long(std::ceil((xmax - gx0) / d)) + 1, ny = long(std::ceil((ymax - gy0) / d)) + 1;
    for (long j = 0; j < ny; ++j)
        for (long i = 0; i < nx; ++i) {
            const double x = gx0 + double(i) * d, y = gy0 + double(j) * d;
            // Points closer to a limit than 0.4 of the spacing, 0.8 m at 2 m, would make thin
            // triangles along the boundary.
            if (!lim.inside(x, y) || lim.nearestEdge(x, y) < 0.4 * d) continue;
            all.push_back({x, y, 0});
            // The limit counts boundary points too. selectWaterPoints looks for the word "points"
            // in this message to decide on a wider spacing, so rewording it changes that retry.
            if (all.size() > maxPoints)
                return fail(error, lengths.format("more than %.1f M points at %.2f m -- choose a wider grid spacing",
                                                  double(maxPoints) / 1e6, d));
        }
    if (all.size() == B && B <= 2) return fail(error, "the limits enclose nothing");

    // 5. The levels of the grid points: inverse-distance weights of the limits' vertices and gap points.
    std::vector<Vertex> sources = table;
    const double step = std::max(d, 1.0);
    // Points along the joined gaps get levels running straight between the two ends, so the
    // surface near a gap does not lean on distant vertices alone.
    for (const auto& g : gaps) {
        const Vertex a = table[g[0]], b = table[g[1]];
        const int n = int(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step));
        for (int k = 1; k < n; ++k) {
            const double t = double(k) / n;
            sources.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    BucketGrid sourceGrid;
    sourceGrid.reset(xmin, ymin, xmax, ymax, std::max(10.0, 8 * std::max(d, 1.0)));
    for (std::uint32_t s = 0; s < sources.size(); ++s) sourceGrid.add(s, sources[s].x, sources[s].y, sources[s].x, sources[s].y);
    // Finds the nearest source by widening square rings of buckets, then averages the sources
    // within 2.5 times that distance. It relies on each source lying in exactly one bucket, as a
    // second copy would weigh double.
    auto levelAt = [&](double x, double y) {
        const int c0 = sourceGrid.col(x), r0 = sourceGrid.row(y);
        double dn = 1e300;
        for (int r = 0; r <= std::max(sourceGrid.nx, sourceGrid.ny); ++r) {
            for (int rr = r0 - r; rr <= r0 + r; ++rr)
                for (int cc = c0 - r; cc <= c0 + r; ++cc) {
                    if (std::max(std::abs(rr - r0), std::abs(cc - c0)) != r) continue;
                    if (rr < 0 || cc < 0 || rr >= sourceGrid.ny || cc >= sourceGrid.nx) continue;
                    for (std::uint32_t s : sourceGrid.at(cc, rr)) dn = std::min(dn, std::hypot(sources[s].x - x, sources[s].y - y));
                }
            // After ring r, anything closer than r buckets has been seen. A source found in the
            // point's own bucket still needs ring 1, because a nearer one may lie just across the
            // border.
            if (dn <= r * sourceGrid.size) break;
        }
        if (dn > 1e299) return 0.0;
        const double R = std::max(0.001, 2.5 * dn);
        double sw = 0, sz = 0;
        for (int rr = sourceGrid.row(y - R); rr <= sourceGrid.row(y + R); ++rr)
            for (int cc = sourceGrid.col(x - R); cc <= sourceGrid.col(x + R); ++cc)
                for (std::uint32_t s : sourceGrid.at(cc, rr)) {
                    const double dist = std::hypot(sources[s].x - x, sources[s].y - y);
                    if (!(dist < R)) continue;
                    // The weight falls to zero at R, so a source entering or leaving the circle
                    // causes no jump. With the nearest at 4, R is 10: a source at 4 weighs 0.15²
                    // and one at 8 weighs 0.025², 36 times less.
                    const double w0 = (R - dist) / (std::max(dist, 0.000001) * R);
                    sw += w0 * w0, sz += w0 * w0 * sources[s].z;
                }
        return sw > 0 ? sz / sw : 0.0;
    };
    const std::size_t gridPoints = all.size() - B;
    // One thread per 4096 grid points, up to the CPUs available: 10,000 points use at most two,
    // and fewer than 8192 run on the calling thread.
    const unsigned T = unsigned(std::max<std::size_t>(
        1, std::min<std::size_t>(std::max(platform::cpusThisProcessMayRunOn(), 1u), gridPoints / 4096)));
    auto worker = [&](unsigned t) {
        // Each thread takes every T-th grid point and writes just that point's level, while the
        // sources are only read, so no lock is needed.
        for (std::size_t k = B + t; k < all.size(); k += T) all[k].z = levelAt(all[k].x, all[k].y);
    };
    if (T == 1) {
        worker(0);
    } else {
        // A thread the system refuses ends the meshing with its reason once the started ones are joined.
        JoinedThreads threads;
        threads.reserve(T);
        for (unsigned t = 0; t < T; ++t) threads.start([&worker, t] { worker(t); });
        threads.joinAndRethrow();
    }

    // 6. Triangulate, keep the boundary as edges, keep the triangles inside.
    PlanePoints plan(all.size());
    for (std::size_t k = 0; k < all.size(); ++k) plan[k] = {all[k].x - xmin, all[k].y - ymin};  // near the origin
    TriangleList tris = delaunay2d(plan);
    EdgeList constraints(lim.edges.begin(), lim.edges.end());
    // The inside test below judges a triangle by its centroid alone. That works only if no
    // triangle straddles a limit, so the boundary edges have to be triangle sides first.
    insertConstraintEdges(tris, plan, constraints);
    std::vector<std::array<std::uint32_t, 3>> kept;
    for (auto t : tris) {
        const Vertex &a = all[t[0]], &b = all[t[1]], &c = all[t[2]];
        if (!lim.inside((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3)) continue;
        const double twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Swapping two corners gives the kept triangles one winding, counter-clockwise in plan.
        if (twice < 0) std::swap(t[1], t[2]);
        mesh.area += std::fabs(twice) / 2;
        kept.push_back(t);
    }
    if (kept.empty()) {
        mesh = WaterMesh{};
        return fail(error, "the limits enclose nothing");
    }
    // 7. Compact, and the boundary edges.
    std::vector<std::uint32_t> renumber(all.size(), UINT32_MAX);
    mesh.zMin = 1e300, mesh.zMax = -1e300;
    // Points are copied at first use, so those in no kept triangle drop out. The corners are
    // rewritten in place through the reference, and the edge count below needs these new numbers.
    for (auto& t : kept)
        for (std::uint32_t& v : t) {
            if (renumber[v] == UINT32_MAX) {
                renumber[v] = std::uint32_t(mesh.points.size() / 3);
                mesh.points.insert(mesh.points.end(), {all[v].x, all[v].y, all[v].z});
                mesh.zMin = std::min(mesh.zMin, all[v].z), mesh.zMax = std::max(mesh.zMax, all[v].z);
            }
            v = renumber[v];
            mesh.triangles.push_back(v);
        }
    std::unordered_map<std::uint64_t, int> uses;
    for (const auto& t : kept)
        for (int k = 0; k < 3; ++k) ++uses[undirectedKey(t[std::size_t(k)], t[std::size_t((k + 1) % 3)])];
    // A side used by one triangle lies on the boundary, an inner side is used by two. The key
    // holds the two vertex numbers in its upper and lower 32 bits. The edges come out in the map's
    // order, not as a connected line.
    for (const auto& [key, n] : uses)
        if (n == 1) mesh.boundary.insert(mesh.boundary.end(), {std::uint32_t(key >> 32), std::uint32_t(key)});
    return true;
}

}  // namespace zelt::water
