// The boundary search behind HATCH by a point.
#include "cad/cad_boundary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zelt {
namespace {

// One full turn in radians. walkFace takes it off an angle to bring the angle below the direction
// it came from.
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Positive when b points counter-clockwise of a, zero when the two are parallel.
double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The standard library has no hash for std::pair, so the weld grid in buildGraph needs its own.
// Negative cell indices wrap on the cast to unsigned, which is well defined.
struct CellHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& c) const
    {
        // Mixed well: cells of nearby points differ in their low bits only.
        std::uint64_t h = std::uint64_t(c.first) * 0x9E3779B97F4A7C15ull + std::uint64_t(c.second);
        h ^= h >> 31;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return std::size_t(h);
    }
};

// The planar graph of the segments after splitting, welding and pruning.
struct BoundaryGraph {
    // Pruning removes edges but leaves their vertices here with no neighbours, so vertex indices
    // stay valid.
    std::vector<BoundaryPoint> vertices;
    std::vector<std::pair<int, int>> edges;  // (smaller, larger), ascending, the pruned ones left out
    // Per vertex, the other ends of its remaining edges, in ascending atan2 angle.
    std::vector<std::vector<int>> neighbours;
};

// The key ignores direction: (5, 2) and (2, 5) both give 2 in the high half and 5 in the low half.
// It serves both for vertex pairs (edges) and for segment pairs (already compared).
std::uint64_t edgeKey(int a, int b)
{
    if (a > b) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

// Whether the segment passes through the box (its part inside the box is not empty; Liang-Barsky clipping).
bool segmentTouchesBox(const BoundarySegment& g, double lx, double ly, double hx, double hy)
{
    double t0 = 0, t1 = 1;
    const double dx = g[2] - g[0], dy = g[3] - g[1];
    // Each call cuts the parameter range [t0, t1] by one side of the box. With x running from -1
    // to 3 and a box from 0 to 2, the left side gives r = -1 / -4 = 0.25 and the right side 3 / 4
    // = 0.75, so 0.25 to 0.75 remains. With p == 0 the segment runs parallel to the side, and only
    // the sign of q decides.
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return clip(-dx, g[0] - lx) && clip(dx, hx - g[0]) && clip(-dy, g[1] - ly) && clip(dy, hy - g[1]) && t0 <= t1;
}

// Crossing parameters of every segment with the others that share a grid cell with it.
std::vector<std::vector<double>> crossingParameters(const std::vector<BoundarySegment>& s, double minX, double minY,
                                                    double width, double height, double tol)
{
    const std::size_t n = s.size();
    // About one cell per segment: 100 segments give an 11 by 11 grid. The cap of 256 bounds the
    // memory for large inputs.
    const int t = std::clamp(int(std::floor(std::sqrt(double(n)))) + 1, 1, 256);
    // The small addition keeps the cell size above zero when all segments lie on one horizontal or
    // vertical line.
    const double cw = width / t + 1e-12, ch = height / t + 1e-12;
    std::vector<std::vector<int>> cells(std::size_t(t) * std::size_t(t));
    auto cellOf = [&](double v, double lo, double size) { return std::clamp(int(std::floor((v - lo) / size)), 0, t - 1); };
    // A segment goes into the cells of its bounding box that it passes within `margin` of, not into all of
    // them: a long diagonal would otherwise sit in nearly every cell and make the pair search quadratic.
    // Two segments that meet within the crossing tolerance both pass within it of the meeting point, so
    // they still share that point's cell.
    const double margin = 4 * tol;
    for (std::size_t i = 0; i < n; ++i) {
        const int x0 = cellOf(std::min(s[i][0], s[i][2]) - margin, minX, cw);
        const int x1 = cellOf(std::max(s[i][0], s[i][2]) + margin, minX, cw);
        const int y0 = cellOf(std::min(s[i][1], s[i][3]) - margin, minY, ch);
        const int y1 = cellOf(std::max(s[i][1], s[i][3]) + margin, minY, ch);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) {
                const double lx = minX + x * cw - margin, hx = minX + (x + 1) * cw + margin;
                const double ly = minY + y * ch - margin, hy = minY + (y + 1) * ch + margin;
                // A segment whose bounding box falls in a single cell goes in without the clipping
                // test.
                if ((x1 > x0 || y1 > y0) && !segmentTouchesBox(s[i], lx, ly, hx, hy)) continue;
                cells[std::size_t(x) * std::size_t(t) + std::size_t(y)].push_back(int(i));
            }
    }
    // Every segment starts with its own two ends, so one that crosses nothing still yields an
    // edge.
    std::vector<std::vector<double>> params(n, std::vector<double>{0.0, 1.0});
    std::unordered_set<std::uint64_t> visited;
    for (const std::vector<int>& cell : cells)
        for (std::size_t p = 0; p < cell.size(); ++p)
            for (std::size_t q = p + 1; q < cell.size(); ++q) {
                const int ia = std::min(cell[p], cell[q]), ib = std::max(cell[p], cell[q]);
                // Two segments can share several cells; only the first meeting is computed,
                // otherwise the same crossing would be added repeatedly.
                if (!visited.insert(edgeKey(ia, ib)).second) continue;
                const BoundarySegment& a = s[std::size_t(ia)];
                const BoundarySegment& b = s[std::size_t(ib)];
                const double dax = a[2] - a[0], day = a[3] - a[1], dbx = b[2] - b[0], dby = b[3] - b[1];
                const double la = std::hypot(dax, day), lb = std::hypot(dbx, dby);
                const double cr = cross2(dax, day, dbx, dby);
                // cr equals la * lb * sin(angle), so the limit applies to the angle whatever the
                // lengths. It also keeps the divisions below away from zero.
                if (std::fabs(cr) < la * lb * 1e-12) continue;  // parallel
                const double wx = b[0] - a[0], wy = b[1] - a[1];
                // Solves a + sa * da = b + sb * db. For a from (0,0) to (4,0) and b from (1,-1) to
                // (1,3), cr is 16 and both parameters come to 4 / 16 = 0.25, the point (1,0).
                const double sa = cross2(wx, wy, dbx, dby) / cr, sb = cross2(wx, wy, dax, day) / cr;
                // tol is a distance, so dividing by the length turns it into a parameter. Ends
                // that stop just short of the other segment still count as meeting it, and the
                // clamp below puts the crossing on the end itself.
                if (sa < -tol / la || sa > 1 + tol / la || sb < -tol / lb || sb > 1 + tol / lb) continue;
                params[std::size_t(ia)].push_back(std::clamp(sa, 0.0, 1.0));
                params[std::size_t(ib)].push_back(std::clamp(sb, 0.0, 1.0));
            }
    return params;
}

// Needs at least one segment, as the bounds start from s[0]. The order matters: split at the
// crossings, weld the points, drop duplicate edges, prune, then build the neighbour lists from
// what is left.
BoundaryGraph buildGraph(const std::vector<BoundarySegment>& s)
{
    double minX = s[0][0], maxX = s[0][0], minY = s[0][1], maxY = s[0][1];
    for (const BoundarySegment& g : s) {
        minX = std::min({minX, g[0], g[2]});
        maxX = std::max({maxX, g[0], g[2]});
        minY = std::min({minY, g[1], g[3]});
        maxY = std::max({maxY, g[1], g[3]});
    }
    const double extent = std::max({maxX - minX, maxY - minY, 1e-9});
    const double tol = std::max(extent * 1e-9, 1e-9);
    // Welding is at least ten times coarser than the crossing tolerance, so the slightly different
    // points that two segments compute for one crossing can merge. An extent of 100 gives tol 1e-7
    // and weld 1e-5.
    const double weld = std::max(extent * 1e-7, 10 * tol);
    std::vector<std::vector<double>> params = crossingParameters(s, minX, minY, maxX - minX, maxY - minY, tol);

    BoundaryGraph g;
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, int, CellHash> weldCells;
    auto weldVertex = [&](double x, double y) {
        const std::int64_t cx = std::int64_t(std::floor(x / weld)), cy = std::int64_t(std::floor(y / weld));
        // Cells are as wide as the weld distance, so a point within that distance is at most one
        // cell away on each axis. A match keeps the coordinates of the earlier vertex.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const auto it = weldCells.find({cx + dx, cy + dy});
                if (it == weldCells.end()) continue;
                const BoundaryPoint& v = g.vertices[std::size_t(it->second)];
                if (std::hypot(v[0] - x, v[1] - y) <= weld) return it->second;
            }
        g.vertices.push_back({x, y});
        const int index = int(g.vertices.size()) - 1;
        weldCells[{cx, cy}] = index;
        return index;
    };
    std::vector<std::pair<int, int>> edgeList;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::vector<double>& list = params[i];
        // In ascending order, consecutive parameters bound one piece of the segment: 0, 0.25, 1
        // gives two edges.
        std::sort(list.begin(), list.end());
        int previous = -1;
        for (double p : list) {
            const int v = weldVertex(s[i][0] + p * (s[i][2] - s[i][0]), s[i][1] + p * (s[i][3] - s[i][1]));
            // Repeated parameters and pieces shorter than the weld distance end on the same vertex
            // and give no edge.
            if (previous >= 0 && v != previous) edgeList.push_back({std::min(previous, v), std::max(previous, v)});
            previous = v;
        }
    }

    // Prune dangling parts: ends of degree 1 are taken off until none is left.
    // Each edge once, in ascending order of its index pair.
    std::sort(edgeList.begin(), edgeList.end());
    // An edge drawn twice would count twice in the degrees, and a dangling end would then escape
    // pruning.
    edgeList.erase(std::unique(edgeList.begin(), edgeList.end()), edgeList.end());
    const std::vector<std::pair<int, int>>& all = edgeList;
    std::vector<std::vector<int>> incident(g.vertices.size());
    std::vector<int> degree(g.vertices.size(), 0);
    for (std::size_t e = 0; e < all.size(); ++e) {
        incident[std::size_t(all[e].first)].push_back(int(e));
        incident[std::size_t(all[e].second)].push_back(int(e));
        ++degree[std::size_t(all[e].first)];
        ++degree[std::size_t(all[e].second)];
    }
    std::vector<char> removed(all.size(), 0);
    std::vector<int> stack;
    for (std::size_t v = 0; v < degree.size(); ++v)
        if (degree[v] == 1) stack.push_back(int(v));
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        // The vertex may have lost its last edge since it was pushed, as happens to the second end
        // of an isolated edge.
        if (degree[std::size_t(v)] != 1) continue;
        for (int e : incident[std::size_t(v)]) {
            if (removed[std::size_t(e)]) continue;
            removed[std::size_t(e)] = 1;
            const int other = all[std::size_t(e)].first == v ? all[std::size_t(e)].second : all[std::size_t(e)].first;
            --degree[std::size_t(v)];
            // Taking off one edge can leave the next vertex dangling, so a whole chain unravels
            // from its free end.
            if (--degree[std::size_t(other)] == 1) stack.push_back(other);
            break;
        }
    }
    g.neighbours.assign(g.vertices.size(), {});
    for (std::size_t e = 0; e < all.size(); ++e) {
        if (removed[e]) continue;
        g.edges.push_back(all[e]);
        g.neighbours[std::size_t(all[e].first)].push_back(all[e].second);
        g.neighbours[std::size_t(all[e].second)].push_back(all[e].first);
    }
    std::vector<std::pair<double, int>> byAngle;
    for (std::size_t v = 0; v < g.vertices.size(); ++v) {
        const BoundaryPoint c = g.vertices[v];
        std::vector<int>& list = g.neighbours[v];
        byAngle.clear();
        for (int other : list) {
            const BoundaryPoint& p = g.vertices[std::size_t(other)];
            byAngle.push_back({std::atan2(p[1] - c[1], p[0] - c[0]), other});
        }
        std::stable_sort(byAngle.begin(), byAngle.end(),
                         [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = byAngle[i].second;
    }
    return g;
}

// Walks the face to the left of the upward edge k -> up; the walked edges are added to `walked`.
// Empty reason on a closed walk.
const char* walkFace(const BoundaryGraph& g, int k, int up, std::vector<int>& list,
                     std::unordered_set<std::uint64_t>& walked)
{
    list.assign(1, k);
    int previous = k, current = up;
    walked.insert(edgeKey(k, up));
    // Bounds the walk, so a path that never returns to k ends with a reason instead of looping for
    // good.
    const std::size_t limit = 4 * g.vertices.size() + 16;
    std::size_t steps = 0;
    while (current != k || list.size() < 3) {
        if (steps++ >= limit) return "the boundary does not close";
        list.push_back(current);
        const std::vector<int>& nb = g.neighbours[std::size_t(current)];
        if (nb.empty()) return "the boundary is broken";
        const BoundaryPoint& c = g.vertices[std::size_t(current)];
        const BoundaryPoint& pv = g.vertices[std::size_t(previous)];
        // Direction back to where the walk came from. The next edge is the first one clockwise
        // from it, which keeps the face on the left. Arriving from below, b is -pi/2; left, up and
        // right become -pi, -3pi/2 and -2pi, and the largest, left, wins.
        const double b = std::atan2(pv[1] - c[1], pv[0] - c[0]);
        int next = -1;
        double best = -std::numeric_limits<double>::infinity();
        for (int candidate : nb) {
            // Turning back is allowed only at a dead end.
            if (candidate == previous && nb.size() > 1) continue;
            const BoundaryPoint& q = g.vertices[std::size_t(candidate)];
            double a = std::atan2(q[1] - c[1], q[0] - c[0]);
            if (a >= b - 1e-15) a -= kTwoPi;
            if (next < 0 || a > best) {
                best = a;
                next = candidate;
            }
        }
        if (next < 0) next = previous;
        walked.insert(edgeKey(current, next));
        previous = current;
        current = next;
    }
    return "";
}

// Even-odd test with a ray to +x. Counting an end at exactly py as not above makes a ray through a
// vertex count consistently, and it skips horizontal edges, which would divide by zero.
bool containsPoint(const BoundaryGraph& g, const std::vector<int>& list, double px, double py)
{
    bool inside = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const BoundaryPoint& a = g.vertices[std::size_t(list[i])];
        const BoundaryPoint& b = g.vertices[std::size_t(list[(i + 1) % list.size()])];
        if ((a[1] > py) == (b[1] > py)) continue;
        const double x = a[0] + (b[0] - a[0]) * (py - a[1]) / (b[1] - a[1]);
        if (x > px) inside = !inside;
    }
    return inside;
}

}  // namespace

// Builds the graph, then walks a face from each edge to the right of the point until one runs
// counter-clockwise around it. The polygon is emptied first and stays empty on failure; on success
// its first vertex is not repeated at the end. error may be null and is written only on failure.
bool findBoundary(const std::vector<BoundarySegment>& segments, double px, double py,
                  std::vector<BoundaryPoint>& polygon, std::string* error)
{
    polygon.clear();
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    if (!std::isfinite(px) || !std::isfinite(py)) return fail("the point is not inside a closed area");
    std::vector<BoundarySegment> usable;
    usable.reserve(segments.size());
    for (const BoundarySegment& s : segments) {
        if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || !std::isfinite(s[2]) || !std::isfinite(s[3])) continue;
        // Leaves out segments too short to have a direction; crossingParameters divides by their
        // length.
        if (std::hypot(s[2] - s[0], s[3] - s[1]) >= 1e-12) usable.push_back(s);
    }
    if (usable.size() < 2) return fail("no boundary around that point");
    const BoundaryGraph g = buildGraph(usable);

    // Edges crossing the ray to +x, nearest first. The nearest may belong to an island (a loop inside the area
    // that the ray meets first): its walk goes clockwise, so the search moves on past that loop.
    struct Crossing {
        double x;
        int lower, upper;
    };
    std::vector<Crossing> crossings;
    for (const auto& [a, b] : g.edges) {
        const BoundaryPoint& pa = g.vertices[std::size_t(a)];
        const BoundaryPoint& pb = g.vertices[std::size_t(b)];
        if ((pa[1] > py) == (pb[1] > py)) continue;
        const double x = pa[0] + (pb[0] - pa[0]) * (py - pa[1]) / (pb[1] - pa[1]);
        if (!(x > px)) continue;
        // Stored from lower to upper end, because the point lies to the left of an edge walked
        // upward on its right.
        crossings.push_back(pa[1] < pb[1] ? Crossing{x, a, b} : Crossing{x, b, a});
    }
    if (crossings.empty()) return fail("the point is not inside a closed area");
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });

    std::unordered_set<std::uint64_t> walked;
    const char* firstReason = nullptr;
    std::vector<int> list;
    for (const Crossing& c : crossings) {
        if (walked.count(edgeKey(c.lower, c.upper))) continue;  // part of a loop already walked
        const char* reason = walkFace(g, c.lower, c.upper, list, walked);
        if (!*reason) {
            // Twice the signed area, positive for a counter-clockwise loop: a square of side 2
            // gives 8. The negated comparison below also turns down zero and NaN.
            double area2 = 0;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const BoundaryPoint& a = g.vertices[std::size_t(list[i])];
                const BoundaryPoint& b = g.vertices[std::size_t(list[(i + 1) % list.size()])];
                area2 += a[0] * b[1] - a[1] * b[0];
            }
            if (!(area2 > 0) || !containsPoint(g, list, px, py)) reason = "the point is not inside a closed area";
        }
        if (!*reason) {
            for (int v : list) polygon.push_back(g.vertices[std::size_t(v)]);
            return true;
        }
        // If no loop fits, the caller gets the reason from the nearest one tried.
        if (!firstReason) firstReason = reason;
    }
    return fail(firstReason ? firstReason : "the point is not inside a closed area");
}

}  // namespace zelt
